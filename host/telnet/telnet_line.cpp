#include "telnet_line.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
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
    : fd_(socket_fd), limits_(limits), last_key_(Clock::now()) {
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    // A redraw is one small write and the caller waits for it: no Nagle delay.
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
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
        return;
    }
    // Only a report within one read is caught: holding bytes across reads
    // would hold back an Escape key the caller pressed.
    telnet::CursorReportScanner scanner;
    const size_t n = pending_.size() - from;
    std::vector<uint8_t> out(n + telnet::CursorReportScanner::hold_capacity);
    size_t got = scanner.feed({pending_.data() + from, n}, out);
    got += scanner.release({out.data() + got, out.size() - got});
    if (!scanner.answered()) return;
    late_report_watch_ = false;
    pending_.resize(from);
    pending_.insert(pending_.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got));
}

bool TelnetLine::receive(int timeout_ms) {
    if (!connected_) return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        pollfd p{fd_, POLLIN | POLLRDHUP, 0};
        const int ready = poll(&p, 1, ms_until(deadline));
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

void TelnetLine::send_all(std::span<const uint8_t> bytes) {
    size_t sent = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limits_.stall_ms);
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
        pollfd p{fd_, POLLOUT | POLLRDHUP, 0};
        const int left = ms_until(deadline);
        if (left == 0 || poll(&p, 1, left) < 0 || (p.revents & hangup_events)) {
            lose();
        }
    }
}

bool TelnetLine::connected() const {
    if (!connected_) return false;
    const auto now = Clock::now();
    if (now - last_check_ < hangup_check_interval) return true;
    last_check_ = now;
    pollfd p{fd_, POLLRDHUP, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & hangup_events)) connected_ = false;
    return connected_;
}

bool TelnetLine::idle_expired() {
    if (limits_.idle_s <= 0 || !connected_ || Clock::now() - last_key_ < std::chrono::seconds(limits_.idle_s)) {
        return false;
    }
    const std::string notice = idle_notice(limits_.idle_s);
    write({reinterpret_cast<const uint8_t*>(notice.data()), notice.size()});
    hung_up_idle_ = true;
    hang_up();
    return true;
}

std::string idle_notice(int idle_s) {
    const int minutes = idle_s / 60;
    const std::string span = minutes > 0 && idle_s % 60 == 0
                                 ? std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes")
                                 : std::to_string(idle_s) + (idle_s == 1 ? " second" : " seconds");
    return "\r\n\r\nNo key for " + span + ": hanging up. Call again soon!\r\n";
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
