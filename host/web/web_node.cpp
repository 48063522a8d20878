/*
 * Both functions wrap the socket in a WebLine and go on only if accept() passes the waiting
 * upgrade request against web_access(), so prepare_web() has to run first.
 */
#include "web/web_node.h"

#include <unistd.h>

#include <boost/beast/websocket/rfc6455.hpp>

#include "nodes/logon.h"
#include "web/web_front.h"
#include "web/web_line.h"

namespace pexhost::web {

int run_web_node(int socket_fd, int node, const NodeSettings& settings, SessionRunner run, HostClock& clock) {
    const std::string address = caller_address(socket_fd);
    WebLine line(socket_fd, line_limits(settings), clock);
    std::string why;
    if (!line.accept(web_access(), why)) {
        log_node(node, "web log-on ended: %s", why.c_str());
        // accept() has already shut the connection down, so no hang_up() is needed here.
        return 0;
    }
    line.open();
    // The page's terminal takes UTF-8, and so does any web client of ours.
    NodeSettings web = settings;
    // Changed in a copy, since the caller's settings are const.
    web.charset = CharsetMode::utf8;
    const int code = run_logged_on_call(line, node, address, web, run, clock);
    line.hang_up();
    if (!line.refused().empty()) log_node(node, "web line closed: the caller sent %s", line.refused().c_str());
    log_limit_hang_up(node, line);
    return code;
}

void turn_away_caller(int socket_fd, std::string_view message) {
    // Spans upgrade, message and close together; logon_ms (10 * 1000 = 10000) bounds accept()
    // alone.
    alarm(kBusyLimitS);
    NodeLine::Limits limits;
    limits.logon_ms = kBusyLimitS * 1000;
    WebLine line(socket_fd, limits);
    std::string why;
    if (!line.accept(web_access(), why)) return;
    // Without open(), no telnet offers precede the message.
    line.write({reinterpret_cast<const uint8_t*>(message.data()), message.size()});
    line.flush();
    line.hang_up();
}

}  // namespace pexhost::web
