// The emulated PC's command line: options that begin with "--" belong to the
// PC, everything else is the DOS program's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc {

struct Shot {
    uint64_t at_ms = 0;        // virtual time
    std::string path;          // PNG of the frame on view at that moment
};

struct PcOptions {
    bool headless = false;
    std::string keys;          // --keys SCRIPT (headless)
    std::string trace_path;    // --trace FILE: one line a displayed frame
    std::vector<Shot> shots;   // --shot MS:FILE.png, any number
    std::string frames_dir;    // --frames DIR: every frame as PNG
    std::string wav_path;      // --wav FILE: the sound
    std::string text_path;     // --save-text FILE: the 32 KB of text memory at the end
    double max_seconds = 120;  // --max-seconds N, virtual (headless)
    bool pixel_exact = false;  // --pixel-exact: integer scaling of 720x400 in the window
    bool mute = false;         // --mute: no audio device in the window
    std::vector<std::string> program_args;  // argv[1..] of the DOS program
};

// Parses argv[1..]. On a bad option returns false and sets error to a
// one-line message.
bool parse_options(int argc, char** argv, PcOptions& options, std::string& error);

}  // namespace pc
