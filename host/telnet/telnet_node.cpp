#include "telnet_node.h"

#include <cstdio>
#include <string>

#include <unistd.h>

#include "telnet_line.h"

namespace pexhost {

int run_node(int socket_fd, int node, const NodeSettings& settings, SessionRunner run) {
    TelnetLine line(socket_fd, {.stall_ms = settings.stall_ms, .idle_s = settings.idle_s});
    line.open();

    SessionOptions options = settings.session;
    options.connection_speed = settings.speed_bps;
    options.local_console = false;
    options.idle_timeout_s = 0;  // the line hangs up an idle caller, and tells the caller why
    switch (settings.ansi) {
    case AnsiMode::probe: options.ansi = line.probe_ansi(settings.probe_ms); break;
    case AnsiMode::yes: options.ansi = true; break;
    case AnsiMode::no: options.ansi = false; break;
    }
    // One transcript per node, so callers' bytes never interleave in a file.
    if (!options.transcript_path.empty()) options.transcript_path += "." + std::to_string(node);

    const int code = line.connected() ? run(options, line) : 0;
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
