// A clock for tests: time stands still until something waits, and a wait
// with nothing ready jumps straight to its deadline, or to the next thing
// the test has set to happen (a caller's bytes, a hang-up), which then
// happens at exactly its time. The descriptors are still looked at (poll()
// with no wait), so sockets behave as they do; only waiting costs nothing.
#pragma once

#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "host_clock.h"

namespace pexhost::testing {

class VirtualClock final : public HostClock {
public:
    // Not the epoch: "long ago" marks (a watch that never looked) stay long ago.
    static constexpr time_point start = time_point{} + std::chrono::hours(1);

    time_point now() const override { return now_; }
    duration elapsed() const { return now_ - start; }

    // Sets what happens at now() + after.
    void after(duration after, std::function<void()> happening) {
        happenings_.emplace(now_ + after, std::move(happening));
    }

    // Lets time pass as a wait that watches nothing does.
    void advance(duration by) { wait_until(now_ + by); }

    int poll_until(pollfd* fds, nfds_t count, time_point deadline) override {
        for (;;) {
            const int ready = count > 0 ? poll(fds, count, 0) : 0;
            if (ready != 0) return ready;
            if (!happenings_.empty() && happenings_.begin()->first <= deadline) {
                const auto next = happenings_.begin();
                now_ = std::max(now_, next->first);
                const std::function<void()> happening = std::move(next->second);
                happenings_.erase(next);
                happening();
                continue;
            }
            if (deadline == kNever) {
                ADD_FAILURE() << "a wait without end, and nothing more is set to happen";
                return -1;
            }
            now_ = std::max(now_, deadline);
            return 0;
        }
    }

private:
    time_point now_ = start;
    std::multimap<time_point, std::function<void()>> happenings_;
};

}  // namespace pexhost::testing
