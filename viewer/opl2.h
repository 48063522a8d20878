// The OPL2 (YM3812) as the player reaches it: the AdLib's ports 0x388/0x389
// with the waits the card needs, a shadow of what the song asked for each
// register, and a fade added on top of the song's output levels.
#pragma once

#include <cstdint>

// The AdLib's ports: register select at 0x388 (status when read), data at 0x389.
constexpr uint16_t ADLIB_ADDRESS_PORT = 0x388;
constexpr uint16_t ADLIB_DATA_PORT = 0x389;
// The AdLib guide's waits: 3.3 us after a register select, 23 us after a data
// write before the next access, which are 6 and 35 reads of the status port
// on the original card.
constexpr int ADLIB_SELECT_WAIT_READS = 6;
constexpr int ADLIB_DATA_WAIT_READS = 35;

// Registers (YM3812 application manual). Operator groups are 0x20 apart, one
// byte per operator at group + operator offset; channel groups at group + channel.
constexpr int OPL_REGISTERS = 256;
constexpr uint8_t OPL_FIRST_REGISTER = 0x01;  // 0x00 is unused on the OPL2
constexpr uint8_t OPL_LAST_REGISTER = 0xF5;
constexpr uint8_t OPL_TEST = 0x01;  // bit 5: waveform select enable
constexpr uint8_t OPL_WAVEFORM_ENABLE = 0x20;
constexpr uint8_t OPL_KEYBOARD_SPLIT = 0x08;  // bit 7: speech synthesis mode, bit 6: note select
constexpr uint8_t OPL_SPEECH_MODE = 0x80;
constexpr uint8_t OPL_GROUP_BYTES = 0x20;
constexpr uint8_t OPL_CHARACTER = 0x20;  // tremolo, vibrato, sustain, KSR, multiplier
constexpr uint8_t OPL_LEVEL = 0x40;      // KSL in bits 6..7, attenuation in 0..5 (0.75 dB a step)
constexpr uint8_t OPL_ATTACK_DECAY = 0x60;
constexpr uint8_t OPL_SUSTAIN_RELEASE = 0x80;  // sustain level high nibble, release rate low
constexpr uint8_t OPL_FREQUENCY_LOW = 0xA0;    // F-number bits 0..7
constexpr uint8_t OPL_KEY_BLOCK = 0xB0;        // key on (bit 5), block (2..4), F-number bits 8..9
constexpr uint8_t OPL_RHYTHM = 0xBD;           // rhythm mode (bit 5) and the five drum keys
constexpr uint8_t OPL_RHYTHM_ON = 0x20;
constexpr uint8_t OPL_BASS_DRUM = 0x10;
constexpr uint8_t OPL_CYMBAL = 0x02;
constexpr uint8_t OPL_HI_HAT = 0x01;
constexpr uint8_t OPL_FEEDBACK = 0xC0;  // feedback (bits 1..3), additive connection (bit 0)
constexpr uint8_t OPL_WAVEFORM = 0xE0;
constexpr uint8_t OPL_KEY_ON = 0x20;
constexpr uint8_t OPL_FREQUENCY_HIGH_MASK = 0x03;
constexpr uint8_t OPL_FASTEST_RELEASE = 0x0F;  // sustain level 0, release rate 15
constexpr uint8_t OPL_ATTENUATION_MASK = 0x3F;
constexpr uint8_t OPL_FULL_ATTENUATION = 63;

// Operator offsets of the nine two-operator channels; a channel's carrier
// is its modulator's offset + 3 (OPL2 register map).
constexpr int OPL_CHANNELS = 9;
inline constexpr uint8_t OPL_OPERATOR_OFFSET[OPL_CHANNELS] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
constexpr uint8_t OPL_CARRIER = 3;
constexpr uint8_t OPL_MODULATOR_LEVEL = OPL_LEVEL;
constexpr uint8_t OPL_CARRIER_LEVEL = OPL_LEVEL + OPL_CARRIER;

// One register as the song asks: the wait the last data write owes, select,
// wait, data. Output levels (0x40..0x55) go out with the fade added.
void opl_write(uint8_t reg, uint8_t value);
// Makes the wait the last data write owes: before the chip is left to a
// writer that may come at once (the first tick after a start).
void opl_settle();
// A timer tick (55 ms) has passed since the last write, which then owes no wait.
void opl_tick_passed();
// Every register 0x01..0xF5 to 0; forgets the asked values and the fade.
void opl_reset();
// The attenuations (0..63 each) the song last asked for the channel's two
// operators, added (0..126).
uint8_t opl_asked_channel_attenuation(int channel);
// 0 = as the song asks; each step adds 0.75 dB to every operator, up to full
// attenuation. A change rewrites all eighteen output levels.
void opl_set_fade(uint8_t steps);
uint8_t opl_fade();
// Ends every note and leaves registers 0x20..0xDF at 0 without a click (see opl2.cpp).
void opl_silence();
