#include "music/hsc_player.h"

#include <adplug/hsc.h>

#include <cstring>

#include "viewer/pc_io.h"
#include "music/adlib_port_opl.h"
#include "music/hsc_module.h"

namespace pc {

const char kPlayerCredit[] = "HSC-Tracker player: libadplug's HSC replayer on the AdLib at 388h";
const char kCreditSwitch[] = "/#";

namespace {

// HSC note bytes: 1..96 play a note (eight octaves of twelve), 0 is an empty
// cell, 0x7F a pause; bit 7 set makes the cell an instrument change.
constexpr uint8_t kHscFirstNote = 1;
constexpr uint8_t kHscLastNote = 96;

// libadplug's replayer with its song state opened up for the status block.
class StatusHscPlayer : public ChscPlayer {
public:
    using ChscPlayer::ChscPlayer;

    // The row the coming update() plays, if it plays one: the replayer waits
    // `del` ticks, and resolves the order entry as the format says (a jump
    // marker plays row 0 of its target, an end marker position 0).
    struct Step {
        bool plays_row;
        uint8_t pattern;
        uint8_t row;
    };
    Step coming_step() const {
        uint8_t row = pattpos;
        const uint8_t pattern = resolve(songpos, row);
        return Step{del == 1, pattern, row};
    }
    uint8_t note(const Step& step, int chan) const {
        if (step.pattern >= kHscMaxPatterns) return 0;
        return patterns[step.pattern][step.row * kHscChannels + chan].note;
    }
    uint8_t instrument(int chan) const { return channel[chan].inst; }
    uint8_t position() const { return songpos; }
    uint8_t next_row() const { return pattpos; }
    uint8_t pattern_now() const {
        uint8_t row = pattpos;
        return resolve(songpos, row);
    }

private:
    uint8_t resolve(uint8_t position, uint8_t& row) const {
        const uint8_t entry = song[position];
        if (entry >= kHscOrderEndFirst) return song[0];
        if (entry & kHscOrderMarker) {
            row = 0;
            return song[entry & ~kHscOrderMarker];
        }
        return entry;
    }
};

// ---- the player's own state, as a resident DOS player keeps it ----
AdlibPortOpl chip;
StatusHscPlayer replayer(&chip);
// Stopped, and silent on every channel until the first start.
uint8_t status[PLAYER_STATUS_BYTES] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 1, 2, 3, 4, 5, 6, 7, 8,
    CHANNEL_SILENT, CHANNEL_SILENT, CHANNEL_SILENT, CHANNEL_SILENT, CHANNEL_SILENT,
    CHANNEL_SILENT, CHANNEL_SILENT, CHANNEL_SILENT, CHANNEL_SILENT,
};
bool playable = false;         // the order list reaches only patterns
bool fade_requested = false;
interrupt_handler saved_tick = nullptr;

bool playing() { return status[kStatusPlaying] != 0; }

uint8_t note_level(int chan) {
    const uint8_t offset = kOplOperatorOffset[chan];
    const int a1 = chip.asked_attenuation(kOplModulatorLevel + offset);
    const int a2 = chip.asked_attenuation(kOplCarrierLevel + offset);
    const int level = (kLevelLoudest - a1 - a2) / kLevelAttenuationDivisor;
    return static_cast<uint8_t>(level > kLevelTop ? kLevelTop : level);
}

void update_status(const StatusHscPlayer::Step& step) {
    for (int c = 0; c < MUSIC_CHANNELS; ++c) {
        const uint8_t n = step.plays_row ? replayer.note(step, c) : 0;
        uint8_t& level = status[kStatusLevels + c];
        if (n >= kHscFirstNote && n <= kHscLastNote) {
            status[kStatusNotes + c] = n;
            level = note_level(c);
            status[kStatusNewNotes + c] = kStatusTrue;
        } else {
            status[kStatusNewNotes + c] = 0;
            if (level != CHANNEL_SILENT) level = level == 0 ? CHANNEL_SILENT : level - 1;
        }
        status[kStatusInstruments + c] = replayer.instrument(c);
    }
    status[kStatusPosition] = replayer.position();
    status[kStatusPattern] = replayer.pattern_now();
    status[kStatusRow] = replayer.next_row();
}

// INT 1Ch: one tick of the song. Does not chain to the saved handler.
void tick_handler() {
    if (!playing()) return;
    const StatusHscPlayer::Step step = replayer.coming_step();
    if (playable) replayer.update();
    if (fade_requested && chip.fade_steps() < kFadeSteps)
        chip.set_fade_steps(static_cast<uint8_t>(chip.fade_steps() + 1));
    update_status(playable ? step : StatusHscPlayer::Step{false, 0, 0});
}

interrupt_handler get_vector(uint8_t number) {
    cpu_regs regs{};
    regs.ax = static_cast<uint16_t>(int21::kGetVector << 8 | number);
    int86(kDosVector, &regs);
    return regs.vector;
}

void set_vector(uint8_t number, interrupt_handler handler) {
    cpu_regs regs{};
    regs.ax = static_cast<uint16_t>(int21::kSetVector << 8 | number);
    regs.vector = handler;
    int86(kDosVector, &regs);
}

void print_dos(const char* text_ending_in_dollar) {
    cpu_regs regs{};
    regs.ax = static_cast<uint16_t>(int21::kWriteString << 8);
    regs.far_ptr = const_cast<char*>(text_ending_in_dollar);
    int86(kDosVector, &regs);
}

}  // namespace
}  // namespace pc

using namespace pc;

void music_startup(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[argc - 1], kCreditSwitch) != 0) return;
    // "- ", the credit and CR LF, ended by the '$' that INT 21h 09h stops at.
    static char line[sizeof("- ") + sizeof(kPlayerCredit) + sizeof("\r\n$")];
    std::strcpy(line, "- ");
    std::strcat(line, kPlayerCredit);
    std::strcat(line, "\r\n$");
    print_dos(line);
}

void music_start(const uint8_t* module) {
    if (playing()) music_stop();
    fade_requested = false;
    playable = hsc_module_playable(module);
    // load() reads the module from memory, then rewinds: the chip is reset
    // (AdlibPortOpl::init, which also clears the fade), instruments 0..8 go
    // into channels 1..9, position 0, row 0, two ticks a row.
    const MemoryModuleProvider provider(module, hsc_module_bytes(module));
    if (!replayer.load("module.hsc", provider)) {
        playable = false;
        chip.init();
    }
    for (int c = 0; c < MUSIC_CHANNELS; ++c) {
        status[kStatusNotes + c] = 0;
        status[kStatusInstruments + c] = static_cast<uint8_t>(c);
        status[kStatusLevels + c] = CHANNEL_SILENT;
        status[kStatusNewNotes + c] = 0;
    }
    status[kStatusPosition] = 0;
    status[kStatusPattern] = playable ? replayer.pattern_now() : 0;
    status[kStatusRow] = 0;
    status[kStatusPlaying] = kStatusTrue;
    saved_tick = get_vector(kUserTickVector);
    set_vector(kUserTickVector, tick_handler);
}

void music_read_levels() {
    for (int i = 0; i < PLAYER_STATUS_BYTES; ++i) player_status[i] = status[i];
}

void music_fade_out() { fade_requested = true; }

void music_stop() {
    if (!playing()) return;
    set_vector(kUserTickVector, saved_tick);
    chip.silence();
    status[kStatusPlaying] = 0;
}
