/*
 * Carries a song's register writes to the sound chip, laying a fade over the output levels.
 * write() records each value unfaded in asked_, and set_fade_steps() recomputes the levels from
 * that record, so successive fades do not compound.
 */
#include "adlib_port_opl.h"

#include "../viewer/pc_io.h"

namespace pc {

namespace {
bool is_level_register(int reg) {
    // 0x40..0x55 minus the holes at 0x46/0x47 and 0x4E/0x4F, which name no operator.
    if (reg < kOplLevelFirst || reg > kOplLevelLast) return false;
    // 0x4D gives 5 and passes; 0x4E gives 6 and fails.
    const int low = reg & 0x07;
    return low < 6;
}

void wait_reads(int count) {
    for (int i = 0; i < count; ++i) inportb(kAdlibAddressPort);
}

void port_write(uint8_t reg, uint8_t value) {
    outportb(kAdlibAddressPort, reg);
    wait_reads(kAdlibSelectWaitReads);
    outportb(kAdlibDataPort, value);
    wait_reads(kAdlibDataWaitReads);
}
}  // namespace

AdlibPortOpl::AdlibPortOpl() { currType = TYPE_OPL2; }

void AdlibPortOpl::write(int reg, int val) {
    const uint8_t r = static_cast<uint8_t>(reg);
    const uint8_t v = static_cast<uint8_t>(val);
    asked_[r] = v;
    send(r, is_level_register(r) ? faded(v) : v);
}

void AdlibPortOpl::init() {
    for (uint8_t& a : asked_) a = 0;
    // With the fade at 0, the raw zeros written next match faded(0).
    fade_steps_ = 0;
    zero_opl_registers(kOplFirstRegister, kOplLastRegister);
}

uint8_t AdlibPortOpl::asked_attenuation(int reg) const {
    return asked_[reg & 0xFF] & kOplAttenuationMask;
}

void AdlibPortOpl::set_fade_steps(uint8_t steps) {
    if (steps > kOplFullAttenuation) steps = kOplFullAttenuation;
    // An unchanged fade spares eighteen register writes of 41 status reads each.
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
    // Asked 0x9E with fade 40: 30 + 40 = 70, clamped to 63, gives 0xBF. Unclamped, the sum would
    // spill into the KSL bits.
    const int attenuation = (asked & kOplAttenuationMask) + fade_steps_;
    const uint8_t clamped = attenuation > kOplFullAttenuation ? kOplFullAttenuation
                                                              : static_cast<uint8_t>(attenuation);
    return static_cast<uint8_t>((asked & ~kOplAttenuationMask) | clamped);
}

void AdlibPortOpl::send(uint8_t reg, uint8_t value) { port_write(reg, value); }

void zero_opl_registers(int first, int last) {
    // An int counter lets the inclusive loop end even when last is 0xFF.
    for (int reg = first; reg <= last; ++reg) port_write(static_cast<uint8_t>(reg), 0);
}

}  // namespace pc
