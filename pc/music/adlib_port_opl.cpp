/*
 * Sends OPL register writes through the card's two ports while remembering the unfaded values the
 * song asked for. Fading recomputes the output levels from those remembered values, so repeated
 * steps never accumulate on an already faded level.
 */
#include "music/adlib_port_opl.h"

#include "viewer/pc_io.h"

namespace pc {

namespace {
bool is_level_register(int reg) {
    for (uint8_t offset : kOplOperatorOffset)
        if (reg == kOplModulatorLevel + offset || reg == kOplCarrierLevel + offset) return true;
    return false;
}

void wait_reads(int count) {
    // The values read are dropped; only the time the reads take matters.
    for (int i = 0; i < count; ++i) inportb(kAdlibAddressPort);
}

void port_write(uint8_t reg, uint8_t value) {
    outportb(kAdlibAddressPort, reg);
    wait_reads(kAdlibSelectWaitReads);
    outportb(kAdlibDataPort, value);
    wait_reads(kAdlibDataWaitReads);
}
}  // namespace

// Tells libadplug code that asks for the chip type that this is an OPL2.
AdlibPortOpl::AdlibPortOpl() { currType = TYPE_OPL2; }

void AdlibPortOpl::write(int reg, int val) {
    const uint8_t r = static_cast<uint8_t>(reg);
    const uint8_t v = static_cast<uint8_t>(val);
    // Stored before the fade is applied, so asked_attenuation and later fade changes work from the
    // song's own value.
    asked_[r] = v;
    send(r, is_level_register(r) ? faded(v) : v);
}

void AdlibPortOpl::init() {
    for (uint8_t& a : asked_) a = 0;
    fade_steps_ = 0;
    for (int reg = kOplFirstRegister; reg <= kOplLastRegister; ++reg) port_write(static_cast<uint8_t>(reg), 0);
}

uint8_t AdlibPortOpl::asked_attenuation(int reg) const {
    return asked_[reg & 0xFF] & kOplAttenuationMask;
}

void AdlibPortOpl::set_fade_steps(uint8_t steps) {
    if (steps > kOplFullAttenuation) steps = kOplFullAttenuation;
    // An unchanged step saves eighteen register writes, each costing 43 port accesses with its
    // waits.
    if (steps == fade_steps_) return;
    fade_steps_ = steps;
    for (uint8_t offset : kOplOperatorOffset) {
        const uint8_t modulator = static_cast<uint8_t>(kOplModulatorLevel + offset);
        const uint8_t carrier = static_cast<uint8_t>(kOplCarrierLevel + offset);
        send(modulator, faded(asked_[modulator]));
        send(carrier, faded(asked_[carrier]));
    }
}

uint8_t AdlibPortOpl::faded(uint8_t asked) const {
    const int attenuation = (asked & kOplAttenuationMask) + fade_steps_;
    // Asked 0x8A with 60 steps gives 10 + 60 = 70, clamped to 63; the top two bits are kept, so
    // 0xBF is sent.
    const uint8_t clamped = attenuation > kOplFullAttenuation ? kOplFullAttenuation
                                                              : static_cast<uint8_t>(attenuation);
    return static_cast<uint8_t>((asked & ~kOplAttenuationMask) | clamped);
}

void AdlibPortOpl::send(uint8_t reg, uint8_t value) { port_write(reg, value); }

void AdlibPortOpl::silence() {
    for (uint8_t offset : kOplOperatorOffset) {
        // These writes bypass asked_, which the zeroing loop below brings back in step with the
        // chip.
        send(static_cast<uint8_t>(kOplSustainRelease + offset), kOplFastestRelease);
        send(static_cast<uint8_t>(kOplSustainRelease + kOplCarrier + offset), kOplFastestRelease);
    }
    for (int c = 0; c < 9; ++c) {
        const uint8_t reg = static_cast<uint8_t>(kOplKeyBlock + c);
        // Only the key-on bit is cleared: 0x31 becomes 0x11, so block and high frequency bits hold
        // while the note releases.
        send(reg, static_cast<uint8_t>(asked_[reg] & ~kOplKeyOn));
    }
    // The release runs meanwhile: channel and operator set-up first, then
    // release rates and levels, then the frequencies (0xA0..0xBF with 0xB0).
    const int order[] = {kOplFeedback, kOplCharacter, kOplAttackDecay, kOplSustainRelease, kOplLevel,
                         kOplFrequencyLow};
    for (int group : order)
        for (int reg = group; reg < group + kOplGroupBytes; ++reg) {
            asked_[reg] = 0;
            // Sent without the fade, so the level registers really end at 0. The fade setting
            // itself is kept.
            send(static_cast<uint8_t>(reg), 0);
        }
}

}  // namespace pc
