#include "opl2.h"

#include "pc_io.h"

namespace {

uint8_t asked[OPL_REGISTERS];  // the song's last value per register
uint8_t fade_steps;
// The wait after a data write is made before the chip's next access, so the
// last write of a tick owes none: the next tick is 55 ms away.
bool data_wait_owed;

// 0x40..0x55 but for 0x46, 0x47, 0x4E, 0x4F: the operator offsets end in 0..5.
constexpr uint8_t OPERATOR_LOW_BITS = 0x07;
constexpr uint8_t OPERATORS_PER_ROW = 6;
constexpr uint8_t LEVEL_REGISTERS_SPAN = 0x16;

bool is_level_register(uint8_t reg) {
    return static_cast<uint8_t>(reg - OPL_LEVEL) < LEVEL_REGISTERS_SPAN &&
           (reg & OPERATOR_LOW_BITS) < OPERATORS_PER_ROW;
}

void wait_reads(int count) {
    for (int i = 0; i < count; ++i) inportb(ADLIB_ADDRESS_PORT);
}

void settle() {
    if (!data_wait_owed) return;
    wait_reads(ADLIB_DATA_WAIT_READS);
    data_wait_owed = false;
}

void send(uint8_t reg, uint8_t value) {
    settle();
    outportb(ADLIB_ADDRESS_PORT, reg);
    wait_reads(ADLIB_SELECT_WAIT_READS);
    outportb(ADLIB_DATA_PORT, value);
    data_wait_owed = true;
}

uint8_t faded(uint8_t value) {
    const int attenuation = (value & OPL_ATTENUATION_MASK) + fade_steps;
    const uint8_t clamped =
        attenuation > OPL_FULL_ATTENUATION ? OPL_FULL_ATTENUATION : static_cast<uint8_t>(attenuation);
    return static_cast<uint8_t>((value & ~OPL_ATTENUATION_MASK) | clamped);
}

}  // namespace

void opl_write(uint8_t reg, uint8_t value) {
    asked[reg] = value;
    send(reg, fade_steps && is_level_register(reg) ? faded(value) : value);
}

void opl_reset() {
    for (int reg = 0; reg < OPL_REGISTERS; ++reg) asked[reg] = 0;
    fade_steps = 0;
    for (int reg = OPL_FIRST_REGISTER; reg <= OPL_LAST_REGISTER; ++reg) send(static_cast<uint8_t>(reg), 0);
}

uint8_t opl_asked_channel_attenuation(int channel) {
    const uint8_t offset = OPL_OPERATOR_OFFSET[channel];
    return static_cast<uint8_t>((asked[OPL_MODULATOR_LEVEL + offset] & OPL_ATTENUATION_MASK) +
                                (asked[OPL_CARRIER_LEVEL + offset] & OPL_ATTENUATION_MASK));
}

void opl_set_fade(uint8_t steps) {
    if (steps > OPL_FULL_ATTENUATION) steps = OPL_FULL_ATTENUATION;
    if (steps == fade_steps) return;
    fade_steps = steps;
    for (int c = 0; c < OPL_CHANNELS; ++c) {
        const uint8_t modulator = static_cast<uint8_t>(OPL_MODULATOR_LEVEL + OPL_OPERATOR_OFFSET[c]);
        const uint8_t carrier = static_cast<uint8_t>(OPL_CARRIER_LEVEL + OPL_OPERATOR_OFFSET[c]);
        send(modulator, faded(asked[modulator]));
        send(carrier, faded(asked[carrier]));
    }
}

uint8_t opl_fade() { return fade_steps; }

void opl_settle() { settle(); }

void opl_tick_passed() { data_wait_owed = false; }

// Zeroed in plain order the chip would click: output levels at 0 (loudest)
// before the notes end, and frequencies at 0 freezing each operator's phase,
// so a note still releasing turns into a DC step. So every channel is first
// keyed off with the fastest release while its frequency still runs, and the
// registers go to 0 in an order that gives the release the time of about a
// hundred writes (4 ms) before the release rates and output levels, with the
// frequencies last.
void opl_silence() {
    for (int c = 0; c < OPL_CHANNELS; ++c) {
        send(static_cast<uint8_t>(OPL_SUSTAIN_RELEASE + OPL_OPERATOR_OFFSET[c]), OPL_FASTEST_RELEASE);
        send(static_cast<uint8_t>(OPL_SUSTAIN_RELEASE + OPL_CARRIER + OPL_OPERATOR_OFFSET[c]), OPL_FASTEST_RELEASE);
    }
    for (int c = 0; c < OPL_CHANNELS; ++c) {
        const uint8_t reg = static_cast<uint8_t>(OPL_KEY_BLOCK + c);
        send(reg, static_cast<uint8_t>(asked[reg] & ~OPL_KEY_ON));
    }
    // Channel and operator set-up first, then release rates and levels, then
    // the frequencies (0xA0..0xBF with 0xB0).
    static const uint8_t order[] = {OPL_FEEDBACK,        OPL_CHARACTER, OPL_ATTACK_DECAY,
                                    OPL_SUSTAIN_RELEASE, OPL_LEVEL,     OPL_FREQUENCY_LOW};
    for (uint8_t group : order)
        for (int reg = group; reg < group + OPL_GROUP_BYTES; ++reg) {
            asked[reg] = 0;
            send(static_cast<uint8_t>(reg), 0);
        }
}
