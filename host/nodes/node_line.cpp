#include "nodes/node_line.h"

#include <chrono>

namespace pexhost {

NodeLine::NodeLine(int socket_fd, Limits limits, HostClock& clock)
    : fd_(socket_fd), limits_(limits), clock_(clock), hangup_(clock), last_key_(clock.now()), call_start_(clock.now()) {
    watch_for_dead_link(fd_, limits_.dead_link_s);
}

int NodeLine::read(std::span<uint8_t> buffer, int timeout_ms) {
    if (call_time_up()) return -1;
    if (input_.empty()) {
        if (idle_expired() || !receive(clock_.now() + std::chrono::milliseconds(timeout_ms))) return -1;
        if (!input_.empty()) last_key_ = clock_.now();
    }
    return static_cast<int>(input_.take(buffer));
}

bool NodeLine::connected() const {
    if (!connected_) return false;
    // A PEX or door that only asks connected() must not outlast the call
    // time; the line itself is never const.
    if (const_cast<NodeLine*>(this)->call_time_up()) return false;
    if (hangup_.hung_up(fd_)) connected_ = false;
    return connected_;
}

bool NodeLine::idle_expired() { return hang_up_after(limits_.idle_s, last_key_, hung_up_idle_, idle_notice); }

bool NodeLine::call_time_up() { return hang_up_after(limits_.call_s, call_start_, hung_up_time_up_, time_up_notice); }

bool NodeLine::hang_up_after(int limit_s, HostClock::time_point since, bool& reason, std::string (*notice)(int)) {
    if (limit_s <= 0 || !connected_ || !limits_running() || clock_.now() - since < std::chrono::seconds(limit_s)) {
        return false;
    }
    reason = true;
    const std::string text = notice(limit_s);
    write({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    hang_up();
    return true;
}

}  // namespace pexhost
