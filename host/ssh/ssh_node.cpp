#include "ssh_node.h"

#include <cstdio>

#include <libssh/libssh.h>
#include <libssh/server.h>
#include <unistd.h>

#include "logon/logon.h"
#include "ssh_host_key.h"
#include "ssh_line.h"
#include "ssh_users.h"

namespace pexhost::ssh {

namespace {

// One server per process: the listener prepares it, and its forked nodes use it.
ssh_bind server_bind = nullptr;
SshUsers board_users;
bool closed_board = false;

void log_refused(int node, const SshLine& line) {
    for (const std::string& what : line.refused()) log_node(node, "ssh refused %s", what.c_str());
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
    char text[512];
    int n = snprintf(text, sizeof text, "pexhost: ssh host key %s%s: %s\n", host_key.path.c_str(),
                     host_key.made ? " (made now)" : "", host_key.fingerprint.c_str());
    n += snprintf(text + n, sizeof text - static_cast<size_t>(n), "pexhost: ssh callers: %s\n",
                  closed_board ? ("the " + std::to_string(board_users.size()) + " users of " + users_file).c_str()
                               : "any name, no password needed");
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, text, static_cast<size_t>(std::min<int>(n, sizeof text - 1)));
    return true;
}

int run_ssh_node(int socket_fd, int node, const NodeSettings& settings, SessionRunner run) {
    SshLine line(socket_fd, {.stall_ms = settings.stall_ms, .idle_s = settings.idle_s},
                 closed_board ? &board_users : nullptr);
    std::string why;
    const bool shell = line.accept(server_bind, why);
    log_refused(node, line);
    if (!shell) {
        log_node(node, "ssh log-on ended: %s", why.c_str());
        return 0;
    }
    const size_t refused_before = line.refused().size();
    const int code = run_logged_on_call(line, node, settings, run);
    line.hang_up();
    for (size_t i = refused_before; i < line.refused().size(); ++i) {
        log_node(node, "ssh refused %s", line.refused()[i].c_str());
    }
    if (line.hung_up_idle()) log_node(node, "caller idle for %d s: hung up", settings.idle_s);
    return code;
}

}  // namespace pexhost::ssh
