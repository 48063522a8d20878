// What every caller line on a socket (telnet, SSH) and the log-on probes
// watch: their deadlines, the caller's hang-up, a dead link, and what a
// caller is told when a time limit hangs the line up.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include <poll.h>

#include "host_clock.h"

namespace pexhost {

// poll() events that mean the caller has gone.
inline constexpr short kHangupEvents = POLLHUP | POLLERR | POLLRDHUP;

// Looks at a socket for the caller's hang-up without reading it, at most
// every interval, so a PEX that polls connected() in a loop costs no system
// call each time.
class HangupWatch {
public:
    static constexpr std::chrono::milliseconds kInterval{20};

    explicit HangupWatch(const HostClock& clock) : clock_(clock) {}

    // True when a look now shows the hang-up.
    bool hung_up(int fd) const {
        const auto now = clock_.now();
        if (now - last_look_ < kInterval) return false;
        last_look_ = now;
        pollfd p{fd, POLLRDHUP, 0};
        return poll(&p, 1, 0) > 0 && (p.revents & kHangupEvents);
    }

private:
    const HostClock& clock_;
    mutable HostClock::time_point last_look_{};
};

// A link gone silently (no reset, no FIN) ends the call this long after
// the caller's side last answered.
inline constexpr int kDefaultDeadLinkSeconds = 40;

// Keepalive probes an idle link from a third of dead_link_s on, and the user
// timeout ends a connection whose data goes unacknowledged that long (man 7
// tcp); either way the socket then reports an error, which ends the call as
// a hang-up does. 0 leaves the socket as it is.
void watch_for_dead_link(int socket_fd, int dead_link_s);

// Output a line has queued past this is sent at once, so a PEX that never
// waits cannot grow the queue without end.
inline constexpr size_t kFlushThresholdBytes = 64 * 1024;

// What an idle caller is told before the line is hung up.
std::string idle_notice(int idle_s);
// What a caller is told whose call time is used up.
std::string time_up_notice(int call_s);

}  // namespace pexhost
