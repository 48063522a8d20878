#include "frontend/options.h"

#include <cstdlib>
#include <cstring>

namespace pc {

namespace {
bool parse_number(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == '\0' && value >= 0;
}
}  // namespace

bool parse_options(int argc, char** argv, PcOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0) {
            options.program_args.push_back(arg);
            continue;
        }
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--headless") {
            options.headless = true;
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
        } else if (arg == "--save-text") {
            if (!value(options.text_path)) return false;
        } else if (arg == "--max-seconds") {
            if (!value(v)) return false;
            if (!parse_number(v, options.max_seconds)) {
                error = "--max-seconds takes a number of seconds, not '" + v + "'";
                return false;
            }
        } else if (arg == "--shot") {
            if (!value(v)) return false;
            const auto colon = v.find(':');
            double ms = 0;
            if (colon == std::string::npos || !parse_number(v.substr(0, colon), ms) || colon + 1 == v.size()) {
                error = "--shot takes MS:FILE.png, not '" + v + "'";
                return false;
            }
            options.shots.push_back(Shot{static_cast<uint64_t>(ms), v.substr(colon + 1)});
        } else {
            error = "unknown option " + arg;
            return false;
        }
    }
    return true;
}

}  // namespace pc
