// CPU that kestraline takes in its window while the user reads, with the
// music playing: the program runs on a private Xvfb display for 30 s of
// viewing after its opening; its user and system time over those 30 s are
// read from /proc. Prints the share of one core; asserts nothing.
// Target: under 10 %.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int kOpeningSeconds = 4;  // fades and the status bar's slide
constexpr int kViewingSeconds = 30;
constexpr const char* kDisplay = ":87";

// utime + stime of a process, in seconds.
double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    std::vector<std::string> v;
    while (fields >> f) v.push_back(f);
    if (v.size() < 13) return -1;
    // fields after the name start at field 3 (state); utime and stime are fields 14 and 15
    return (std::stod(v[11]) + std::stod(v[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

pid_t spawn(std::vector<std::string> args, char** env) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), env) != 0) return -1;
    return pid;
}

void stop(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
    std::string program = argc > 1 ? argv[1] : "";
    if (program.empty()) {
        const std::string self = argv[0];
        program = self.substr(0, self.find_last_of('/') + 1) + "../pc/kestraline";
    }
    const pid_t xvfb = spawn({"Xvfb", kDisplay, "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, environ);
    if (xvfb < 0) {
        std::printf("kestraline window CPU: Xvfb not found, skipped\n");
        return 0;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));

    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
        const std::string s = *e;
        if (s.rfind("DISPLAY=", 0) != 0 && s.rfind("SDL_AUDIODRIVER=", 0) != 0) env_text.push_back(s);
    }
    env_text.push_back(std::string("DISPLAY=") + kDisplay);
    // No sound card under Xvfb: SDL's dummy device takes the samples at the real rate.
    const char* audio = std::getenv("SDL_AUDIODRIVER");
    env_text.push_back(std::string("SDL_AUDIODRIVER=") + (audio ? audio : "dummy"));
    std::vector<char*> env;
    for (auto& s : env_text) env.push_back(s.data());
    env.push_back(nullptr);

    const pid_t viewer = spawn({program}, env.data());
    if (viewer < 0) {
        std::printf("kestraline window CPU: cannot start %s\n", program.c_str());
        stop(xvfb);
        return 0;
    }
    std::this_thread::sleep_for(std::chrono::seconds(kOpeningSeconds));
    const double before = cpu_seconds(viewer);
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(kViewingSeconds));
    const double after = cpu_seconds(viewer);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    int status = 0;
    const bool still_running = waitpid(viewer, &status, WNOHANG) == 0;
    stop(viewer);
    stop(xvfb);
    if (!still_running || before < 0 || after < 0) {
        std::printf("kestraline window CPU: the program ended early (status %d)\n", status);
        return 0;
    }
    std::printf(
        "kestraline window CPU: %.2f s of CPU over %.1f s of viewing with music: %.1f %% of one core (target < 10 "
        "%%)\n",
        after - before, wall, 100.0 * (after - before) / wall);
    return 0;
}
