// A node's log-on once its line is up (telnet offers made, SSH shell
// started), the same for every transport: the ANSI and character-set
// probes, the screen-size notice, the call's options and the call itself.
#pragma once

#include <string>

#include "caller_line.h"
#include "host_clock.h"
#include "nodes/node_line.h"
#include "nodes/node_settings.h"

namespace pexhost {

// The screens are drawn for this; a smaller terminal is told once.
inline constexpr int kBoardColumns = 80;
inline constexpr int kBoardRows = 25;
// How long the notice stays before the first screen covers it.
inline constexpr int kSmallScreenNoticeMs = 1500;

// What a caller with a terminal smaller than the board is told; "" when the
// terminal is big enough or its size is unknown.
std::string small_screen_notice(const CallerTerminal& terminal);

// One line "pexhost: node N ..." on the sysop's log (stderr).
void log_node(int node, const char* format, ...) __attribute__((format(printf, 2, 3)));

// After a call: the sysop's log line of the limit that hung it up, if one did.
void log_limit_hang_up(int node, const NodeLine& line);

// The caller's IP address, or "" when the socket has none (a socket pair).
std::string caller_address(int socket_fd);

// Logs the caller on over line and runs the call; returns the node's exit
// code. A transcript is appended to FILE.NODE, each call after a line
// naming node, time and caller. The probes and the notice wait on clock.
int run_logged_on_call(CallerLine& line, int node, const std::string& caller_address, const NodeSettings& settings,
                       SessionRunner run, HostClock& clock);

}  // namespace pexhost
