#include "nodes/logon.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <unistd.h>

#include "nodes/line_watch.h"
#include "nodes/log_text.h"
#include "nodes/logon_line.h"
#include "sysop_log.h"

namespace pexhost {

namespace {

void log_terminal(int node, const SessionOptions& options) {
    char size[32] = "size unknown";
    if (options.screen_columns > 0 && options.screen_rows > 0) {
        snprintf(size, sizeof size, "%dx%d", options.screen_columns, options.screen_rows);
    }
    log_node(node, "terminal %s %s, %s, %s",
             options.terminal_type.empty() ? "(no type)" : logged_text(options.terminal_type).c_str(), size,
             options.ansi ? "ANSI" : "no ANSI", options.utf8_output ? "UTF-8" : "CP437");
}

// Shows the notice for a moment, still seeing a hang-up; the caller's keys
// wait on the line for the session.
void show_notice(CallerLine& line, const std::string& notice, HostClock& clock) {
    line.write({reinterpret_cast<const uint8_t*>(notice.data()), notice.size()});
    line.flush();
    const auto until = clock.now() + std::chrono::milliseconds(kSmallScreenNoticeMs);
    while (line.connected() && clock.now() < until) {
        clock.wait_until(std::min(until, clock.now() + HangupWatch::kInterval));
    }
}

std::string transcript_header(int node, const std::string& caller) {
    char when[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return "--- node " + std::to_string(node) + ", " + when + ", caller " + (caller.empty() ? "?" : caller) + " ---";
}

}  // namespace

std::string caller_address(int socket_fd) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    char host[INET_ADDRSTRLEN] = "";
    if (getpeername(socket_fd, reinterpret_cast<sockaddr*>(&address), &size) == 0 && address.sin_family == AF_INET) {
        inet_ntop(AF_INET, &address.sin_addr, host, sizeof host);
    }
    return host;
}

void log_node(int node, const char* format, ...) {
    char text[kLogLineBytes];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    log_line("node %d %s", node, text);
}

void log_limit_hang_up(int node, const NodeLine& line) {
    if (line.hung_up_idle()) log_node(node, "caller idle for %d s: hung up", line.limits().idle_s);
    if (line.hung_up_time_up()) log_node(node, "call time of %d s used up: hung up", line.limits().call_s);
}

std::string small_screen_notice(const CallerTerminal& terminal) {
    if (terminal.columns <= 0 || terminal.rows <= 0) return "";
    if (terminal.columns >= kBoardColumns && terminal.rows >= kBoardRows) return "";
    return "\r\nThis board is drawn for " + std::to_string(kBoardColumns) + "x" + std::to_string(kBoardRows) +
           "; your terminal is " + std::to_string(terminal.columns) + "x" + std::to_string(terminal.rows) + ".\r\n";
}

int run_logged_on_call(CallerLine& line, int node, const std::string& caller_address, const NodeSettings& settings,
                       SessionRunner run, HostClock& clock) {
    LogonLine logon(line, clock);
    SessionOptions options = settings.session;
    options.connection_speed = settings.speed_bps;
    options.local_console = false;
    options.idle_timeout_s = 0;  // the line hangs up an idle caller, and tells the caller why
    options.node = node;
    options.caller_address = caller_address;
    switch (settings.ansi) {
    case AnsiMode::probe: options.ansi = logon.probe_ansi(settings.probe_ms); break;
    case AnsiMode::yes: options.ansi = true; break;
    case AnsiMode::no: options.ansi = false; break;
    }
    switch (settings.charset) {
    case CharsetMode::automatic:
        // A terminal without ANSI cannot say where its cursor went.
        options.utf8_output =
            options.ansi && logon.connected() && logon.probe_charset(settings.probe_ms) == Charset::utf8;
        break;
    case CharsetMode::cp437: options.utf8_output = false; break;
    case CharsetMode::utf8: options.utf8_output = true; break;
    }
    const CallerTerminal terminal = logon.terminal();
    options.terminal_type = terminal.type;
    options.screen_columns = terminal.columns;
    options.screen_rows = terminal.rows;
    if (!logon.connected()) return 0;
    log_terminal(node, options);
    if (const std::string notice = small_screen_notice(terminal); !notice.empty()) show_notice(logon, notice, clock);
    // One transcript per node, so callers' bytes never interleave in a
    // file; each call is appended, so none is lost.
    if (!options.transcript_path.empty()) {
        options.transcript_path += "." + std::to_string(node);
        options.transcript_header = transcript_header(node, options.caller_address);
    }
    return logon.connected() ? run(options, logon, clock) : 0;
}

}  // namespace pexhost
