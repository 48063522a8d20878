// CPU the viewer takes in its window while the user reads, with the music
// playing, in three forms on a private Xvfb display, interleaved round by
// round: the native kestraline, KESTRAL.EXE on our PC (pcrun), and the same
// KESTRAL.EXE in DOSBox 0.74 at cycles=auto (the outside reference). Each
// run's user and system time over the viewing seconds after its opening are
// read from /proc. Sound goes to SDL's dummy driver in all three. Prints
// each form's share of one core (min/median/max over the rounds) and the
// ratios of the medians to DOSBox; asserts nothing.
// Targets: pcrun <= 1.0x DOSBox, native <= 0.5x DOSBox.
//
//   bench_viewer_window_cpu [ROUNDS [VIEWING_SECONDS]]   (default 3 rounds of 30 s)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

constexpr int kOpeningSeconds = 4;  // fades and the status bar's slide (DOSBox's start-up inside it)
constexpr const char* kDisplay = ":87";

// utime + stime of a process (all its threads), in seconds.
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

pid_t spawn(std::vector<std::string> args, char** env, bool quiet) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    const int r = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    return r == 0 ? pid : -1;
}

void stop(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

// A share of one core over the viewing seconds, or a negative number when
// the program did not run through them.
double window_cpu(const std::vector<std::string>& command, char** env, int viewing_s) {
    const pid_t pid = spawn(command, env, true);
    if (pid < 0) return -1;
    std::this_thread::sleep_for(std::chrono::seconds(kOpeningSeconds));
    const double before = cpu_seconds(pid);
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(viewing_s));
    const double after = cpu_seconds(pid);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    int status = 0;
    const bool still_running = waitpid(pid, &status, WNOHANG) == 0;
    stop(pid);
    if (!still_running || before < 0 || after < 0) return -1;
    return 100.0 * (after - before) / wall;
}

// DOSBox's drive and configuration: KESTRAL.EXE started from C:, cycles=auto.
std::string dosbox_conf(const std::string& dir, const std::string& exe) {
    const std::string drive = dir + "/c";
    mkdir(drive.c_str(), 0755);
    {
        std::ifstream from(exe, std::ios::binary);
        std::ofstream to(drive + "/KESTRAL.EXE", std::ios::binary);
        to << from.rdbuf();
    }
    const std::string conf = dir + "/dosbox.conf";
    std::ofstream c(conf);
    c << "[sdl]\nfullscreen=false\noutput=surface\n"
         "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
         "[cpu]\ncore=auto\ncputype=auto\ncycles=auto\n"
         "[autoexec]\nmount c "
      << drive << "\nc:\nKESTRAL.EXE\n";
    return conf;
}

struct Series {
    const char* name;
    std::vector<std::string> command;
    std::vector<double> shares;
    double median() const {
        std::vector<double> s = shares;
        std::sort(s.begin(), s.end());
        return s.empty() ? 0 : s[s.size() / 2];
    }
};

void print(const Series& s) {
    if (s.shares.empty()) {
        std::printf("  %-28s did not run\n", s.name);
        return;
    }
    std::printf("  %-28s %5.1f / %5.1f / %5.1f %% of one core (min / median / max of %zu)\n", s.name,
                *std::min_element(s.shares.begin(), s.shares.end()), s.median(),
                *std::max_element(s.shares.begin(), s.shares.end()), s.shares.size());
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    const int viewing_s = argc > 2 ? std::atoi(argv[2]) : 30;
    char dir_template[] = "/tmp/bench_window_XXXXXX";
    const char* dir = mkdtemp(dir_template);
    if (!dir || rounds < 1 || viewing_s < 1) {
        std::fprintf(stderr, "usage: bench_viewer_window_cpu [ROUNDS [VIEWING_SECONDS]]\n");
        return 2;
    }
    const pid_t xvfb =
        spawn({"Xvfb", kDisplay, "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"}, environ, true);
    if (xvfb < 0) {
        std::printf("window CPU: Xvfb not found, skipped\n");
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

    std::vector<Series> series = {
        {"native kestraline", {KESTRALINE_PATH}, {}},
        {"KESTRAL.EXE on pcrun", {PCRUN_PATH, KESTRAL_EXE_PATH}, {}},
        {"KESTRAL.EXE in DOSBox auto", {"dosbox", "-conf", dosbox_conf(dir, KESTRAL_EXE_PATH)}, {}},
    };
    std::printf("window CPU over %d s of viewing with music after a %d s opening, %d interleaved rounds:\n", viewing_s,
                kOpeningSeconds, rounds);
    std::fflush(stdout);
    for (int r = 0; r < rounds; ++r)
        for (Series& s : series) {
            const double share = window_cpu(s.command, env.data(), viewing_s);
            if (share >= 0) s.shares.push_back(share);
        }
    stop(xvfb);
    for (const Series& s : series) print(s);
    const double dosbox = series[2].median();
    if (dosbox > 0) {
        std::printf("  pcrun / DOSBox:  %.2fx (target <= 1.0)\n", series[1].median() / dosbox);
        std::printf("  native / DOSBox: %.2fx (target <= 0.5)\n", series[0].median() / dosbox);
    }
    std::system((std::string("rm -rf ") + dir).c_str());
    return 0;
}
