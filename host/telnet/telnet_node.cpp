#include "telnet/telnet_node.h"

#include "nodes/logon.h"
#include "telnet/telnet_line.h"

namespace pexhost {

int run_node(int socket_fd, int node, const NodeSettings& settings, SessionRunner run, HostClock& clock) {
    TelnetLine line(socket_fd,
                    {.stall_ms = settings.stall_ms,
                     .idle_s = settings.idle_s,
                     .call_s = settings.call_s,
                     .dead_link_s = settings.dead_link_s},
                    clock);
    line.open();

    const int code = run_logged_on_call(line, node, caller_address(socket_fd), settings, run, clock);
    line.hang_up();
    if (line.hung_up_idle()) log_node(node, "caller idle for %d s: hung up", settings.idle_s);
    if (line.hung_up_time_up()) log_node(node, "call time of %d s used up: hung up", settings.call_s);
    return code;
}

}  // namespace pexhost
