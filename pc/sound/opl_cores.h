// The OPL2 emulators of libadplug that the AdLib can run on. Nuked OPL3 (in
// its OPL2-compatible mode) is the default: it is the one that follows the
// chip's circuit; the others are there to be measured against it.
#pragma once

#include <cstdint>
#include <memory>

class Copl;

namespace pc {

enum class OplCore { nemuopl, emuopl, kemuopl, wemuopl };  // libadplug's classes

struct OplChip {
    std::unique_ptr<Copl> chip;
    int channels = 1;  // 16-bit samples a frame that chip->update() writes
};

OplChip make_opl_chip(OplCore core, uint32_t rate_hz);
const char* opl_core_name(OplCore core);

}  // namespace pc
