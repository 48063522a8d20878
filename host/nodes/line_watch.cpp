/*
 * Sets the socket options that make the kernel notice a dead link, and words the notices for
 * callers whose time has run out.
 */
#include "nodes/line_watch.h"

#include <algorithm>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace pexhost {

void watch_for_dead_link(int socket_fd, int dead_link_s) {
    if (dead_link_s <= 0) return;
    const int one = 1;
    // With 40 seconds, probing starts after 40 / 3 = 13 idle seconds and repeats every 40 / 8 = 5.
    // The floor of 1 matters for small limits, as the kernel refuses 0.
    const int idle_s = std::max(1, dead_link_s / 3);
    const int interval_s = std::max(1, dead_link_s / 8);
    const int probes = 8;
    const unsigned timeout_ms = static_cast<unsigned>(dead_link_s) * 1000u;
    setsockopt(socket_fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    setsockopt(socket_fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle_s, sizeof idle_s);
    setsockopt(socket_fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval_s, sizeof interval_s);
    setsockopt(socket_fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    setsockopt(socket_fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &timeout_ms, sizeof timeout_ms);
}

namespace {
std::string time_span(int seconds) {
    const int minutes = seconds / 60;
    // Minutes are used only when they come out whole: 300 gives "5 minutes", 90 stays "90
    // seconds".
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

}  // namespace pexhost
