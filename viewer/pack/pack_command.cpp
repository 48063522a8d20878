#include "pack_command.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace kestraline {

namespace {
constexpr int kCouldNotStart = 127;  // as a shell says of a command it cannot run
// The package's data folder, from its programs' folder (PREFIX/bin to
// PREFIX/share/kestraline); release/CMakeLists.txt installs these there.
constexpr const char* kDataFromProgramDir = "../share/kestraline";
constexpr const char* kScriptInData = "pack/pack.py";
constexpr const char* kTemplateInData = "KESTRAL.EXE";

struct PackFiles {
    std::string script;        // pack.py, its modules beside it and in ../assets/tools
    std::string template_exe;  // KESTRAL.EXE
    const char* remedy;        // what makes a missing one
};

// The one rule: the program in the build's output folder (KESTRALINE_BUILD_DIR)
// is the build's own; any other is an installed copy. program_dir: the
// running program's folder, symbolic links resolved.
PackFiles pack_files(const std::filesystem::path& program_dir) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path build_dir = fs::canonical(KESTRALINE_BUILD_DIR, error);  // moved or removed: no match
    if (!error && program_dir == build_dir) return {KESTRALINE_PACK_SCRIPT, KESTRAL_TEMPLATE_EXE, "make build"};
    const fs::path data = (program_dir / kDataFromProgramDir).lexically_normal();
    return {(data / kScriptInData).string(), (data / kTemplateInData).string(),
            "reinstall kestraline (package pexhost)"};
}

// A path as the file system gave it, its control characters shown as '?'.
std::string printable(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

bool missing(const std::string& path, const char* what, const char* remedy) {
    if (access(path.c_str(), R_OK) == 0) return false;
    std::fprintf(stderr, "kestraline pack: %s %s cannot be read (%s): %s\n", what, printable(path).c_str(),
                 std::strerror(errno), remedy);
    return true;
}
}  // namespace

int run_pack(int argc, char** argv) {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::canonical("/proc/self/exe", error);
    if (error) {
        std::fprintf(stderr, "kestraline pack: cannot find its own program (/proc/self/exe): %s\n",
                     error.message().c_str());
        return kCouldNotStart;
    }
    const PackFiles files = pack_files(program.parent_path());
    if (missing(files.script, "the packer", files.remedy) ||
        missing(files.template_exe, "the viewer template", files.remedy))
        return kCouldNotStart;
    // -B: no __pycache__ written beside the modules (an installed package's
    // folder is the package manager's).
    std::vector<std::string> words{"python3", "-B", files.script, "--template", files.template_exe};
    // The user's own --template comes later and wins.
    for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
    std::vector<char*> args;
    for (std::string& w : words) args.push_back(w.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    std::fprintf(stderr, "kestraline pack: cannot start python3: %s\n", std::strerror(errno));
    return kCouldNotStart;
}

}  // namespace kestraline
