// A line's two ends for tests: the server's socket (handed to the line
// under test, which owns it) and the caller's, which the test writes to and
// reads from; and what the session reads through a line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "caller_line.h"

namespace pexhost::testing {

struct SocketPair {
    int server = -1, caller = -1;
    SocketPair() {
        int fds[2];
        socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
        server = fds[0];
        caller = fds[1];
    }
    ~SocketPair() {
        if (caller >= 0) close(caller);
    }
    void send(std::string_view text) const { ::send(caller, text.data(), text.size(), MSG_NOSIGNAL); }
    // What has reached the caller within timeout_ms.
    std::string received(int timeout_ms = 50) const {
        std::string got;
        pollfd p{caller, POLLIN, 0};
        while (poll(&p, 1, timeout_ms) > 0) {
            char buffer[65536];
            const ssize_t n = recv(caller, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
            timeout_ms = 10;
        }
        return got;
    }
    void hang_up() {
        close(caller);
        caller = -1;
    }
};

// Everything the session reads through line until a read comes back empty.
inline std::string read_all(CallerLine& line, int timeout_ms) {
    std::string got;
    uint8_t buffer[16];
    for (;;) {
        const int n = line.read(buffer, timeout_ms);
        if (n <= 0) break;
        got.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
    }
    return got;
}

}  // namespace pexhost::testing
