#include "hsc_song.h"

#include "hsc_module.h"
#include "opl2.h"

namespace {

// Instrument record: the operator registers in the order the tracker keeps
// them, the channel's feedback byte, and a fine tune in the high nibble of
// the last byte, added to the F-number.
enum InstrumentByte : uint8_t {
    INS_CARRIER_CHARACTER = 0,
    INS_MODULATOR_CHARACTER = 1,
    INS_CARRIER_LEVEL = 2,
    INS_MODULATOR_LEVEL = 3,
    INS_CARRIER_ATTACK_DECAY = 4,
    INS_MODULATOR_ATTACK_DECAY = 5,
    INS_CARRIER_SUSTAIN_RELEASE = 6,
    INS_MODULATOR_SUSTAIN_RELEASE = 7,
    INS_FEEDBACK = 8,
    INS_CARRIER_WAVEFORM = 9,
    INS_MODULATOR_WAVEFORM = 10,
    INS_FINE_TUNE = 11,
};
constexpr uint8_t FINE_TUNE_SHIFT = 4;
constexpr uint8_t ADDITIVE = 0x01;  // INS_FEEDBACK bit 0: both operators heard
// The tracker stores key scaling with its two bits in the other order than
// the chip: bit 6 set swaps them.
constexpr uint8_t KSL_LOW_BIT = 0x40;
constexpr uint8_t KSL_BITS = 0xC0;

// Effects: high nibble the command, low nibble its argument.
constexpr uint8_t EFFECT_COMMAND = 0xF0;
constexpr uint8_t EFFECT_ARGUMENT = 0x0F;
enum Command : uint8_t {
    CMD_GLOBAL = 0x00,    // the argument chooses one of the global effects below
    CMD_SLIDE_UP = 0x10,  // F-number + argument, kept until the next note
    CMD_SLIDE_DOWN = 0x20,
    CMD_FEEDBACK = 0x60,        // feedback = argument, connection from the instrument
    CMD_CARRIER_VOLUME = 0xA0,  // attenuation = argument x 4
    CMD_MODULATOR_VOLUME = 0xB0,
    CMD_VOLUME = 0xC0,         // both (the modulator only when additive)
    CMD_POSITION_JUMP = 0xD0,  // on after this row at the position after the argument
    CMD_SPEED = 0xF0,          // argument + 1 ticks a row
};
enum GlobalEffect : uint8_t {
    GLOBAL_PATTERN_BREAK = 1,  // on to row 0 of the next position after this row
    GLOBAL_FADE_IN = 3,        // the song's volume rises over 31 rows
    GLOBAL_SIX_VOICES = 5,     // channels 7..9 play the drums
    GLOBAL_NINE_VOICES = 6,
};
constexpr uint8_t VOLUME_STEP = 4;  // volume commands: argument x 4 steps of 0.75 dB
constexpr uint8_t FADE_IN_ROWS = 31;
constexpr uint8_t FADE_IN_STEP = 2;  // attenuation 62, 60, ... 2 over the rows

constexpr uint8_t NOTE_PAUSE = 0x7F;
constexpr uint8_t NOTE_INSTRUMENT = 0x80;  // cell note bit 7: instrument change
constexpr uint8_t NOTES_PER_OCTAVE = 12;
constexpr uint8_t OCTAVES = 8;
constexpr uint8_t BLOCK_SHIFT = 2;  // block in bits 2..4 of 0xB0
// F-numbers of C .. B (block 0 reaches them all within 10 bits).
constexpr uint16_t NOTE_FNUMBER[NOTES_PER_OCTAVE] = {363, 385, 408, 432, 458, 485, 514, 544, 577, 611, 647, 686};
constexpr uint16_t FNUMBER_MASK = 0x3FF;
constexpr uint16_t FNUMBER_LOW_MASK = 0xFF;  // to 0xA0; the two high bits to 0xB0
constexpr uint8_t FNUMBER_HIGH_SHIFT = 8;

// Six-voice mode: channels 7, 8 and 9 strike the bass drum, hi-hat and cymbal.
// A drum note keys the drum off, then on again with rhythm mode.
constexpr int FIRST_DRUM_CHANNEL = 6;
constexpr uint8_t DRUM_KEYS[3] = {OPL_BASS_DRUM, OPL_HI_HAT, OPL_CYMBAL};

constexpr uint8_t START_SPEED = 2;

struct Channel {
    int8_t slide;  // the manual slides since the last note
    uint16_t fnumber;
    uint8_t key_block;  // what 0xB0 + channel holds: key on, block, F-number high bits
};

far_address module;
uint8_t patterns;
uint8_t position, row;
uint8_t speed, countdown;
bool pattern_break;
bool six_voices;
uint8_t rhythm;
uint8_t fade_in;
Channel channels[OPL_CHANNELS];
uint8_t instruments[OPL_CHANNELS];
uint8_t started_notes[OPL_CHANNELS];
uint16_t started_channels;  // bit c: a note started on channel c in the latest row

uint8_t order(uint8_t entry) { return far_read(module, static_cast<uint16_t>(HSC_ORDER_OFFSET + entry)); }

// An instrument: the offset of its record in the module.
uint16_t instrument(uint8_t number) { return static_cast<uint16_t>(number * HSC_INSTRUMENT_BYTES); }

uint8_t ins_byte(uint16_t ins, uint8_t which) { return far_read(module, static_cast<uint16_t>(ins + which)); }

uint8_t level_byte(uint16_t ins, uint8_t which) {
    const uint8_t b = ins_byte(ins, which);
    return static_cast<uint8_t>(b ^ ((b & KSL_LOW_BIT) << 1));
}

uint8_t fine_tune(uint16_t ins) { return static_cast<uint8_t>(ins_byte(ins, INS_FINE_TUNE) >> FINE_TUNE_SHIFT); }

uint8_t carrier(int c) { return static_cast<uint8_t>(OPL_OPERATOR_OFFSET[c] + OPL_CARRIER); }
uint8_t modulator(int c) { return OPL_OPERATOR_OFFSET[c]; }

void write_level(uint8_t reg, uint8_t attenuation, uint8_t level) {
    opl_write(reg, static_cast<uint8_t>(attenuation | (level & KSL_BITS)));
}

// The carrier at `carrier_attenuation`; the modulator at its own when the
// instrument is additive, else as the instrument has it.
void set_volume(int c, uint8_t carrier_attenuation, uint8_t modulator_attenuation) {
    const uint16_t ins = instrument(instruments[c]);
    write_level(static_cast<uint8_t>(OPL_LEVEL + carrier(c)), carrier_attenuation, level_byte(ins, INS_CARRIER_LEVEL));
    if (ins_byte(ins, INS_FEEDBACK) & ADDITIVE)
        write_level(static_cast<uint8_t>(OPL_LEVEL + modulator(c)), modulator_attenuation,
                    level_byte(ins, INS_MODULATOR_LEVEL));
    else
        opl_write(static_cast<uint8_t>(OPL_LEVEL + modulator(c)), level_byte(ins, INS_MODULATOR_LEVEL));
}

void set_instrument(int c, uint8_t number) {
    const uint16_t ins = instrument(number);
    instruments[c] = number;
    opl_write(static_cast<uint8_t>(OPL_KEY_BLOCK + c), 0);  // the old note ends
    opl_write(static_cast<uint8_t>(OPL_FEEDBACK + c), ins_byte(ins, INS_FEEDBACK));
    opl_write(static_cast<uint8_t>(OPL_CHARACTER + carrier(c)), ins_byte(ins, INS_CARRIER_CHARACTER));
    opl_write(static_cast<uint8_t>(OPL_CHARACTER + modulator(c)), ins_byte(ins, INS_MODULATOR_CHARACTER));
    opl_write(static_cast<uint8_t>(OPL_ATTACK_DECAY + carrier(c)), ins_byte(ins, INS_CARRIER_ATTACK_DECAY));
    opl_write(static_cast<uint8_t>(OPL_ATTACK_DECAY + modulator(c)), ins_byte(ins, INS_MODULATOR_ATTACK_DECAY));
    opl_write(static_cast<uint8_t>(OPL_SUSTAIN_RELEASE + carrier(c)), ins_byte(ins, INS_CARRIER_SUSTAIN_RELEASE));
    opl_write(static_cast<uint8_t>(OPL_SUSTAIN_RELEASE + modulator(c)), ins_byte(ins, INS_MODULATOR_SUSTAIN_RELEASE));
    opl_write(static_cast<uint8_t>(OPL_WAVEFORM + carrier(c)), ins_byte(ins, INS_CARRIER_WAVEFORM));
    opl_write(static_cast<uint8_t>(OPL_WAVEFORM + modulator(c)), ins_byte(ins, INS_MODULATOR_WAVEFORM));
    set_volume(c, level_byte(ins, INS_CARRIER_LEVEL) & OPL_ATTENUATION_MASK,
               level_byte(ins, INS_MODULATOR_LEVEL) & OPL_ATTENUATION_MASK);
}

// A slide can carry the F-number past its ten bits: it wraps within them,
// never into the block or key bits.
void set_frequency(int c, uint16_t fnumber) {
    Channel& ch = channels[c];
    const uint16_t f = fnumber & FNUMBER_MASK;
    ch.key_block = static_cast<uint8_t>((ch.key_block & ~OPL_FREQUENCY_HIGH_MASK) | (f >> FNUMBER_HIGH_SHIFT));
    opl_write(static_cast<uint8_t>(OPL_FREQUENCY_LOW + c), static_cast<uint8_t>(f & FNUMBER_LOW_MASK));
    opl_write(static_cast<uint8_t>(OPL_KEY_BLOCK + c), ch.key_block);
}

void play_note(int c, uint8_t note) {
    Channel& ch = channels[c];
    const uint8_t n = static_cast<uint8_t>(note - 1);
    const uint8_t octave = n / NOTES_PER_OCTAVE;
    if (note == NOTE_PAUSE || octave >= OCTAVES) {
        ch.key_block = static_cast<uint8_t>(ch.key_block & ~OPL_KEY_ON);
        opl_write(static_cast<uint8_t>(OPL_KEY_BLOCK + c), ch.key_block);
        return;
    }
    started_notes[c] = note;
    started_channels = static_cast<uint16_t>(started_channels | 1u << c);
    const uint16_t fnumber =
        static_cast<uint16_t>(NOTE_FNUMBER[n % NOTES_PER_OCTAVE] + fine_tune(instrument(instruments[c])) + ch.slide);
    ch.fnumber = fnumber;
    const uint8_t block = static_cast<uint8_t>(octave << BLOCK_SHIFT);
    const bool drum = six_voices && c >= FIRST_DRUM_CHANNEL;
    ch.key_block = drum ? block : static_cast<uint8_t>(block | OPL_KEY_ON);  // a drum is keyed in 0xBD
    opl_write(static_cast<uint8_t>(OPL_KEY_BLOCK + c), 0);
    set_frequency(c, fnumber);
    if (six_voices) {
        if (drum) {
            const uint8_t key = DRUM_KEYS[c - FIRST_DRUM_CHANNEL];
            opl_write(OPL_RHYTHM, static_cast<uint8_t>(rhythm & ~key));
            rhythm = static_cast<uint8_t>(rhythm | OPL_RHYTHM_ON | key);
        }
        opl_write(OPL_RHYTHM, rhythm);
    }
}

void global_effect(uint8_t argument) {
    switch (argument) {
    case GLOBAL_PATTERN_BREAK: pattern_break = true; break;
    case GLOBAL_FADE_IN: fade_in = FADE_IN_ROWS; break;
    case GLOBAL_SIX_VOICES: six_voices = true; break;
    case GLOBAL_NINE_VOICES: six_voices = false; break;
    }
}

void play_cell(int c, uint8_t note, uint8_t effect) {
    Channel& ch = channels[c];
    if (note & NOTE_INSTRUMENT) {
        // 128 instruments: the number is taken within them.
        set_instrument(c, effect & (HSC_INSTRUMENTS - 1));
        return;
    }
    const uint8_t argument = effect & EFFECT_ARGUMENT;
    const uint16_t ins = instrument(instruments[c]);
    if (note) ch.slide = 0;
    switch (effect & EFFECT_COMMAND) {
    case CMD_GLOBAL: global_effect(argument); break;
    case CMD_SLIDE_UP:
    case CMD_SLIDE_DOWN:
        if (effect & CMD_SLIDE_UP) {
            ch.fnumber = static_cast<uint16_t>(ch.fnumber + argument);
            ch.slide = static_cast<int8_t>(ch.slide + argument);
        } else {
            ch.fnumber = static_cast<uint16_t>(ch.fnumber - argument);
            ch.slide = static_cast<int8_t>(ch.slide - argument);
        }
        if (!note) set_frequency(c, ch.fnumber);
        break;
    case CMD_FEEDBACK:
        opl_write(static_cast<uint8_t>(OPL_FEEDBACK + c),
                  static_cast<uint8_t>((ins_byte(ins, INS_FEEDBACK) & ADDITIVE) | (argument << 1)));
        break;
    case CMD_CARRIER_VOLUME:
        write_level(static_cast<uint8_t>(OPL_LEVEL + carrier(c)), static_cast<uint8_t>(argument * VOLUME_STEP),
                    level_byte(ins, INS_CARRIER_LEVEL));
        break;
    case CMD_MODULATOR_VOLUME:
        write_level(static_cast<uint8_t>(OPL_LEVEL + modulator(c)), static_cast<uint8_t>(argument * VOLUME_STEP),
                    level_byte(ins, INS_MODULATOR_LEVEL));
        break;
    case CMD_VOLUME:
        write_level(static_cast<uint8_t>(OPL_LEVEL + carrier(c)), static_cast<uint8_t>(argument * VOLUME_STEP),
                    level_byte(ins, INS_CARRIER_LEVEL));
        if (ins_byte(ins, INS_FEEDBACK) & ADDITIVE)
            write_level(static_cast<uint8_t>(OPL_LEVEL + modulator(c)), static_cast<uint8_t>(argument * VOLUME_STEP),
                        level_byte(ins, INS_MODULATOR_LEVEL));
        break;
    case CMD_POSITION_JUMP:
        pattern_break = true;
        position = argument;
        break;
    case CMD_SPEED:
        speed = static_cast<uint8_t>(argument + 1);
        countdown = speed;
        break;
    }
    if (fade_in)
        set_volume(c, static_cast<uint8_t>(fade_in * FADE_IN_STEP), static_cast<uint8_t>(fade_in * FADE_IN_STEP));
    if (note) play_note(c, note);
}

// The pattern an order entry plays: a jump plays row 0 of its target, an
// end marker starts the song again. What is no pattern of the module (a
// position jump past the ordered positions, say) starts it again too.
uint8_t resolve_position() {
    uint8_t entry = order(position);
    if (entry >= HSC_ORDER_END_FIRST) {
        position = 0;
        entry = order(0);
    } else if (entry & HSC_ORDER_MARKER) {
        position = entry & HSC_ORDER_POSITION_MASK;
        row = 0;
        entry = order(position);
    }
    if (entry >= patterns) {
        position = 0;
        row = 0;
        entry = order(0);
    }
    return entry;
}

void next_position() { position = static_cast<uint8_t>((position + 1) % HSC_POSITIONS); }

void play_row() {
    if (fade_in) --fade_in;
    const uint8_t pattern = resolve_position();
    const size_t cells = HSC_PATTERNS_OFFSET + pattern * HSC_PATTERN_BYTES + row * HSC_ROW_BYTES;
    for (int c = 0; c < OPL_CHANNELS; ++c) {
        const uint16_t cell = static_cast<uint16_t>(cells + static_cast<size_t>(c) * HSC_CELL_BYTES);
        const uint8_t note = far_read(module, cell), effect = far_read(module, static_cast<uint16_t>(cell + 1));
        if (note | effect | fade_in) play_cell(c, note, effect);  // an empty cell does nothing
    }
    countdown = speed;
    if (pattern_break) {
        pattern_break = false;
        row = 0;
        next_position();
    } else {
        row = static_cast<uint8_t>((row + 1) % HSC_ROWS);
        if (row == 0) next_position();
    }
}

}  // namespace

void hsc_song_start(far_address song_module, uint8_t song_patterns) {
    module = song_module;
    patterns = song_patterns;
    position = row = 0;
    speed = START_SPEED;
    countdown = 1;  // the first tick plays row 0
    pattern_break = six_voices = false;
    rhythm = fade_in = 0;
    for (int c = 0; c < OPL_CHANNELS; ++c) {
        channels[c] = Channel{};
        instruments[c] = started_notes[c] = 0;
    }
    started_channels = 0;
    opl_write(OPL_TEST, OPL_WAVEFORM_ENABLE);
    opl_write(OPL_KEYBOARD_SPLIT, OPL_SPEECH_MODE);
    opl_write(OPL_RHYTHM, 0);
    for (int c = 0; c < OPL_CHANNELS; ++c) set_instrument(c, static_cast<uint8_t>(c));
}

bool hsc_song_tick() {
    if (--countdown != 0) return false;
    started_channels = 0;
    play_row();
    return true;
}

uint8_t hsc_song_position() { return position; }

uint8_t hsc_song_pattern() {
    const uint8_t entry = order(position);
    uint8_t pattern = entry;
    if (entry >= HSC_ORDER_END_FIRST)
        pattern = order(0);
    else if (entry & HSC_ORDER_MARKER)
        pattern = order(entry & HSC_ORDER_POSITION_MASK);
    return pattern < patterns ? pattern : order(0);
}

uint8_t hsc_song_row() { return row; }

const uint8_t* hsc_song_instruments() { return instruments; }

const uint8_t* hsc_song_started_notes() { return started_notes; }

uint16_t hsc_song_started_channels() { return started_channels; }
