/*
 * Carries one caller from opening offers through log-on and session to hang-up.
 */
#include "telnet/telnet_node.h"

#include "nodes/logon.h"
#include "telnet/telnet_line.h"

namespace pexhost {

int run_node(int socket_fd, int node, const NodeSettings& settings, SessionRunner run, HostClock& clock) {
    TelnetLine line(socket_fd, line_limits(settings), clock);
    line.open();

    const int code = run_logged_on_call(line, node, caller_address(socket_fd), settings, run, clock);
    // Sends what is still queued before the shutdown, so the destructor's own hang_up() finds
    // nothing left.
    line.hang_up();
    log_limit_hang_up(node, line);
    return code;
}

}  // namespace pexhost
