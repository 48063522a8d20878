// pexhost's CPU while lumette idles on the sample's main menu with its
// attract cycle running: the share of one core over a few seconds, at the
// default poll time and at a few others. Prints, asserts nothing.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr int SETTLE_MS = 1500;   // start-up and the items' fade-in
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

void measure(const char* poll_ms) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        if (poll_ms) {
            execl(LUMETTE_PEXHOST, LUMETTE_PEXHOST, "--pex-dir", LUMETTE_PEX_DIR, "--cp437", "--poll-ms", poll_ms,
                  LUMETTE_SAMPLE_DIR, static_cast<char*>(nullptr));
        } else {
            execl(LUMETTE_PEXHOST, LUMETTE_PEXHOST, "--pex-dir", LUMETTE_PEX_DIR, "--cp437", LUMETTE_SAMPLE_DIR,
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
    std::printf("pexhost idling on lumette's sample menu, poll time %s ms: %.2f%% of one core, %.0f bytes/s sent "
                "(target: under 3%% at the default)\n", poll_ms ? poll_ms : "1 (default)", share, bytes / wall);
    close(in[1]);
    kill(pid, SIGTERM);
    drain(out[0], 200);
    if (waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    close(out[0]);
}

}  // namespace

int main() {
    measure(nullptr);
    measure("5");
    measure("20");
    return 0;
}
