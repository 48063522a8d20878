/*
 * Runs one call on a connected socket: opens the line, fits a copy of the node's session options
 * to this caller, hands both to the runner and returns its result.
 */
#include "telnet_node.h"

#include <string>

#include "telnet_line.h"

namespace pexhost {

int run_node(int socket_fd, int node, const NodeSettings& settings, SessionRunner run) {
    TelnetLine line(socket_fd, settings.stall_ms);
    line.open();

    SessionOptions options = settings.session;
    options.connection_speed = settings.speed_bps;
    options.local_console = false;
    switch (settings.ansi) {
    case AnsiMode::probe: options.ansi = line.probe_ansi(settings.probe_ms); break;
    case AnsiMode::yes: options.ansi = true; break;
    case AnsiMode::no: options.ansi = false; break;
    }
    // One transcript per node, so callers' bytes never interleave in a file.
    if (!options.transcript_path.empty()) options.transcript_path += "." + std::to_string(node);

    // Checked after the probe, so a caller who left during its wait gets no session and the result
    // is 0.
    const int code = line.connected() ? run(options, line) : 0;
    line.hang_up();
    return code;
}

}  // namespace pexhost
