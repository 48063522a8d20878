// The web side of the listener: one node per WebSocket caller, the same
// nodes as telnet and SSH callers get (forked by the listener, one cap for
// all), and the busy line for one turned away.
#pragma once

#include <string_view>

#include "nodes/node_settings.h"

namespace pexhost::web {

// Runs one web caller on a connected socket (which it owns) whose upgrade
// request is still unread: the upgrade, then the call, in UTF-8. Returns
// the node's exit code.
int run_web_node(int socket_fd, int node, const NodeSettings& settings, SessionRunner run, HostClock& clock);

// Tells a web caller it is turned away: the upgrade, the message as the
// line's only bytes, and a normal close. Bounded: gives up
// after kBusyLimitS.
inline constexpr int kBusyLimitS = 10;
void turn_away_caller(int socket_fd, std::string_view message);

}  // namespace pexhost::web
