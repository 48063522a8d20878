#include "session/external_program.h"

#include "session/door_group.h"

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
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// In the forked child: a group of its own, the caller's output pipe as 1
// and 2, nothing else open, default signal handling, the clean environment.
[[noreturn]] void exec_door(const ExternalRun& run, int output_fd, char** environment) {
    setpgid(0, 0);
    const int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd >= 0) dup2(null_fd, STDIN_FILENO);
    dup2(output_fd, STDOUT_FILENO);
    dup2(output_fd, STDERR_FILENO);
    close_range(3, ~0U, 0);
    for (int number : {SIGPIPE, SIGINT, SIGHUP, SIGTERM, SIGCHLD}) signal(number, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!run.folder.empty() && chdir(run.folder.c_str()) != 0) _exit(127);
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(run.command.c_str()), nullptr};
    execve(kShell, argv, environment);
    _exit(127);
}

// Whether the shell has exited (it is left unreaped, so its group id stays
// its own until the group has been ended).
bool shell_exited(pid_t child) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child;
}

}  // namespace

bool run_external_program(const ExternalRun& run, std::string& error) {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
        error = std::string("no pipe: ") + std::strerror(errno);
        return false;
    }
    std::vector<char*> environment;
    for (const std::string& variable : run.environment) environment.push_back(const_cast<char*>(variable.c_str()));
    environment.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        error = std::string("cannot fork: ") + std::strerror(errno);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        return false;
    }
    if (child == 0) exec_door(run, pipe_fds[1], environment.data());
    setpgid(child, child);  // also here: the group exists before either side goes on
    door_group_started(child);
    close(pipe_fds[1]);
    const int64_t deadline = steady_ms() + run.limit_ms;
    bool last_was_cr = false;
    char chunk[4096];
    std::string converted;
    while (run.caller_present() && steady_ms() < deadline) {
        pollfd p{pipe_fds[0], POLLIN, 0};
        if (poll(&p, 1, kReadSliceMs) <= 0) {
            // A command left in the background keeps the pipe open: the
            // run ends with the shell.
            if (shell_exited(child)) break;
            continue;
        }
        const ssize_t n = read(pipe_fds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        converted.clear();
        for (ssize_t i = 0; i < n; ++i) {
            if (chunk[i] == '\n' && !last_was_cr) converted += '\r';
            converted += chunk[i];
            last_was_cr = chunk[i] == '\r';
        }
        run.output(converted.data(), converted.size());
    }
    close(pipe_fds[0]);
    kill(-child, SIGKILL);
    door_group_ended();
    waitpid(child, nullptr, 0);
    return true;
}

}  // namespace pexhost
