// A caller over SSH for tests: OpenSSH's own client (`ssh -tt`) on a pty
// of the test's, with the test terminal (libvterm) on the pty's other end,
// and the client's messages on a pipe of their own. Hanging up is killing
// the client, as a caller's program that goes away does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "telnet_test_client.h"

namespace pexhost::testing {

// Copies a BBS home into a fresh folder (the SSH server makes its host key
// there), removed again with the object.
class ScratchHome {
public:
    explicit ScratchHome(const std::string& from);
    ~ScratchHome();
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;
    const std::string& path() const { return path_; }
    std::string key_path() const { return path_ + "/ssh/host_ed25519_key"; }
    // A known-hosts file naming the home's host key for 127.0.0.1:port.
    std::string known_hosts(uint16_t port) const;

private:
    std::string path_;
};

class SshTestCaller {
public:
    struct Options {
        TelnetTestClient::Options terminal;  // size, charset, answering
        std::string user = "caller";
        std::string password;  // given through SSH_ASKPASS when not ""
        std::string term = "xterm";
        std::vector<std::string> ssh_options;                          // more of ssh's own, before the destination
        std::vector<std::string> command;                              // after the destination ("" = the shell)
        bool pty = true;                                               // -tt; false: -T
        std::vector<std::pair<std::string, std::string>> environment;  // more of the client's
    };

    SshTestCaller(uint16_t port, const std::string& known_hosts, Options options);
    ~SshTestCaller();
    SshTestCaller(const SshTestCaller&) = delete;
    SshTestCaller& operator=(const SshTestCaller&) = delete;

    TelnetTestClient& screen() { return *screen_; }
    void send(std::string_view bytes) { screen_->send(bytes); }

    // The client's own messages (stderr), read so far / until text shows.
    const std::string& messages();
    bool wait_messages(std::string_view text, int timeout_ms);

    // The caller's program goes away at once (SIGKILL): the hang-up.
    void hang_up();
    // Waits for the client to end; its exit code, or -1 (killed, or still running).
    int wait_exit(int timeout_ms);

private:
    void read_messages(int timeout_ms);

    pid_t pid_ = -1;
    int master_ = -1;
    int messages_fd_ = -1;
    std::string messages_;
    std::string askpass_dir_;
    std::unique_ptr<TelnetTestClient> screen_;
};

}  // namespace pexhost::testing
