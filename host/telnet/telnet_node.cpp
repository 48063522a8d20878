#include "telnet_node.h"

#include "logon/logon.h"
#include "telnet_line.h"

namespace pexhost {

int run_node(int socket_fd, int node, const NodeSettings& settings, SessionRunner run) {
    TelnetLine line(socket_fd, {.stall_ms = settings.stall_ms, .idle_s = settings.idle_s});
    line.open();

    const int code = run_logged_on_call(line, node, settings, run);
    line.hang_up();
    if (line.hung_up_idle()) log_node(node, "caller idle for %d s: hung up", settings.idle_s);
    return code;
}

}  // namespace pexhost
