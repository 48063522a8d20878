/*
 * Fills a PcOptions in one pass over argv, then checks what depends on more than one option or on
 * the file system. Those checks wait for the end of the pass because options may come in any
 * order: --headless after --shot still changes the time limit the shot is held against. The first
 * problem found ends the parsing, and fields set until then stay set, so options is meant to be
 * used only after a return of true.
 */
#include "frontend/options.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "record/video_format.h"

namespace pc {

// The 120 seconds in this text and kDefaultHeadlessSeconds are not tied together; a change to one
// needs the other.
const char* const kPcUsage =
    "options of the PC (the rest of the command line goes to the DOS program):\n"
    "  --headless          run without a window, as fast as the host allows\n"
    "  --keys SCRIPT       keys typed on the PC: wait:MS, NAME (tapped), NAME:MS (held)\n"
    "  --trace FILE        one line a displayed frame: start address, preset row scan, line compare\n"
    "  --shot MS:FILE.png  the frame on view at virtual time MS (any number of them)\n"
    "  --frames DIR        every frame as DIR/NNNNNN.png\n"
    "  --wav FILE          the sound as a WAV file\n"
    "  --video FILE        every frame with the sound: FILE.webm (VP9, Opus), FILE.mp4 (H.264, AAC)\n"
    "                      or FILE.mkv (FFV1, FLAC: lossless)\n"
    "  --poster FILE.png   the whole text screen the program scrolls, as it stands when the\n"
    "                      keyboard is first read (the viewer's view is up)\n"
    "  --save-text FILE    the 32 KB of text memory when the run ends\n"
    "  --max-seconds N     end the program after N virtual seconds (headless: 120 unless given)\n"
    "  --pixel-exact       the window at whole multiples of 720x400\n"
    "  --mute              no sound device in the window\n"
    "  --help, --version   this text, the version\n";

namespace {

// A decimal number (strtod alone would also take hexadecimal, inf and nan).
bool parse_seconds(const std::string& text, double& value) {
    // The filter lets exponents through, so "1e3" means 1000 seconds.
    if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string::npos) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    // The end check refuses text that strtod reads only in part, such as "1e", where it stops
    // before the e. A number too large for a double, such as 1e999, sets errno.
    return *end == '\0' && errno == 0 && std::isfinite(value) && value >= kMinVirtualSeconds &&
           value <= static_cast<double>(kMaxVirtualSeconds);
}

// Decimal digits only, at most kMaxVirtualSeconds in milliseconds.
bool parse_ms(const std::string& text, uint64_t& value) {
    // Fifteen digits stay below 10^15, so the sum cannot overflow before the range check at the
    // end. Leading zeros count towards the length.
    if (text.empty() || text.size() > 15) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value <= kMaxVirtualSeconds * 1000;
}

// The CPU's pace: decimal digits, 1 to kMaxInstructionsPerSecond.
constexpr uint64_t kMaxInstructionsPerSecond = 1'000'000'000'000;
bool parse_pace(const std::string& text, uint64_t& value) {
    // The largest pace, 1,000,000,000,000, has thirteen digits; longer text is refused before it
    // could overflow. value holds what was read even when the result is false, so the --ips branch
    // sets it back to 0.
    if (text.empty() || text.size() > 13) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value >= 1 && value <= kMaxInstructionsPerSecond;
}

// A path that stat cannot reach gives false, here and in is_directory, so a --frames folder that
// does not exist yet passes.
bool is_existing_non_directory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ends_with_png(const std::string& path) {
    if (path.size() < 4) return false;
    std::string extension = path.substr(path.size() - 4);
    // tolower is undefined for negative arguments other than EOF, which a plain char can be for
    // bytes above 0x7F; hence the cast to unsigned char.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".png";
}

// "FILE.webm (VP9 and Opus), ..." for the message of a wrong extension.
std::string video_format_list() {
    // Built from kVideoFormats, so a format added there appears in the message too.
    std::string list;
    for (const VideoFormatName& f : kVideoFormats)
        list += std::string(list.empty() ? "" : ", ") + "FILE" + f.extension + " (" + f.codecs + ")";
    return list;
}

// Output files are made after the run has started; one that names a folder
// is refused before.
bool check_output_file(const char* option, const std::string& path, std::string& error) {
    // An empty path means that the option was not given, and passes.
    if (path.empty() || !is_directory(path)) return true;
    error = std::string(option) + " " + path + ": is a folder, not a file";
    return false;
}

}  // namespace

double time_limit_seconds(const PcOptions& options) {
    // parse_seconds accepts nothing below 0.001, so 0 is free to mean that no limit was given.
    if (options.max_seconds > 0) return options.max_seconds;
    return options.headless ? kDefaultHeadlessSeconds : 0;
}

bool parse_options(int argc, char** argv, PcOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // rfind from position 0 matches only at the very beginning. An argument with a slash or a
        // single dash, such as /#, goes to the program, and it may stand between the PC's own
        // options.
        if (arg.rfind("--", 0) != 0) {
            options.program_args.push_back(arg);
            continue;
        }
        // A second --trace (and the like) would silently replace the first.
        auto value = [&](std::string& out) {
            // A string that is not empty marks an option as already given. That is also why an
            // empty value is refused below: it would look the same as an option left out.
            if (!out.empty()) {
                error = arg + " is given twice";
                return false;
            }
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            // Takes the next argument whatever it looks like, even one that begins with "--", and
            // moves i past it so that the loop does not read it again.
            out = argv[++i];
            if (out.empty()) {
                error = arg + " needs a value, not an empty one";
                return false;
            }
            return true;
        };
        // Fresh for each argument, so value(v) cannot notice a repeat: --max-seconds and --ips
        // test their own fields for that, and --shot may be repeated.
        std::string v;
        if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--help") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--pixel-exact") {
            options.pixel_exact = true;
        } else if (arg == "--mute") {
            options.mute = true;
        } else if (arg == "--keys") {
            if (!value(options.keys)) return false;
        } else if (arg == "--trace") {
            if (!value(options.trace_path)) return false;
        } else if (arg == "--frames") {
            if (!value(options.frames_dir)) return false;
        } else if (arg == "--wav") {
            if (!value(options.wav_path)) return false;
        } else if (arg == "--video") {
            if (!value(options.video_path)) return false;
            VideoFormat format;
            if (!video_format_of(options.video_path, format)) {
                error = "--video takes " + video_format_list() + ", not '" + options.video_path + "'";
                return false;
            }
        } else if (arg == "--poster") {
            if (!value(options.poster_path)) return false;
            if (!ends_with_png(options.poster_path)) {
                error = "--poster takes FILE.png, not '" + options.poster_path + "'";
                return false;
            }
        } else if (arg == "--save-text") {
            if (!value(options.text_path)) return false;
        } else if (arg == "--max-seconds") {
            if (options.max_seconds > 0) {
                error = arg + " is given twice";
                return false;
            }
            if (!value(v)) return false;
            if (!parse_seconds(v, options.max_seconds)) {
                error = "--max-seconds takes a number of seconds from 0.001 to " + std::to_string(kMaxVirtualSeconds) +
                        ", not '" + v + "'";
                return false;
            }
        } else if (arg == "--ips") {
            if (options.instructions_per_second) {
                error = arg + " is given twice";
                return false;
            }
            if (!value(v)) return false;
            if (!parse_pace(v, options.instructions_per_second)) {
                options.instructions_per_second = 0;
                error = "--ips takes a whole number of instructions a second from 1 to " +
                        std::to_string(kMaxInstructionsPerSecond) + ", not '" + v + "'";
                return false;
            }
        } else if (arg == "--shot") {
            if (!value(v)) return false;
            // The first colon splits the value, so "1500:out/a:b.png" is 1500 ms and the file
            // out/a:b.png.
            const auto colon = v.find(':');
            uint64_t ms = 0;
            // The order matters: without a colon the test ends before substr and colon + 1 use the
            // position. The last part refuses an empty file name.
            if (colon == std::string::npos || !parse_ms(v.substr(0, colon), ms) || colon + 1 == v.size()) {
                error = "--shot takes MS:FILE.png with MS a whole number of milliseconds up to " +
                        std::to_string(kMaxVirtualSeconds * 1000) + ", not '" + v + "'";
                return false;
            }
            // The same path is refused even for a different time, while two paths may share one
            // time.
            for (const Shot& s : options.shots)
                if (s.path == v.substr(colon + 1)) {
                    error = "--shot " + s.path + " is given twice: one file holds one frame";
                    return false;
                }
            options.shots.push_back(Shot{ms, v.substr(colon + 1)});
        } else {
            error = "unknown option " + arg + " (--help lists them)";
            return false;
        }
    }
    const double limit = time_limit_seconds(options);
    for (const Shot& s : options.shots) {
        // Headless without --max-seconds has a limit of 120 seconds: a shot at 120000 ms passes,
        // one at 120001 is refused. A limit of 0 means none, and the comparison is skipped.
        if (limit > 0 && static_cast<double>(s.at_ms) > limit * 1000) {
            error = "--shot " + std::to_string(s.at_ms) + ":" + s.path + " lies past the time limit of " +
                    std::to_string(static_cast<uint64_t>(limit * 1000)) + " ms (--max-seconds)";
            return false;
        }
    }
    if (!options.frames_dir.empty() && is_existing_non_directory(options.frames_dir)) {
        error = "--frames " + options.frames_dir + ": is a file, not a folder";
        return false;
    }
    if (!check_output_file("--trace", options.trace_path, error) ||
        !check_output_file("--wav", options.wav_path, error) ||
        !check_output_file("--save-text", options.text_path, error) ||
        !check_output_file("--video", options.video_path, error) ||
        !check_output_file("--poster", options.poster_path, error))
        return false;
    for (const Shot& s : options.shots)
        if (!check_output_file("--shot", s.path, error)) return false;
    if (options.headless && options.pixel_exact) {
        error = "--pixel-exact sizes the window; --headless opens none";
        return false;
    }
    return true;
}

}  // namespace pc
