// A caller over SSH: the CallerLine of one node. The line does the key
// exchange, lets the caller in (any name, with no password or any password,
// as BBS SSH servers do; or only the users of a closed board's list), and
// serves one interactive shell on a pty, nothing else: exec, subsystems
// (sftp), port forwarding, agent and X11 forwarding are refused. The pty's
// terminal type and size are the caller's terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h>

#include "nodes/node_line.h"

namespace pexhost::ssh {

class SshUsers;

class SshLine final : public pexhost::NodeLine {
public:
    // Wrong passwords before the line is dropped.
    static constexpr int kMaxPasswordTries = 3;
    // The caller's bytes kept unread at most; more wait in the channel's window.
    static constexpr size_t kInputCapacity = 64 * 1024;

    // users: the closed board's list; nullptr lets every caller in. The
    // line's waits and limits run on clock (libssh's own key exchange and
    // final flushes excepted).
    SshLine(int socket_fd, Limits limits, const SshUsers* users, HostClock& clock = real_clock());
    ~SshLine() override;
    SshLine(const SshLine&) = delete;
    SshLine& operator=(const SshLine&) = delete;

    // Runs the SSH log-on on the socket: key exchange with bind's host key,
    // authentication, a session channel with a pty and a shell. False (and
    // why in why) when the caller left or got no shell in time.
    bool accept(ssh_bind bind, std::string& why);

    void write(std::span<const uint8_t> bytes) override;
    void flush() override;
    CallerTerminal terminal() const override { return terminal_; }
    void hang_up() override;

    // What the caller asked for and was refused, for the sysop's log: one
    // entry per kind of request, however often it came.
    struct Refusal {
        std::string_view kind;  // "exec", "subsystem", ...
        std::string shown;      // what the log says: the kind, and the first request's name escaped
        int count = 0;
    };
    const std::vector<Refusal>& refused() const { return refused_; }

private:
    // Waits until until at most for SSH traffic and handles it. False once the line is lost.
    bool pump(HostClock::time_point until);
    bool receive(HostClock::time_point deadline) override;
    // The idle and call-time limits run once the shell does.
    bool limits_running() const override { return shell_; }
    void lose();
    void refuse(std::string_view kind, std::string_view name = {});

    static int on_auth_none(ssh_session, const char* user, void* self);
    static int on_auth_password(ssh_session, const char* user, const char* password, void* self);
    static ssh_channel on_session_channel(ssh_session, void* self);
    static int on_data(ssh_session, ssh_channel, void* data, uint32_t size, int is_stderr, void* self);
    static void on_eof(ssh_session, ssh_channel, void* self);
    static int on_pty(ssh_session, ssh_channel, const char* term, int columns, int rows, int, int, void* self);
    static int on_window_change(ssh_session, ssh_channel, int columns, int rows, int, int, void* self);
    static int on_shell(ssh_session, ssh_channel, void* self);
    static int on_exec(ssh_session, ssh_channel, const char* command, void* self);
    static int on_subsystem(ssh_session, ssh_channel, const char* subsystem, void* self);

    const SshUsers* users_;
    ssh_session session_ = nullptr;
    ssh_event event_ = nullptr;
    ssh_channel channel_ = nullptr;
    ssh_server_callbacks_struct server_callbacks_{};
    ssh_channel_callbacks_struct channel_callbacks_{};
    bool authenticated_ = false;
    int password_failures_ = 0;
    bool pty_ = false;
    bool shell_ = false;
    CallerTerminal terminal_;
    std::vector<Refusal> refused_;
    std::vector<uint8_t> out_;  // bytes not yet sent
};

}  // namespace pexhost::ssh
