// The host's time, handed to everything on the host side that waits or
// times out (the telnet and SSH lines, their watches, the log-on probes,
// the listener, the session): the real clock in the programs, a virtual one
// in tests, so that an idle caller, a stalled one or a slow terminal is a
// case of exact times that takes no time to run.
#pragma once

#include <chrono>

#include <poll.h>

namespace pexhost {

class HostClock {
public:
    using duration = std::chrono::steady_clock::duration;
    using time_point = std::chrono::steady_clock::time_point;
    // A deadline that never comes: wait until a descriptor is ready.
    static constexpr time_point kNever = time_point::max();

    virtual ~HostClock() = default;

    virtual time_point now() const = 0;

    // Waits until one of fds is ready (as poll() does) or deadline has come.
    // Returns poll()'s result: how many are ready, 0 at the deadline, -1 on
    // an error (errno set).
    virtual int poll_until(pollfd* fds, nfds_t count, time_point deadline) = 0;

    // Lets the time pass until deadline, watching nothing.
    void wait_until(time_point deadline) { poll_until(nullptr, 0, deadline); }

    // Milliseconds left until deadline, rounded up (a wait that wakes a
    // little early is not yet over); 0 once it has passed.
    int ms_until(time_point deadline) const;
};

// The system's monotonic clock; its waits are poll()'s.
HostClock& real_clock();

}  // namespace pexhost
