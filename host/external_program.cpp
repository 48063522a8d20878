/*
 * Forks a shell and pumps what it writes through one pipe to run.output, until the pipe ends, the
 * caller is gone or the time is up. The shell is then reaped, and killed first if it still runs. A
 * true result means only that the fork worked, as the exit status is dropped.
 */
#include "external_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace pexhost {
namespace {

constexpr char kShell[] = "/bin/sh";
constexpr int kReadSliceMs = 50;

int64_t steady_ms() {
    using namespace std::chrono;
    // The steady clock keeps a change of the system's time from moving the deadline.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool run_external_program(const ExternalRun& run, std::string& error) {
    int pipe_fds[2];
    // Both ends close themselves at exec; the copies made by dup2 stay open and become the
    // command's output.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
        error = std::string("no pipe: ") + std::strerror(errno);
        return false;
    }
    const pid_t child = fork();
    if (child < 0) {
        error = std::string("cannot fork: ") + std::strerror(errno);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        return false;
    }
    if (child == 0) {
        const int null_fd = open("/dev/null", O_RDONLY);
        if (null_fd >= 0) dup2(null_fd, STDIN_FILENO);
        dup2(pipe_fds[1], STDOUT_FILENO);
        dup2(pipe_fds[1], STDERR_FILENO);
        if (!run.folder.empty() && chdir(run.folder.c_str()) != 0) _exit(127);
        execl(kShell, "sh", "-c", run.command.c_str(), static_cast<char*>(nullptr));
        // _exit leaves the parent's buffered output and exit handlers, which the fork duplicated,
        // alone.
        _exit(127);
    }
    // While the parent held this end, read would never report the end of the output.
    close(pipe_fds[1]);
    const int64_t deadline = steady_ms() + run.limit_ms;
    bool last_was_cr = false;
    char chunk[4096];
    std::string converted;
    while (run.caller_present() && steady_ms() < deadline) {
        pollfd p{pipe_fds[0], POLLIN, 0};
        // The short wait lets the loop test the caller and the deadline even when the command is
        // silent.
        if (poll(&p, 1, kReadSliceMs) <= 0) continue;
        const ssize_t n = read(pipe_fds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        converted.clear();
        for (ssize_t i = 0; i < n; ++i) {
            if (chunk[i] == '\n' && !last_was_cr) converted += '\r';
            converted += chunk[i];
            // Kept across reads, so a CR LF split between two chunks does not gain a second CR.
            last_was_cr = chunk[i] == '\r';
        }
        run.output(converted.data(), converted.size());
    }
    close(pipe_fds[0]);
    if (waitpid(child, nullptr, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    return true;
}

}  // namespace pexhost
