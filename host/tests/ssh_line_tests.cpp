// The SSH line on a socket pair, with libssh's client as the caller: a
// caller that connects and never speaks is let go at the log-on limit, and
// the log says so; a call the line ends itself (idle, call time) ends its
// node cleanly.
#include <gtest/gtest.h>

#include <string>

#include <libssh/libssh.h>
#include <libssh/server.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "socket_pair.h"
#include "ssh/ssh_line.h"

namespace pexhost::ssh {
namespace {

ssh_bind server_bind() {
    ssh_init();
    ssh_key key = nullptr;
    ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key);
    ssh_bind bind = ssh_bind_new();
    ssh_bind_options_set(bind, SSH_BIND_OPTIONS_IMPORT_KEY, key);  // the bind frees it
    return bind;
}

// A caller on fd that logs on, gets a shell and reads until the line ends;
// what it read.
std::string call_and_read(int fd) {
    ssh_session session = ssh_new();
    socket_t socket = fd;
    ssh_options_set(session, SSH_OPTIONS_FD, &socket);
    ssh_options_set(session, SSH_OPTIONS_HOST, "node");
    const bool no_config = false;
    ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &no_config);
    std::string got;
    if (ssh_connect(session) == SSH_OK && ssh_userauth_none(session, nullptr) == SSH_AUTH_SUCCESS) {
        ssh_channel channel = ssh_channel_new(session);
        if (ssh_channel_open_session(channel) == SSH_OK && ssh_channel_request_pty(channel) == SSH_OK &&
            ssh_channel_request_shell(channel) == SSH_OK) {
            char buffer[256];
            for (int n; (n = ssh_channel_read_timeout(channel, buffer, sizeof buffer, 0, 5000)) > 0;)
                got.append(buffer, static_cast<size_t>(n));
        }
        ssh_channel_free(channel);
    }
    ssh_disconnect(session);
    ssh_free(session);
    return got;
}

TEST(SshLine, CallsTheLineEndsEndTheNodeCleanly) {
    const struct {
        const char* name;
        int idle_s, call_s;
        const char* told;
    } rows[] = {
        {"idle", 1, 0, "No key for 1 second"},
        {"call time", 0, 1, "Time is up"},
    };
    for (const auto& row : rows) {
        // TCP on loopback: the line watches its socket for the hang-up as on a real call.
        testing::SocketPair pair = testing::SocketPair::tcp();
        const int fds[2] = {pair.server, pair.caller};
        pair.caller = -1;  // libssh's client closes it
        const pid_t node = fork();
        ASSERT_GE(node, 0);
        if (node == 0) {  // the node: log-on, reads until the line ends, then the line goes
            ssh_bind bind = server_bind();
            SshLine::Limits limits;
            limits.idle_s = row.idle_s;
            limits.call_s = row.call_s;
            {
                SshLine line(fds[0], limits, nullptr);
                std::string why;
                if (!line.accept(bind, why)) _exit(3);
                uint8_t buffer[64];
                while (line.read(buffer, 100) >= 0) {
                }
                line.hang_up();
            }
            ssh_bind_free(bind);
            _exit(0);
        }
        close(fds[0]);
        const std::string told = call_and_read(fds[1]);
        int status = 0;
        ASSERT_EQ(waitpid(node, &status, 0), node);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << row.name << ": "
            << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                    : "exit " + std::to_string(WEXITSTATUS(status)));
        EXPECT_NE(told.find(row.told), std::string::npos) << row.name << ": " << told;
    }
}

TEST(SshLine, ALogOnThatNeverStartsEndsAtItsLimitAndSaysSo) {
    ssh_bind bind = server_bind();
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    std::string why;
    {
        SshLine::Limits limits;
        limits.logon_ms = 1000;
        SshLine line(fds[0], limits, nullptr);
        EXPECT_FALSE(line.accept(bind, why));
    }
    EXPECT_EQ(why, "no key exchange within 1 s");
    close(fds[1]);
    ssh_bind_free(bind);
}

}  // namespace
}  // namespace pexhost::ssh
