// pcrun: runs a DOS program (.COM or MZ .EXE) on the emulated PC with the
// emulated x86 CPU, in the window or headless, with every option of the
// PC (options.h) and --ips N for the CPU's pace.
//
//   pcrun [PC options] [--ips N] FILE [program arguments]
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cpu/dos_cpu.h"
#include "frontend/pc_main.h"
#include "frontend/report.h"
#include "input/key_script.h"
#include "project_version.h"

namespace {

constexpr int kBadCommandLine = 2;
constexpr const char* kVersion = "pcrun " PROJECT_VERSION;
constexpr const char* kUsage =
    "Usage: pcrun [options] FILE [program arguments]\n"
    "  FILE                a .COM or MZ .EXE, run as C:\\RELEASE\\FILE on an emulated 386\n"
    "  --ips N             the CPU's pace in instructions a virtual second (default 5000000)\n";

// What the DOS program's entry below runs: set once by main().
std::vector<uint8_t> program_file;
std::string dos_path;
uint64_t instructions_per_second = pc::kDefaultInstructionsPerSecond;

std::string command_tail(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) tail += std::string(" ") + argv[i];
    return tail;
}

int run_program_file(int argc, char** argv) {
    pc::DosCpu dos(*pc::bound_machine(), instructions_per_second);
    dos.on_crash([](void*, const std::string& message) { pc::report(message); }, nullptr);
    std::string error;
    if (!dos.load(program_file.data(), program_file.size(), dos_path, command_tail(argc, argv), error)) {
        pc::report(error);
        return kBadCommandLine;
    }
    return dos.run();
}

}  // namespace

int main(int argc, char** argv) {
    pc::set_report_name("pcrun");
    pc::PcOptions options;
    std::string error;
    if (!pc::parse_options(argc, argv, options, error)) {
        pc::report(error);
        return kBadCommandLine;
    }
    if (options.help || options.version) {
        if (options.help)
            std::printf("%s%s", kUsage, pc::kPcUsage);
        else
            std::printf("%s\n", kVersion);
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            pc::report(std::string("cannot write the ") + (options.help ? "usage" : "version") + " (" +
                       std::strerror(errno) + ")");
            return 1;
        }
        return 0;
    }
    pc::KeyScript keys;
    if (!options.keys.empty() && !keys.parse(options.keys.c_str(), error)) {
        pc::report("--keys: " + error);
        return kBadCommandLine;
    }
    if (options.program_args.empty()) {
        pc::report("name the DOS program to run: pcrun [options] FILE [arguments]");
        return kBadCommandLine;
    }
    const std::string file = options.program_args.front();
    options.program_args.erase(options.program_args.begin());
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        pc::report("cannot read " + file + " (" + std::strerror(errno) + ")");
        return kBadCommandLine;
    }
    program_file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (options.instructions_per_second) instructions_per_second = options.instructions_per_second;

    // DOS names the program in capitals, as typed at C:\RELEASE> without its extension.
    std::string name = file.substr(file.find_last_of('/') + 1);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    dos_path = "C:\\RELEASE\\" + name;
    const std::string command = name.substr(0, name.find('.'));

    // A file that cannot be loaded is reported before a window opens.
    std::vector<uint8_t> scratch(x86::kMemoryBytes);
    std::string tail;
    for (const std::string& a : options.program_args) tail += " " + a;
    pc::DosStart start;
    if (!pc::load_dos_program(program_file.data(), program_file.size(), dos_path, tail, scratch.data(), start, error)) {
        pc::report(file + ": " + error);
        return kBadCommandLine;
    }
    return pc::run_on_pc(options, command, run_program_file);
}
