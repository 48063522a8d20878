#include "telnet_line.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "telnet_probe.h"

namespace pexhost {

namespace {

using Clock = std::chrono::steady_clock;

int ms_until(Clock::time_point deadline) {
    // Rounded up: a wait that wakes a little early is not yet over.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

constexpr short hangup_events = POLLHUP | POLLERR | POLLRDHUP;

}  // namespace

TelnetLine::TelnetLine(int socket_fd, Limits limits)
    : fd_(socket_fd), limits_(limits), last_key_(Clock::now()), call_start_(Clock::now()) {
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    // A redraw is one small write and the caller waits for it: no Nagle delay.
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(fd_, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &unsent_limit_bytes, sizeof unsent_limit_bytes);
    keep_watch_on_link();
    out_.reserve(4096);
}

// Keepalive probes an idle line from a third of the dead-link time on; the
// user timeout ends the connection once nothing has been acknowledged for
// the whole time, probes included (man 7 tcp). Either way the socket then
// reports an error, which ends the call as a hang-up does.
void TelnetLine::keep_watch_on_link() {
    if (limits_.dead_link_s <= 0) return;
    const int one = 1;
    const int idle_s = std::max(1, limits_.dead_link_s / 3);
    const int interval_s = std::max(1, limits_.dead_link_s / 8);
    const int probes = 8;
    const unsigned timeout_ms = static_cast<unsigned>(limits_.dead_link_s) * 1000u;
    setsockopt(fd_, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    setsockopt(fd_, IPPROTO_TCP, TCP_KEEPIDLE, &idle_s, sizeof idle_s);
    setsockopt(fd_, IPPROTO_TCP, TCP_KEEPINTVL, &interval_s, sizeof interval_s);
    setsockopt(fd_, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    setsockopt(fd_, IPPROTO_TCP, TCP_USER_TIMEOUT, &timeout_ms, sizeof timeout_ms);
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

bool TelnetLine::probe_ansi(int wait_ms) {
    const auto* request = reinterpret_cast<const uint8_t*>(telnet::cursor_position_request);
    write({request, sizeof telnet::cursor_position_request - 1});
    flush();

    // The caller's bytes so far are scanned for the answer and put back.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pending_at_));
    pending_at_ = 0;
    telnet::CursorReportScanner scanner;
    std::vector<uint8_t> kept;
    size_t scanned = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
    auto scan_new = [&] {
        const size_t n = pending_.size() - scanned;
        std::vector<uint8_t> out(n + telnet::CursorReportScanner::hold_capacity);
        const size_t got = scanner.feed({pending_.data() + scanned, n}, out);
        kept.insert(kept.end(), out.begin(), out.begin() + got);
        scanned = pending_.size();
    };
    scan_new();
    while (!scanner.answered() && connected_) {
        const int left = ms_until(deadline);
        if (left == 0 || !receive(left)) break;
        scan_new();
    }
    std::vector<uint8_t> rest(telnet::CursorReportScanner::hold_capacity);
    kept.insert(kept.end(), rest.begin(), rest.begin() + scanner.release(rest));
    pending_ = std::move(kept);
    pending_at_ = 0;
    if (!scanner.answered()) {
        late_report_watch_ = true;
        late_report_until_ = Clock::now() + late_report_window;
    }
    return scanner.answered();
}

void TelnetLine::drop_late_report(size_t from) {
    if (Clock::now() >= late_report_until_) {
        late_report_watch_ = false;
        release_late_hold(true);
        return;
    }
    const bool was_holding = late_scanner_.holding();
    const size_t n = pending_.size() - from;
    std::vector<uint8_t> out(n + telnet::CursorReportScanner::hold_capacity);
    const size_t got = late_scanner_.feed({pending_.data() + from, n}, out);
    pending_.resize(from);
    pending_.insert(pending_.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got));
    if (late_scanner_.answered()) late_report_watch_ = false;
    if (late_scanner_.holding() && !was_holding) late_held_since_ = Clock::now();
}

bool TelnetLine::release_late_hold(bool now) {
    if (!late_scanner_.holding()) return false;
    if (!now && late_report_watch_ && Clock::now() - late_held_since_ < late_report_hold) return false;
    uint8_t held[telnet::CursorReportScanner::hold_capacity];
    const size_t n = late_scanner_.release(held);
    if (pending_at_ == pending_.size()) {
        pending_.clear();
        pending_at_ = 0;
    }
    pending_.insert(pending_.end(), held, held + n);
    return n > 0;
}

bool TelnetLine::receive(int timeout_ms) {
    if (!connected_) return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (release_late_hold(false)) return true;
        int wait_ms = ms_until(deadline);
        if (late_scanner_.holding()) wait_ms = std::min(wait_ms, ms_until(late_held_since_ + late_report_hold));
        pollfd p{fd_, POLLIN | POLLRDHUP, 0};
        const int ready = poll(&p, 1, wait_ms);
        if (ready < 0 && errno != EINTR) {
            lose();
            return false;
        }
        if (ready > 0) {
            uint8_t raw[telnet::Parser::max_feed_bytes];
            const ssize_t n = recv(fd_, raw, sizeof raw, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                lose();
                return false;
            }
            if (n > 0) {
                // Read bytes are dropped from the front before the queue grows.
                if (pending_at_ == pending_.size()) {
                    pending_.clear();
                    pending_at_ = 0;
                }
                const size_t old = pending_.size();
                pending_.resize(old + static_cast<size_t>(n));
                const size_t got = parser_.feed({raw, static_cast<size_t>(n)},
                                                {pending_.data() + old, static_cast<size_t>(n)});
                pending_.resize(old + got);
                if (late_report_watch_ && got > 0) drop_late_report(old);
                if (!parser_.replies().empty()) {
                    send_all(parser_.replies());
                    parser_.take_replies();
                }
                if (pending_.size() > old) return true;
            } else if ((p.revents & hangup_events) && !(p.revents & POLLIN)) {
                lose();
                return false;
            }
        }
        if (ms_until(deadline) == 0) return true;
    }
}

int TelnetLine::read(std::span<uint8_t> buffer, int timeout_ms) {
    if (call_time_up()) return -1;
    if (pending_at_ == pending_.size()) {
        if (idle_expired() || !receive(timeout_ms)) return -1;
        if (pending_at_ != pending_.size()) last_key_ = Clock::now();
    }
    const size_t n = std::min(buffer.size(), pending_.size() - pending_at_);
    if (n > 0) std::memcpy(buffer.data(), pending_.data() + pending_at_, n);
    pending_at_ += n;
    return static_cast<int>(n);
}

void TelnetLine::write(std::span<const uint8_t> bytes) {
    if (!connected_) return;
    telnet::escape_output(bytes, out_);
    if (out_.size() >= flush_threshold_bytes) flush();
}

void TelnetLine::flush() {
    if (out_.empty()) return;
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
            stalled_since_ = Clock::now();
        }
        pollfd p{fd_, POLLOUT | POLLRDHUP, 0};
        const int left = ms_until(stalled_since_ + std::chrono::milliseconds(limits_.stall_ms));
        if (left == 0 || poll(&p, 1, left) <= 0 || (p.revents & hangup_events)) lose();
    }
    if (connected_ && unsent_bytes() == 0) stalled_ = false;
}

bool TelnetLine::connected() const {
    if (!connected_) return false;
    // A PEX or door that only asks connected() must not outlast the call
    // time; the line itself is never const.
    if (const_cast<TelnetLine*>(this)->call_time_up()) return false;
    const auto now = Clock::now();
    if (now - last_check_ < hangup_check_interval) return true;
    last_check_ = now;
    pollfd p{fd_, POLLRDHUP, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & hangup_events)) connected_ = false;
    return connected_;
}

bool TelnetLine::idle_expired() {
    return hang_up_after(limits_.idle_s, last_key_, hung_up_idle_, idle_notice);
}

bool TelnetLine::call_time_up() {
    return hang_up_after(limits_.call_s, call_start_, hung_up_time_up_, time_up_notice);
}

bool TelnetLine::hang_up_after(int limit_s, std::chrono::steady_clock::time_point since, bool& reason,
                               std::string (*notice)(int)) {
    if (limit_s <= 0 || !connected_ || Clock::now() - since < std::chrono::seconds(limit_s)) return false;
    reason = true;
    tell_and_hang_up(notice(limit_s));
    return true;
}

void TelnetLine::tell_and_hang_up(const std::string& notice) {
    write({reinterpret_cast<const uint8_t*>(notice.data()), notice.size()});
    hang_up();
}

namespace {
std::string time_span(int seconds) {
    const int minutes = seconds / 60;
    return minutes > 0 && seconds % 60 == 0 ? std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes")
                                            : std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}
}  // namespace

std::string idle_notice(int idle_s) {
    return "\r\n\r\nNo key for " + time_span(idle_s) + ": hanging up. Call again soon!\r\n";
}

std::string time_up_notice(int call_s) {
    return "\r\n\r\nTime is up: a call lasts at most " + time_span(call_s) + ". Call again soon!\r\n";
}

void TelnetLine::lose() {
    connected_ = false;
    out_.clear();
}

void TelnetLine::hang_up() {
    flush();
    connected_ = false;
    shutdown(fd_, SHUT_RDWR);
}

}  // namespace pexhost
