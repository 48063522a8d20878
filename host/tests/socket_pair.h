// A line's two ends for tests: the server's socket (handed to the line
// under test, which owns it) and the caller's, which the test writes to and
// reads from; and what the session reads through a line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <arpa/inet.h>
#include <netinet/in.h>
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
    // A TCP connection on loopback instead, the caller's receive buffer
    // kept small.
    static SocketPair tcp() {
        SocketPair pair;
        close(pair.server);
        close(pair.caller);
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        bind(listener, reinterpret_cast<sockaddr*>(&address), size);
        listen(listener, 1);
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
        pair.caller = socket(AF_INET, SOCK_STREAM, 0);
        const int small = 4096;
        setsockopt(pair.caller, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        connect(pair.caller, reinterpret_cast<sockaddr*>(&address), size);
        pair.server = accept(listener, nullptr, nullptr);
        close(listener);
        return pair;
    }
    SocketPair(SocketPair&& other) noexcept : server(other.server), caller(other.caller) { other.caller = -1; }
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
