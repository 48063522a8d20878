// pexhost's CPU while lumette idles on the sample's main menu with its
// attract cycle running: the share of one core over a few seconds, at the
// default poll time and at a few others, for the ELF lumette.pex and for
// the 16-bit LUMETTE.PEX in the x86 CPU (a copy of the sample whose menu
// line names it). At the default poll time both forms run in turn, round
// by round, and each one's share is given as min/median/max with the ratio
// of the medians. Prints, asserts nothing.
//
//   lumette_host_cpu [ROUNDS]   (default 5)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int SETTLE_MS = 1500;  // start-up and the items' fade-in
constexpr int MEASURE_MS = 5000;

// utime + stime of a process, in clock ticks (proc(5): fields 14 and 15).
long cpu_ticks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string skip;
    for (int k = 3; k < 14; ++k) fields >> skip;
    long utime = 0, stime = 0;
    fields >> utime >> stime;
    return utime + stime;
}

// Reads and drops what the host sends for ms milliseconds; returns the byte count.
long drain(int fd, int ms) {
    long bytes = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 50);
        char buffer[8192];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes += n;
    }
    return bytes;
}

double measure(const char* form, const std::string& home, const char* poll_ms) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return 0;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        if (poll_ms) {
            execl(LUMETTE_PEXHOST, LUMETTE_PEXHOST, "--pex-dir", LUMETTE_PEX_DIR, "--cp437", "--poll-ms", poll_ms,
                  home.c_str(), static_cast<char*>(nullptr));
        } else {
            execl(LUMETTE_PEXHOST, LUMETTE_PEXHOST, "--pex-dir", LUMETTE_PEX_DIR, "--cp437", home.c_str(),
                  static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    drain(out[0], SETTLE_MS);
    const long ticks_before = cpu_ticks(pid);
    const auto t0 = std::chrono::steady_clock::now();
    const long bytes = drain(out[0], MEASURE_MS);
    const long ticks = cpu_ticks(pid) - ticks_before;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double share = 100.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / wall;
    std::printf(
        "pexhost idling on lumette's sample menu (%s), poll time %s ms: %.2f%% of one core, %.0f bytes/s sent "
        "(target: under 3%% at the default)\n",
        form, poll_ms ? poll_ms : "1 (default)", share, bytes / wall);
    close(in[1]);
    kill(pid, SIGTERM);
    drain(out[0], 200);
    if (waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    close(out[0]);
    return share;
}

// A copy of the sample with the 16-bit LUMETTE.PEX on its main menu.
std::string sixteen_bit_sample() {
    namespace fs = std::filesystem;
    const fs::path home = fs::temp_directory_path() / ("lumette_bench_dos_" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::copy(LUMETTE_SAMPLE_DIR, home, fs::copy_options::recursive);
    std::ifstream in(home / "menus" / "main.mnu");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string line = "auto 60 lumette ";
    text.replace(text.find(line), line.size(), "auto 60 LUMETTE.PEX ");
    std::ofstream(home / "menus" / "main.mnu") << text;
    return home.string();
}

}  // namespace

struct Shares {
    std::vector<double> v;
    double at(size_t i) {
        std::sort(v.begin(), v.end());
        return v[i == 1 ? v.size() / 2 : i == 0 ? 0 : v.size() - 1];
    }
};

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: lumette_host_cpu [ROUNDS]\n");
        return 2;
    }
    const std::string dos_home = sixteen_bit_sample();
    Shares elf, dos;
    for (int r = 0; r < rounds; ++r) {
        elf.v.push_back(measure("ELF lumette.pex", LUMETTE_SAMPLE_DIR, nullptr));
        dos.v.push_back(measure("16-bit LUMETTE.PEX", dos_home, nullptr));
    }
    std::printf(
        "default poll time, %d interleaved rounds: ELF %.2f / %.2f / %.2f %%, 16-bit %.2f / %.2f / %.2f %% "
        "(min / median / max)\n",
        rounds, elf.at(0), elf.at(1), elf.at(2), dos.at(0), dos.at(1), dos.at(2));
    std::printf("16-bit form against the ELF form at the default poll time: %.2f times the CPU (target: at most 1.2)\n",
                elf.at(1) > 0 ? dos.at(1) / elf.at(1) : 0.0);
    for (const char* poll_ms : {"5", "20"}) {
        measure("ELF lumette.pex", LUMETTE_SAMPLE_DIR, poll_ms);
        measure("16-bit LUMETTE.PEX", dos_home, poll_ms);
    }
    std::filesystem::remove_all(dos_home);
    return 0;
}
