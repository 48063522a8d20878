// Who may use the web port, and what a request gets: the page's files from
// one folder, the caller's line at kLinePath, and a clear status for the
// rest. No socket here: the front and the node both ask it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pexhost::web {

// The path of the caller's WebSocket line.
inline constexpr char kLinePath[] = "/ws";
// The subprotocol a telnet-over-WebSocket client may ask for; echoed.
inline constexpr char kTelnetSubprotocol[] = "telnet";

struct WebAccess {
    std::string root;                  // the page's folder, resolved (no trailing slash)
    std::vector<std::string> origins;  // --web-origin: origins let in besides the page's own
};

// What a request is answered with.
struct Verdict {
    int status = 200;  // HTTP status; 101 = a caller for a node
    std::string file;  // for 200: the file to send, resolved inside root
    std::string why;   // for a refusal: one line for the log (caller's words escaped)
};

// The request's method, target, and its Host, Origin and Upgrade headers
// ("" when absent; has_origin tells an empty Origin from none).
struct RequestHead {
    std::string_view method;
    std::string_view target;
    std::string_view host;
    std::string_view origin;
    bool has_origin = false;
    bool upgrade = false;  // a WebSocket upgrade request
};

// Whether a browser's Origin may open the line: the origin of Host (http or
// https), or one of the listed origins. No Origin (not a browser) may.
bool origin_allowed(const RequestHead& request, const WebAccess& access);

// The answer to one request.
Verdict judge(const RequestHead& request, const WebAccess& access);

// The MIME type the page's files are sent with, by extension.
std::string_view content_type(std::string_view path);

}  // namespace pexhost::web
