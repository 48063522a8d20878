#include "telnet/telnet_line.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pexhost {

TelnetLine::TelnetLine(int socket_fd, Limits limits, HostClock& clock) : NodeLine(socket_fd, limits, clock) {
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    // A redraw is one small write and the caller waits for it: no Nagle delay.
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(fd_, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &kUnsentLimitBytes, sizeof kUnsentLimitBytes);
    out_.reserve(4096);
}

TelnetLine::~TelnetLine() {
    hang_up();
    close(fd_);
}

void TelnetLine::open() {
    parser_.open();
    send_all(parser_.replies());
    parser_.take_replies();
}

bool TelnetLine::receive(HostClock::time_point deadline) {
    if (!connected_) return false;
    for (;;) {
        pollfd p{fd_, POLLIN | POLLRDHUP, 0};
        const int ready = clock_.poll_until(&p, 1, deadline);
        if (ready < 0 && errno != EINTR) {
            lose();
            return false;
        }
        if (ready > 0) {
            uint8_t raw[telnet::Parser::kMaxFeedBytes];
            const ssize_t n = recv(fd_, raw, sizeof raw, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                lose();
                return false;
            }
            if (n > 0) {
                const size_t got = parser_.feed({raw, static_cast<size_t>(n)}, input().room(static_cast<size_t>(n)));
                input().keep(got);
                if (!parser_.replies().empty()) {
                    send_all(parser_.replies());
                    parser_.take_replies();
                }
                if (got > 0) return true;
            } else if ((p.revents & kHangupEvents) && !(p.revents & POLLIN)) {
                lose();
                return false;
            }
        }
        if (clock_.ms_until(deadline) == 0) return true;
    }
}

void TelnetLine::write(std::span<const uint8_t> bytes) {
    if (!connected_) return;
    telnet::escape_output(bytes, out_);
    if (out_.size() >= kFlushThresholdBytes) flush();
}

void TelnetLine::flush() {
    if (out_.empty()) return;
    // lose() may clear out_ while send_all() still holds a span over it. That works because the
    // loop tests connected_ before it touches the span again.
    send_all(out_);
    out_.clear();
}

// What waits in the socket for the caller: on TCP the bytes not yet sent
// (in flight ones excluded), elsewhere the bytes the other end has not read.
int TelnetLine::unsent_bytes() const {
    int bytes = 0;
    if (ioctl(fd_, SIOCOUTQNSD, &bytes) == 0 || ioctl(fd_, SIOCOUTQ, &bytes) == 0) return bytes;
    return 0;
}

void TelnetLine::send_all(std::span<const uint8_t> bytes) {
    size_t sent = 0;
    // The stall outlives a single call, so it is ended here if the caller caught up between two
    // flushes. With a 30000 ms limit, a stall begun at 0 s and still unsent at 30 s loses the
    // call, even if some bytes went out at 20 s.
    if (stalled_ && unsent_bytes() == 0) stalled_ = false;
    while (connected_ && sent < bytes.size()) {
        const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            lose();
            break;
        }
        // The caller's window is full: wait for room, or for the hang-up.
        // A caller taking a few bytes now and then does not restart the
        // time; only a socket with nothing left to send does.
        if (!stalled_) {
            stalled_ = true;
            stalled_since_ = clock_.now();
        }
        pollfd p{fd_, POLLOUT | POLLRDHUP, 0};
        const auto give_up = stalled_since_ + std::chrono::milliseconds(limits_.stall_ms);
        if (clock_.ms_until(give_up) == 0 || clock_.poll_until(&p, 1, give_up) <= 0 || (p.revents & kHangupEvents)) {
            lose();
        }
    }
    if (connected_ && unsent_bytes() == 0) stalled_ = false;
}

CallerTerminal TelnetLine::terminal() const {
    return {.type = "", .columns = parser_.window_columns(), .rows = parser_.window_rows()};
}

void TelnetLine::lose() {
    // Nothing more can be delivered, so the queue is dropped and a later flush() returns at once.
    connected_ = false;
    out_.clear();
}

void TelnetLine::hang_up() {
    // Must come before connected_ is cleared, because send_all() sends only while it is set. A
    // second call finds out_ empty or the line down, so the destructor can repeat it.
    flush();
    connected_ = false;
    shutdown(fd_, SHUT_RDWR);
}

}  // namespace pexhost
