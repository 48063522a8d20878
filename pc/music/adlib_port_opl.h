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

#include "sound/adlib.h"   // the card's ports: kAdlibAddressPort, kAdlibDataPort

namespace pc {

// The AdLib guide's waits: 3.3 us after a register select, 23 us after a data
// write, measured as 6 and 35 reads of the status port on the original card.
constexpr int kAdlibSelectWaitReads = 6;
constexpr int kAdlibDataWaitReads = 35;

constexpr int kOplRegisters = 256;
constexpr int kOplFirstRegister = 0x01;         // 0x00 is unused on the OPL2
constexpr int kOplLastRegister = 0xF5;
// Register groups of the OPL2 (YM3812 manual), 0x20 apart: one byte per
// operator at group + operator offset, or per channel at group + channel.
constexpr int kOplGroupBytes = 0x20;
constexpr int kOplCharacter = 0x20;         // AM, vibrato, sustain, KSR, multiplier
constexpr int kOplLevel = 0x40;             // KSL in bits 6..7, attenuation in 0..5 (0.75 dB a step)
constexpr int kOplAttackDecay = 0x60;
constexpr int kOplSustainRelease = 0x80;    // sustain level high nibble, release rate low
constexpr int kOplFrequencyLow = 0xA0;
constexpr int kOplKeyBlock = 0xB0;          // key on (bit 5), block, frequency high bits
constexpr int kOplFeedback = 0xC0;
constexpr uint8_t kOplKeyOn = 0x20;
constexpr uint8_t kOplFastestRelease = 0x0F;   // sustain level 0, release rate 15
constexpr uint8_t kOplAttenuationMask = 0x3F;
constexpr uint8_t kOplFullAttenuation = 63;

// Operator offsets of the nine two-operator channels; a channel's carrier
// is its modulator's offset + 3 (OPL2 register map).
constexpr uint8_t kOplOperatorOffset[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
constexpr int kOplCarrier = 3;
constexpr int kOplModulatorLevel = kOplLevel;
constexpr int kOplCarrierLevel = kOplLevel + kOplCarrier;

class AdlibPortOpl : public Copl {
public:
    AdlibPortOpl();

    // One register: select, wait, data, wait. Output levels get the fade.
    void write(int reg, int val) override;
    // Resets the chip: every register 0x01..0xF5 to 0; forgets asked levels and the fade.
    void init() override;

    // Ends every note and leaves registers 0x20..0xDF at 0. Zeroed in plain
    // order the chip would click: output levels at 0 (loudest) before the
    // notes end, and frequencies at 0 freezing each operator's phase, so a
    // note still releasing turns into a DC step. So first every channel is
    // keyed off with the fastest release while its frequency still runs, and
    // the registers go to 0 in an order that gives the release the time of
    // about a hundred writes (4 ms, enough for the fastest release on the
    // emulated card) before the release rates and output levels, and the
    // frequencies come last.
    void silence();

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

}  // namespace pc
