// What every caller line on a socket (telnet, SSH) and the log-on probes
// watch: their deadlines, the caller's hang-up, and the caller's silence.
#pragma once

#include <chrono>

#include <poll.h>

namespace pexhost {

using LineClock = std::chrono::steady_clock;

// Milliseconds left until deadline, rounded up (a wait that wakes a little
// early is not yet over); 0 once it has passed.
inline int ms_until(LineClock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - LineClock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// poll() events that mean the caller has gone.
inline constexpr short hangup_events = POLLHUP | POLLERR | POLLRDHUP;

// Looks at a socket for the caller's hang-up without reading it, at most
// every interval, so a PEX that polls connected() in a loop costs no system
// call each time.
class HangupWatch {
public:
    static constexpr std::chrono::milliseconds interval{20};

    // True when a look now shows the hang-up.
    bool hung_up(int fd) const {
        const auto now = LineClock::now();
        if (now - last_look_ < interval) return false;
        last_look_ = now;
        pollfd p{fd, POLLRDHUP, 0};
        return poll(&p, 1, 0) > 0 && (p.revents & hangup_events);
    }

private:
    mutable LineClock::time_point last_look_{};
};

// The caller's silence: due once idle_s have passed without a key (0 = never).
class IdleWatch {
public:
    explicit IdleWatch(int idle_s) : idle_s_(idle_s), last_key_(LineClock::now()) {}
    void key_came() { last_key_ = LineClock::now(); }
    bool due() const { return idle_s_ > 0 && LineClock::now() - last_key_ >= std::chrono::seconds(idle_s_); }
    int seconds() const { return idle_s_; }

private:
    int idle_s_;
    LineClock::time_point last_key_;
};

}  // namespace pexhost
