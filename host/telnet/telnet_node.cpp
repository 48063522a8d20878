#include "telnet_node.h"

#include <cstdio>
#include <string>

#include <unistd.h>

#include "logon/logon.h"
#include "telnet_line.h"

namespace pexhost {

int run_node(int socket_fd, int node, const NodeSettings& settings, SessionRunner run) {
    TelnetLine line(socket_fd, {.stall_ms = settings.stall_ms, .idle_s = settings.idle_s});
    line.open();

    const int code = run_logged_on_call(line, node, settings, run);
    line.hang_up();
    if (line.hung_up_idle()) {
        char text[96];
        const int n = snprintf(text, sizeof text, "pexhost: node %d caller idle for %d s: hung up\n", node,
                               settings.idle_s);
        [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, text, static_cast<size_t>(n));
    }
    return code;
}

}  // namespace pexhost
