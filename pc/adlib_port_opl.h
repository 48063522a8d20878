// libadplug's OPL interface (Copl) on the AdLib's two I/O ports, as a DOS
// player drives the card: register select at 0x388, data at 0x389, each
// followed by the status-port reads that give the chip time to take it.
//
// It keeps what the song asked for each operator's output level (the player's
// last write to 0x40..0x55), so the music player can work out note levels
// from the module rather than from the chip, and it adds a fade on top: every
// output level sent to the chip is the asked attenuation plus fade_steps,
// clamped at full attenuation.
#pragma once

#include <adplug/opl.h>

#include <cstdint>

namespace pc {

// AdLib ports (AdLib Programming Guide): address/status and data.
constexpr uint16_t kAdlibAddressPort = 0x388;
constexpr uint16_t kAdlibDataPort = 0x389;
// The guide's waits: 3.3 us after a register select, 23 us after a data
// write, measured as 6 and 35 reads of the status port on the original card.
constexpr int kAdlibSelectWaitReads = 6;
constexpr int kAdlibDataWaitReads = 35;

constexpr int kOplRegisters = 256;
constexpr int kOplFirstRegister = 0x01;         // 0x00 is unused on the OPL2
constexpr int kOplLastRegister = 0xF5;
// Output level registers (KSL in bits 6..7, attenuation in 0..5, 0.75 dB a step).
constexpr int kOplLevelFirst = 0x40;
constexpr int kOplLevelLast = 0x55;
constexpr uint8_t kOplAttenuationMask = 0x3F;
constexpr uint8_t kOplFullAttenuation = 63;

// Operator offsets of the nine two-operator channels: the modulator's output
// level is 0x40 + offset, the carrier's 0x43 + offset (OPL2 register map).
constexpr uint8_t kOplOperatorOffset[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
constexpr int kOplModulatorLevel = 0x40;
constexpr int kOplCarrierLevel = 0x43;

class AdlibPortOpl : public Copl {
public:
    AdlibPortOpl();

    // One register: select, wait, data, wait. Output levels get the fade.
    void write(int reg, int val) override;
    // Resets the chip: every register 0x01..0xF5 to 0; forgets asked levels and the fade.
    void init() override;

    // The attenuation the song last asked for at output-level register reg
    // (0x40..0x55), 0..63.
    uint8_t asked_attenuation(int reg) const;

    // 0 = as the song asks; each step adds 0.75 dB to every operator, up to
    // full attenuation. Changing it rewrites all eighteen output levels.
    void set_fade_steps(uint8_t steps);
    uint8_t fade_steps() const { return fade_steps_; }

private:
    void send(uint8_t reg, uint8_t value);
    uint8_t faded(uint8_t asked) const;

    uint8_t asked_[kOplRegisters] = {};   // the song's last value per register
    uint8_t fade_steps_ = 0;
};

// Every register from first to last set to 0, through the ports.
void zero_opl_registers(int first, int last);

}  // namespace pc
