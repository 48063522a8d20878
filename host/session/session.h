// One call from log-on to log-off: the host menus, the keyboard buffer, the
// PEX runs, over one CallerLine. The local console and every telnet node
// run exactly this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "caller_line.h"
#include "host_clock.h"

namespace pexhost {

struct SessionOptions {
    std::string home;               // the BBS home folder
    uint32_t connection_speed = 0;  // host_connection_speed: 0 = local console
    bool ansi = true;               // bit 1 of host_user_flags
    bool seeded = false;            // host_rand reproducible from seed
    uint32_t seed = 0;
    std::string transcript_path;        // every byte sent to the caller, raw; "" = none
    std::string transcript_header;      // "": the transcript is written anew; else appended to, after this line
    int message_fd = 2;                 // where the sysop's messages go, one line each: standard error
    int poll_ms = 1;                    // longest wait of an empty host_read_key
    bool utf8_output = false;           // CP437 bytes shown as UTF-8 (a UTF-8 terminal)
    bool local_console = false;         // keys without a character decoded for the kind-6 handler
    int idle_timeout_s = 0;             // 0 = never hang up an idle caller
    std::vector<std::string> pex_dirs;  // where PEX files are looked for after HOME/pex
    std::string start_menu = "main";    // the menu a call begins in
    int node = 0;                       // the telnet node's number; 0 = the local console
    std::string caller_address;         // the caller's IP address; "" = the local console
    std::string terminal_type;          // as the caller's program named it; "" = not told
    int screen_columns = 0;             // the caller's screen; 0 = not told
    int screen_rows = 0;
    std::string start_menu_text;  // its entries, when not read from its file (check --show)
    bool instant_delays = false;  // host_delay returns at once (check --show)
};

// The first reason why HOME cannot serve a call (not a folder, no start
// menu, a --pex-dir that is no folder, a transcript that cannot be
// written), or "" when it can.
std::string unusable_home(const SessionOptions& options);

// Runs the call until the caller logs off or the line ends. Returns the
// process exit code a user would expect (0 for a normal end or carrier loss).
// The call's waits, delays and key timings run on clock.
int run_session(const SessionOptions& options, CallerLine& line, HostClock& clock = real_clock());

}  // namespace pexhost
