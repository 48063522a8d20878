#include "ssh/ssh_node.h"

#include <cstdio>

#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "nodes/listener.h"
#include "nodes/log_text.h"
#include "nodes/logon.h"
#include "ssh/ssh_host_key.h"
#include "ssh/ssh_line.h"
#include "ssh/ssh_users.h"
#include "sysop_log.h"

namespace pexhost::ssh {

namespace {

// One server per process: the listener prepares it, and its forked nodes use it.
ssh_bind server_bind = nullptr;
SshUsers board_users;
bool closed_board = false;
// Our words and libssh's around the caller's: room for both in a log line.
constexpr size_t kLoggedReasonLimit = 200;

// Logs what the caller asked for and was refused, one line per kind.
void log_refused(int node, const SshLine& line) {
    for (const SshLine::Refusal& refusal : line.refused()) {
        if (refusal.count == 1) {
            log_node(node, "ssh refused %s", refusal.shown.c_str());
        } else {
            log_node(node, "ssh refused %s (%d times)", refusal.shown.c_str(), refusal.count);
        }
    }
}

}  // namespace

bool prepare_server(const std::string& home, const std::string& users_file, std::string& error) {
    if (ssh_init() != SSH_OK) {
        error = "cannot start libssh";
        return false;
    }
    HostKey host_key;
    if (!load_or_make_host_key(home, host_key, error)) return false;
    if (!users_file.empty() && !board_users.load(users_file, error)) {
        ssh_key_free(host_key.key);
        return false;
    }
    closed_board = !users_file.empty();
    server_bind = ssh_bind_new();
    // The bind takes the key and frees it with itself.
    if (!server_bind || ssh_bind_options_set(server_bind, SSH_BIND_OPTIONS_IMPORT_KEY, host_key.key) != SSH_OK) {
        error = "cannot use host key " + host_key.path;
        return false;
    }
    log_line("ssh host key %s%s: %s", host_key.path.c_str(), host_key.made ? " (made now)" : "",
             host_key.fingerprint.c_str());
    const std::string callers = closed_board ? "the " + std::to_string(board_users.size()) + " users of " + users_file
                                             : "any name, no password needed";
    log_line("ssh callers: %s", callers.c_str());
    return true;
}

// The busy caller's first authentication request is answered with the
// message as a banner (OpenSSH's client shows it), and the line closes
// before any answer, so the client does not go on to ask for a password.
struct TurnAway {
    int fd;
    std::string_view message;
    bool told = false;
};

int tell_busy(ssh_session session, TurnAway& away) {
    // The telnet caller's line, without its line breaks, as one line of its own.
    std::string message(away.message);
    std::erase_if(message, [](char c) { return c == '\r' || c == '\n'; });
    message += "\r\n";
    ssh_string banner = ssh_string_from_char(message.c_str());
    ssh_send_issue_banner(session, banner);
    ssh_string_free(banner);
    ssh_blocking_flush(session, kBusyLingerMs);
    shutdown(away.fd, SHUT_WR);
    away.told = true;
    return SSH_AUTH_DENIED;
}

void turn_away_caller(int socket_fd, std::string_view message) {
    alarm(kBusyLimitS);
    ssh_session session = ssh_new();
    const long limit_s = kBusyLimitS;
    ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &limit_s);
    TurnAway away{socket_fd, message};
    ssh_server_callbacks_struct callbacks{};
    ssh_callbacks_init(&callbacks);
    callbacks.userdata = &away;
    callbacks.auth_none_function = [](ssh_session s, const char*, void* data) {
        return tell_busy(s, *static_cast<TurnAway*>(data));
    };
    callbacks.auth_password_function = [](ssh_session s, const char*, const char*, void* data) {
        return tell_busy(s, *static_cast<TurnAway*>(data));
    };
    ssh_set_server_callbacks(session, &callbacks);
    ssh_set_auth_methods(session, SSH_AUTH_METHOD_NONE | SSH_AUTH_METHOD_PASSWORD);
    if (ssh_bind_accept_fd(server_bind, session, dup(socket_fd)) == SSH_OK &&
        ssh_handle_key_exchange(session) == SSH_OK) {
        ssh_event event = ssh_event_new();
        ssh_event_add_session(event, session);
        while (!away.told && ssh_event_dopoll(event, kBusyLingerMs) == SSH_OK) {
        }
        ssh_event_remove_session(event, session);
        ssh_event_free(event);
    }
    ssh_free(session);
    // The caller's last packets are read until it goes, so that closing
    // does not reset the line and lose the message on the way.
    shutdown(socket_fd, SHUT_WR);
    pollfd p{socket_fd, POLLIN, 0};
    char drain[512];
    while (poll(&p, 1, kBusyLingerMs) > 0 && ::read(socket_fd, drain, sizeof drain) > 0) {
    }
    close(socket_fd);
}

int run_ssh_node(int socket_fd, int node, const NodeSettings& settings, SessionRunner run, HostClock& clock) {
    SshLine line(socket_fd, line_limits(settings), closed_board ? &board_users : nullptr, clock);
    std::string why;
    if (!line.accept(server_bind, why)) {
        log_refused(node, line);
        // The reason may hold the client's own words (libssh quotes them).
        log_node(node, "ssh log-on ended: %s", logged_text(why, kLoggedReasonLimit).c_str());
        return 0;
    }
    const int code = run_logged_on_call(line, node, caller_address(socket_fd), settings, run, clock);
    line.hang_up();
    log_refused(node, line);
    log_limit_hang_up(node, line);
    return code;
}

}  // namespace pexhost::ssh
