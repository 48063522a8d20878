// The emulated PC's command line: options that begin with "--" belong to the
// PC, everything else is the DOS program's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc {

// Longest virtual run a command line may ask for (--max-seconds, --shot):
// about 115 days, far inside the nanosecond clock's 584 years.
constexpr uint64_t kMaxVirtualSeconds = 10'000'000;
// Shortest: one millisecond, the unit of --shot and --keys (a limit of
// 1e-300 seconds would be no time at all on the nanosecond clock).
constexpr double kMinVirtualSeconds = 0.001;
// A headless run without --max-seconds ends after this much virtual time.
constexpr double kDefaultHeadlessSeconds = 120;

struct Shot {
    uint64_t at_ms = 0;  // virtual time
    std::string path;    // PNG of the frame on view at that moment
};

struct PcOptions {
    bool headless = false;
    bool help = false;                     // --help: the usage, nothing run
    bool version = false;                  // --version
    std::string keys;                      // --keys SCRIPT
    std::string trace_path;                // --trace FILE: one line a displayed frame
    std::vector<Shot> shots;               // --shot MS:FILE.png, any number
    std::string frames_dir;                // --frames DIR: every frame as PNG
    std::string wav_path;                  // --wav FILE: the sound
    std::string video_path;                // --video FILE: every frame and the sound (record/video_format.h)
    std::string poster_path;               // --poster FILE.png: the whole text screen (record/poster.h)
    std::string text_path;                 // --save-text FILE: the 32 KB of text memory at the end
    double max_seconds = 0;                // --max-seconds N, virtual; 0: none given
    bool pixel_exact = false;              // --pixel-exact: integer scaling of 720x400 in the window
    bool mute = false;                     // --mute: no audio device in the window
    uint64_t instructions_per_second = 0;  // --ips N: the emulated CPU's pace (pcrun; 0: its default)
    // The window stays open on the final screen after the program ends,
    // until a key is pressed or it is closed (pc_main's window run).
    bool hold_final_screen = false;
    std::vector<std::string> program_args;  // argv[1..] of the DOS program
};

// Parses argv[1..] and checks what can be checked before anything is
// opened: numbers in range, shots inside the time limit, --frames not an
// existing file and no output file an existing folder, --video's extension
// one of kVideoFormats and --poster's .png, no window option
// with --headless. On a problem returns false and sets error to a one-line
// message.
bool parse_options(int argc, char** argv, PcOptions& options, std::string& error);

// The virtual time limit of a run: --max-seconds, or for a headless run
// without it kDefaultHeadlessSeconds; 0 for none (the window without it).
double time_limit_seconds(const PcOptions& options);

// The PC's part of --help.
extern const char* const kPcUsage;

}  // namespace pc
