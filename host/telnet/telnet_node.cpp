#include "telnet_node.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "telnet_line.h"

namespace pexhost {

namespace {

void log_node(int node, const char* format, ...) __attribute__((format(printf, 2, 3)));
void log_node(int node, const char* format, ...) {
    char text[256];
    int n = snprintf(text, sizeof text, "pexhost: node %d ", node);
    va_list args;
    va_start(args, format);
    n += vsnprintf(text + n, sizeof text - static_cast<size_t>(n) - 1, format, args);
    va_end(args);
    if (n > static_cast<int>(sizeof text) - 2) n = static_cast<int>(sizeof text) - 2;
    text[n++] = '\n';
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, text, static_cast<size_t>(n));
}

// The caller's IP address, or "" when the socket has none (a socket pair).
std::string caller_address(int socket_fd) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    char host[INET_ADDRSTRLEN] = "";
    if (getpeername(socket_fd, reinterpret_cast<sockaddr*>(&address), &size) == 0 && address.sin_family == AF_INET) {
        inet_ntop(AF_INET, &address.sin_addr, host, sizeof host);
    }
    return host;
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

int run_node(int socket_fd, int node, const NodeSettings& settings, SessionRunner run) {
    TelnetLine line(socket_fd, {.stall_ms = settings.stall_ms,
                                .idle_s = settings.idle_s,
                                .call_s = settings.call_s,
                                .dead_link_s = settings.dead_link_s});
    line.open();

    SessionOptions options = settings.session;
    options.connection_speed = settings.speed_bps;
    options.local_console = false;
    options.idle_timeout_s = 0;  // the line hangs up an idle caller, and tells the caller why
    options.node = node;
    options.caller_address = caller_address(socket_fd);
    switch (settings.ansi) {
    case AnsiMode::probe: options.ansi = line.probe_ansi(settings.probe_ms); break;
    case AnsiMode::yes: options.ansi = true; break;
    case AnsiMode::no: options.ansi = false; break;
    }
    // One transcript per node, so callers' bytes never interleave in a
    // file; each call is appended, so none is lost.
    if (!options.transcript_path.empty()) {
        options.transcript_path += "." + std::to_string(node);
        options.transcript_header = transcript_header(node, options.caller_address);
    }

    const int code = line.connected() ? run(options, line) : 0;
    line.hang_up();
    if (line.hung_up_idle()) log_node(node, "caller idle for %d s: hung up", settings.idle_s);
    if (line.hung_up_time_up()) log_node(node, "call time of %d s used up: hung up", settings.call_s);
    return code;
}

}  // namespace pexhost
