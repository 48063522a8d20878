// One node: a forked process that serves one telnet caller from log-on to
// log-off. The PEX's state is per process, as on a multi-node BBS, and a
// node that crashes takes nothing else with it.
#pragma once

#include "nodes/node_settings.h"

namespace pexhost {

// Runs the call on a connected socket (which it owns) and returns the node's
// exit code. node is the node's number, from 1. A transcript is appended
// to FILE.NODE, each call after a line naming node, time and caller. The
// line, the log-on and the call run on clock.
int run_node(int socket_fd, int node, const NodeSettings& settings, SessionRunner run, HostClock& clock);

}  // namespace pexhost
