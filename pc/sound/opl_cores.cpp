/*
 * Makes the chosen libadplug emulator and reports with it how many samples a frame takes, which
 * the card needs to pick out one channel. The Nuked core sets that number itself; the others are
 * built mono and keep the struct's default of one.
 */
#include "sound/opl_cores.h"

#include <adplug/emuopl.h>
#include <adplug/kemuopl.h>
#include <adplug/nemuopl.h>
#include <adplug/wemuopl.h>

namespace pc {

namespace {
constexpr bool k16Bit = true;
constexpr bool kMono = false;
constexpr int kNukedChannels = 2;  // libadplug's Nuked core always renders stereo
}  // namespace

OplChip make_opl_chip(OplCore core, uint32_t rate_hz) {
    const int rate = static_cast<int>(rate_hz);
    OplChip c;
    switch (core) {
    case OplCore::nemuopl:
        c.chip = std::make_unique<CNemuopl>(rate);
        c.channels = kNukedChannels;
        break;
    case OplCore::emuopl: c.chip = std::make_unique<CEmuopl>(rate, k16Bit, kMono); break;
    case OplCore::kemuopl: c.chip = std::make_unique<CKemuopl>(rate, k16Bit, kMono); break;
    case OplCore::wemuopl: c.chip = std::make_unique<CWemuopl>(rate, k16Bit, kMono); break;
    }
    // Done here for whichever core was chosen, so callers need not do it.
    c.chip->init();
    return c;
}

const char* opl_core_name(OplCore core) {
    switch (core) {
    case OplCore::nemuopl: return "CNemuopl (Nuked OPL3)";
    case OplCore::emuopl: return "CEmuopl";
    case OplCore::kemuopl: return "CKemuopl";
    case OplCore::wemuopl: return "CWemuopl";
    }
    // Reached only by a value outside the enum.
    return "?";
}

}  // namespace pc
