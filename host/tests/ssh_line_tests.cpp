// The SSH line's log-on on a socket pair: a caller that connects and
// never speaks is let go at the log-on limit, and the log says so.
#include <gtest/gtest.h>

#include <string>

#include <libssh/libssh.h>
#include <libssh/server.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ssh/ssh_line.h"

namespace pexhost::ssh {
namespace {

TEST(SshLine, ALogOnThatNeverStartsEndsAtItsLimitAndSaysSo) {
    ASSERT_EQ(ssh_init(), SSH_OK);
    ssh_key key = nullptr;
    ASSERT_EQ(ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key), SSH_OK);
    ssh_bind bind = ssh_bind_new();
    ASSERT_EQ(ssh_bind_options_set(bind, SSH_BIND_OPTIONS_IMPORT_KEY, key), SSH_OK);  // the bind frees it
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
