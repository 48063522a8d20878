/*
 * Takes a host command line to a finished run of the DOS program. pc_main settles what can end
 * without a PC: bad options, help, version, a bad key script. run_on_pc then builds the argument
 * list, creates the PC and hands it to the headless or window front end. The PC outlives the front
 * end because the saved text memory and the terminal printout are read from it after the run.
 */
#include "frontend/pc_main.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frontend/headless.h"
#include "frontend/options.h"
#include "frontend/report.h"
#include "frontend/window.h"
#include "input/key_script.h"
#include "pc.h"

namespace pc {

namespace {
constexpr int kBadCommandLine = 2;

void print_usage(const std::string& name, const ProgramInfo& info) {
    std::printf("Usage: %s [options] [program arguments]\n", name.c_str());
    if (info.usage) std::printf("arguments of the program:\n%s", info.usage);
    std::printf("%s", kPcUsage);
}

// False with the reason in error.
bool save_text_memory(const Pc& pc, const std::string& path, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(pc.machine.text_memory(), 1, TEXT_MEMORY_BYTES, f) == TEXT_MEMORY_BYTES;
    // fclose can change errno, so the value left by the write is kept and used if the write
    // failed. error receives some text even on success; only the return value tells the outcome.
    const int saved = errno;
    const bool closed = std::fclose(f) == 0;
    error = std::strerror(written ? errno : saved);
    return written && closed;
}
}  // namespace

int pc_main(int argc, char** argv, int (*program)(int, char**), const ProgramInfo& info) {
    std::string name = argc > 0 ? argv[0] : "program";
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // name; "out/kestraline" gives "kestraline".
    name = name.substr(name.find_last_of('/') + 1);
    set_report_name(name);
    PcOptions options;
    std::string error;
    if (!parse_options(argc, argv, options, error)) {
        report(error);
        return kBadCommandLine;
    }
    if (options.help || options.version) {
        if (options.help) {
            print_usage(name, info);
        } else {
            std::printf("%s\n", info.version ? info.version : name.c_str());
        }
        // printf may only fill stdout's buffer, so a full disk can show up as late as this flush.
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            report(std::string("cannot write the ") + (options.help ? "usage" : "version") + " (" +
                   std::strerror(errno) + ")");
            return 1;
        }
        return 0;
    }
    if (options.instructions_per_second) {
        report("--ips sets the emulated CPU's pace, which only pcrun has");
        return kBadCommandLine;
    }
    // Parsed only to refuse a bad script before a PC exists; run_headless parses the text again
    // for itself.
    KeyScript keys;
    if (!options.keys.empty() && !keys.parse(options.keys.c_str(), error)) {
        report("--keys: " + error);
        return kBadCommandLine;
    }

    // DOS hands the program its name in capitals and the rest as typed.
    std::string command = name;
    for (char& c : command) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return run_on_pc(options, command, program);
}

int run_on_pc(PcOptions options, const std::string& command, int (*program)(int, char**)) {
    options.hold_final_screen = !options.headless;
    std::vector<std::string> args{command};
    for (const std::string& a : options.program_args) args.push_back(a);
    std::vector<char*> program_argv;
    std::string command_line;
    // args must be complete before this loop: a later push_back could move the strings and leave
    // the pointers in program_argv dangling. With the argument /# the command line becomes
    // "KESTRALINE /#".
    for (std::string& a : args) {
        program_argv.push_back(a.data());
        command_line += (command_line.empty() ? "" : " ") + a;
    }
    // The closing null pointer that C programs expect in argv; args.size(), passed as the count,
    // leaves it out.
    program_argv.push_back(nullptr);

    auto pc = std::make_unique<Pc>();
    pc->show_prompt(command_line);
    int code;
    if (options.headless) {
        code = run_headless(*pc, options, program, static_cast<int>(args.size()), program_argv.data());
    } else {
        code = run_window(*pc, options, program, static_cast<int>(args.size()), program_argv.data());
    }
    std::string error;
    if (!options.text_path.empty() && !save_text_memory(*pc, options.text_path, error)) {
        report(options.text_path + ": cannot write the text memory (" + error + ")");
        code = 1;
    }
    if (isatty(STDOUT_FILENO)) {
        const std::string screen = pc->screen_as_ansi();
        std::fwrite(screen.data(), 1, screen.size(), stdout);
        std::fflush(stdout);
    }
    return code;
}

}  // namespace pc
