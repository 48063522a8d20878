// pexhost while a PEX polls host_read_key and the caller types nothing:
// the CPU pexhost uses (target: under 2% of one core) and the polls per
// second, for each poll wait given (default: pexhost's own default).
//   host_poll_bench [SECONDS [POLL_MS...]]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Figures {
    double seconds = 0, cpu_seconds = 0;
    long polls = 0;
};

// Runs pexhost once as a child on two pipes and fills in figures. Returns false if a pipe cannot
// be made, the q cannot be sent, or no poll count comes back. A null poll_ms leaves the option off
// the command line.
bool measure(const fs::path& home, double seconds, const char* poll_ms, Figures& figures) {
    int to_host[2], from_host[2];
    if (pipe(to_host) != 0 || pipe(from_host) != 0) return false;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        dup2(to_host[0], STDIN_FILENO);
        dup2(from_host[1], STDOUT_FILENO);
        // If the child kept this write end open, its own input would never reach end of file.
        close(to_host[1]);
        close(from_host[0]);
        std::vector<const char*> argv = {PEXHOST_PATH, "--pex-dir", BENCH_PEX_DIR};
        if (poll_ms) {
            argv.push_back("--poll-ms");
            argv.push_back(poll_ms);
        }
        argv.push_back(home.c_str());
        argv.push_back(nullptr);
        execv(argv[0], const_cast<char**>(argv.data()));
        // Reached only when execv fails. _exit skips the flush of stdio buffers copied by fork,
        // which would send the parent's pending text down the pipe.
        _exit(127);
    }
    close(to_host[0]);
    // With this copy open, the read loop below could not see end of file when the host exits.
    close(from_host[1]);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    // The PEX leaves its polling loop on q and prints its count.
    if (write(to_host[1], "q", 1) != 1) return false;
    std::string out;
    char chunk[256];
    ssize_t n;
    while ((n = read(from_host[0], chunk, sizeof chunk)) > 0) {
        out.append(chunk, static_cast<size_t>(n));
        // A read can end inside the number, so the line break is awaited too: "polls=12" may still
        // become "polls=1234".
        if (out.find("polls=") != std::string::npos && out.find('\n', out.find("polls=")) != std::string::npos) break;
    }
    close(to_host[1]);  // end of input: the host logs off
    int status = 0;
    struct rusage usage {};
    // wait4 reports the usage of this child, so the figures of successive runs do not add up.
    wait4(child, &status, 0, &usage);
    close(from_host[0]);
    // The wall time covers start-up and logoff as well, the same span as the CPU time it is
    // compared with.
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.cpu_seconds =
        usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    const size_t at = out.find("polls=");
    figures.polls = at == std::string::npos ? -1 : std::atol(out.c_str() + at + 6);
    return figures.polls >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    std::vector<const char*> waits;
    for (int i = 2; i < argc; ++i) waits.push_back(argv[i]);
    if (waits.empty()) waits.push_back(nullptr);

    const fs::path home = fs::temp_directory_path() / ("pexhost_bench_" + std::to_string(getpid()));
    fs::create_directories(home / "menus");
    // The temporary stream is closed at the end of this statement, so the menu is on disk before a
    // host starts.
    std::ofstream(home / "menus" / "main.mnu") << "auto 60 host_poll\nauto 2\n";

    std::printf("pexhost idle polling: a PEX polls host_read_key for %.1f s, no input\n", seconds);
    std::printf("%-10s %10s %12s %10s %12s\n", "poll-ms", "seconds", "polls", "polls/s", "CPU % core");
    int result = 0;
    for (const char* wait : waits) {
        Figures f;
        if (!measure(home, seconds, wait, f)) {
            std::printf("%-10s run failed\n", wait ? wait : "default");
            result = 1;
            continue;
        }
        // For example, 0.05 CPU seconds over 10 seconds print as 0.50%.
        std::printf("%-10s %10.2f %12ld %10.0f %11.2f%%\n", wait ? wait : "default", f.seconds, f.polls,
                    f.polls / f.seconds, 100.0 * f.cpu_seconds / f.seconds);
    }
    std::printf("target: under 2%% of one core at the default poll wait\n");
    fs::remove_all(home);
    return result;
}
