#include "hsc_player.h"

#include "hsc_module.h"
#include "hsc_song.h"
#include "music.h"
#include "opl2.h"
#include "pc_io.h"

const char PLAYER_CREDIT[] = "HSC-Tracker player: kestraline's own, on the AdLib at 388h";

namespace {

// The interrupts it uses.
constexpr uint8_t USER_TICK_INT = 0x1C;  // called by the BIOS timer, 18.2 times a second
constexpr uint8_t DOS_INT = 0x21;
constexpr uint8_t DOS_WRITE_STRING = 0x09;  // DS:DX = text ending in '$'
constexpr uint8_t DOS_SET_VECTOR = 0x25;    // AL = number, DS:DX = handler
constexpr uint8_t DOS_GET_VECTOR = 0x35;    // AL = number; ES:BX = handler

const char CREDIT_SWITCH[] = "/#";
const char CREDIT_LEAD[] = "- ";
const char DOS_LINE_END[] = "\r\n$";  // CR LF, and the '$' that INT 21h 09h stops at

// Stopped, and silent on every channel until the first start.
uint8_t status[PLAYER_STATUS_BYTES] = {
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    1,
    2,
    3,
    4,
    5,
    6,
    7,
    8,
    CHANNEL_SILENT,
    CHANNEL_SILENT,
    CHANNEL_SILENT,
    CHANNEL_SILENT,
    CHANNEL_SILENT,
    CHANNEL_SILENT,
    CHANNEL_SILENT,
    CHANNEL_SILENT,
    CHANNEL_SILENT,
};
bool song_fits;  // music_start accepted the module
bool fade_requested;
interrupt_handler saved_tick;

bool playing() { return status[PLAYER_STATUS_PLAYING] != 0; }

uint8_t note_level(int c) {
    const int level = (LEVEL_LOUDEST - opl_asked_channel_attenuation(c)) / LEVEL_ATTENUATION_DIVISOR;
    return static_cast<uint8_t>(level > LEVEL_TOP ? LEVEL_TOP : level);
}

// Every tick: the new-note flags go down and each level counts down (0 to
// 0xFF, silent, where it stays).
void count_down_levels() {
    static_assert(CHANNEL_SILENT == static_cast<uint8_t>(0 - 1), "a level of 0 counts down to silent");
    for (int c = 0; c < MUSIC_CHANNELS; ++c) {
        status[PLAYER_STATUS_NEW_NOTES + c] = 0;
        uint8_t& level = status[PLAYER_STATUS_LEVELS + c];
        level = static_cast<uint8_t>(level - (level != CHANNEL_SILENT));
    }
}

// After a row: the notes it started, the instruments and the position.
void take_row() {
    const uint8_t* instruments = hsc_song_instruments();
    for (int c = 0; c < MUSIC_CHANNELS; ++c) status[PLAYER_STATUS_INSTRUMENTS + c] = instruments[c];
    const uint8_t* notes = hsc_song_started_notes();
    int c = 0;
    for (uint16_t started = hsc_song_started_channels(); started; started = static_cast<uint16_t>(started >> 1), ++c) {
        if (!(started & 1)) continue;
        status[PLAYER_STATUS_NOTES + c] = notes[c];
        status[PLAYER_STATUS_LEVELS + c] = note_level(c);
        status[PLAYER_STATUS_NEW_NOTES + c] = PLAYER_STATUS_TRUE;
    }
    status[PLAYER_STATUS_POSITION] = hsc_song_position();
    status[PLAYER_STATUS_PATTERN] = hsc_song_pattern();
    status[PLAYER_STATUS_ROW] = hsc_song_row();
}

// INT 1Ch: one tick of the song. Does not chain to the saved handler.
void tick_handler() {
    if (!playing() || !song_fits) return;
    opl_tick_passed();
    const bool row_played = hsc_song_tick();
    if (fade_requested && opl_fade() < FADE_STEPS) opl_set_fade(static_cast<uint8_t>(opl_fade() + 1));
    count_down_levels();
    if (row_played) take_row();
}

interrupt_handler get_vector(uint8_t number) {
    cpu_regs regs{};
    regs.ax = static_cast<uint16_t>(DOS_GET_VECTOR << 8 | number);
    int86(DOS_INT, &regs);
    return regs.vector;
}

void set_vector(uint8_t number, interrupt_handler handler) {
    cpu_regs regs{};
    regs.ax = static_cast<uint16_t>(DOS_SET_VECTOR << 8 | number);
    regs.vector = handler;
    int86(DOS_INT, &regs);
}

bool same_text(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

// Appends text at `at`, returns the end.
char* append(char* at, const char* text) {
    while (*text) *at++ = *text++;
    return at;
}

}  // namespace

void music_startup(int argc, char** argv) {
    if (argc < 2 || !same_text(argv[argc - 1], CREDIT_SWITCH)) return;
    static char line[sizeof(CREDIT_LEAD) + sizeof(PLAYER_CREDIT) + sizeof(DOS_LINE_END)];
    char* end = append(append(append(line, CREDIT_LEAD), PLAYER_CREDIT), DOS_LINE_END);
    *end = 0;
    cpu_regs regs{};
    regs.ax = static_cast<uint16_t>(DOS_WRITE_STRING << 8);
    regs.far_ptr = line;
    int86(DOS_INT, &regs);
}

void music_start(far_address module, size_t bytes) {
    if (playing()) music_stop();
    fade_requested = false;
    opl_reset();
    song_fits = hsc_module_fits(module, bytes);
    if (song_fits) hsc_song_start(module, hsc_patterns_in(bytes));
    opl_settle();
    for (int c = 0; c < MUSIC_CHANNELS; ++c) {
        status[PLAYER_STATUS_NOTES + c] = 0;
        status[PLAYER_STATUS_INSTRUMENTS + c] = static_cast<uint8_t>(c);
        status[PLAYER_STATUS_LEVELS + c] = CHANNEL_SILENT;
        status[PLAYER_STATUS_NEW_NOTES + c] = 0;
    }
    status[PLAYER_STATUS_POSITION] = song_fits ? hsc_song_position() : MODULE_REFUSED;
    status[PLAYER_STATUS_PATTERN] = song_fits ? hsc_song_pattern() : MODULE_REFUSED;
    status[PLAYER_STATUS_ROW] = song_fits ? hsc_song_row() : MODULE_REFUSED;
    status[PLAYER_STATUS_PLAYING] = PLAYER_STATUS_TRUE;
    saved_tick = get_vector(USER_TICK_INT);
    set_vector(USER_TICK_INT, tick_handler);
}

void music_read_levels() {
    for (int i = 0; i < PLAYER_STATUS_BYTES; ++i) player_status[i] = status[i];
}

void music_fade_out() { fade_requested = true; }

void music_stop() {
    if (!playing()) return;
    set_vector(USER_TICK_INT, saved_tick);
    opl_silence();
    opl_settle();
    status[PLAYER_STATUS_PLAYING] = 0;
}
