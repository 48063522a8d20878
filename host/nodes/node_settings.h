// What every node is given, whatever line its caller came in on (telnet,
// SSH): the settings the sysop chose for all nodes, the call it runs once
// the caller is logged on, and the form of a line's node runner.
#pragma once

#include <cstdint>

#include "host_clock.h"
#include "nodes/node_line.h"
#include "session/session.h"

namespace pexhost {

// How a node learns whether the caller's terminal takes ANSI.
enum class AnsiMode : uint8_t {
    probe,  // ask the terminal for its cursor position at log-on
    yes,    // every caller takes ANSI
    no,     // no caller does
};

// How a node learns whether the caller's terminal takes CP437 or UTF-8.
enum class CharsetMode : uint8_t {
    automatic,  // ask the terminal at log-on (after the ANSI probe)
    cp437,      // every caller's terminal takes CP437 bytes
    utf8,       // every caller's terminal takes UTF-8
};

inline constexpr uint32_t kDefaultNodeSpeedBps = 38400;
inline constexpr int kDefaultIdleMinutes = 10;
// How long a terminal gets to answer a log-on probe; terminal programs
// answer at once, so this is the line's round trip with a wide margin.
inline constexpr int kDefaultProbeMs = 1500;

struct NodeSettings {
    SessionOptions session;                     // the template every node's call starts from
    uint32_t speed_bps = kDefaultNodeSpeedBps;  // host_connection_speed of a remote call
    AnsiMode ansi = AnsiMode::probe;
    CharsetMode charset = CharsetMode::automatic;
    int probe_ms = kDefaultProbeMs;             // how long the terminal has to answer each probe
    int stall_ms = NodeLine::kDefaultStallMs;   // how long a caller may refuse our output
    int idle_s = kDefaultIdleMinutes * 60;      // hang up a caller silent this long; 0 = never
    int call_s = 0;                             // a call's time limit; 0 = none
    int dead_link_s = kDefaultDeadLinkSeconds;  // a link gone silently ends the call after this
};

// The limits of every node's line, from the sysop's settings.
inline NodeLine::Limits line_limits(const NodeSettings& settings) {
    return {.stall_ms = settings.stall_ms,
            .idle_s = settings.idle_s,
            .call_s = settings.call_s,
            .dead_link_s = settings.dead_link_s};
}

// What a node runs once the caller is logged on: run_session, or a fake in tests.
using SessionRunner = int (*)(const SessionOptions&, CallerLine&, HostClock&);

// Runs one node on an accepted socket (which it owns) and returns the
// node's exit code: telnet's run_node, SSH's run_ssh_node. node is the
// node's number, from 1.
using NodeRunner = int (*)(int socket_fd, int node, const NodeSettings& settings, SessionRunner run, HostClock& clock);

}  // namespace pexhost
