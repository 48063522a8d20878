/*
 * Implements the real clock on steady_clock and poll(), and the shared conversion of a deadline to
 * milliseconds.
 */
#include "host_clock.h"

#include <algorithm>
#include <climits>

namespace pexhost {

namespace {

class RealClock final : public HostClock {
public:
    time_point now() const override { return std::chrono::steady_clock::now(); }

    int poll_until(pollfd* fds, nfds_t count, time_point deadline) override {
        // poll() takes -1 as no time limit, while ms_until's INT_MAX would end after about 25
        // days.
        return poll(fds, count, deadline == kNever ? -1 : ms_until(deadline));
    }
};

}  // namespace

int HostClock::ms_until(time_point deadline) const {
    if (deadline == kNever) return INT_MAX;
    // With 0.2 ms left this gives 1, not a zero timeout that would make a waiting loop spin.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now()).count();
    return left > 0 ? static_cast<int>(std::min<long long>(left, INT_MAX)) : 0;
}

HostClock& real_clock() {
    static RealClock clock;
    return clock;
}

}  // namespace pexhost
