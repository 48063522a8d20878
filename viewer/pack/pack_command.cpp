#include "pack_command.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace kestraline {

namespace {
constexpr int kCouldNotStart = 127;  // as a shell says of a command it cannot run
}  // namespace

int run_pack(int argc, char** argv) {
    std::vector<std::string> words{"python3", KESTRALINE_PACK_SCRIPT, "--template", KESTRAL_TEMPLATE_EXE};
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
