/*
 * Answers a web connection up to the point where a caller's line begins. prepare_web picks the
 * page's folder and must succeed before serve_front, which judges against the settings it stored.
 * serve_front peeks at the request head and has judge decide: for a caller it returns with the
 * request still unread in the socket, so that a node can do the upgrade; otherwise it takes the
 * head, sends a file or a refusal, and lets finish drain the connection. A connection gets one
 * answer.
 */
#include "web/web_front.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "nodes/listener.h"
#include "nodes/log_text.h"
#include "sysop_log.h"
#include "web/request_head.h"

namespace pexhost::web {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// Written by prepare_web, read by serve_front and web_access(). It hides the system's access(),
// which is why that call is spelled ::access below.
WebAccess access;

constexpr std::string_view kHeadEnd = "\r\n\r\n";

// The peer as "address:port", for the log.
std::string peer_of(int fd) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return "?";
    // The address is read as IPv4, matching the tcp::v4() socket in serve_front.
    const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
    char host[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(in->sin_port));
}

// Looks at the request head without taking it from the socket, so that a
// node can read it again. False when the caller went or sent too much.
bool peek_head(int fd, std::string& head) {
    char buffer[kHeadLimitBytes];
    // Peeked bytes stay in the socket, so with a low-water mark of 1 poll would return at once for
    // the same bytes and the loop would spin. After 40 bytes without an end the mark becomes 41,
    // and poll sleeps until one more byte comes or the peer closes.
    int wanted = 1;
    for (;;) {
        // Woken only once more than we have seen is there.
        setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &wanted, sizeof wanted);
        pollfd p{fd, POLLIN | POLLRDHUP, 0};
        if (poll(&p, 1, -1) < 0 && errno != EINTR) return false;
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_PEEK | MSG_DONTWAIT);
        if (n <= 0 && errno != EAGAIN) return false;
        if (n > 0) {
            head.assign(buffer, static_cast<size_t>(n));
            if (const size_t end = head.find(kHeadEnd); end != std::string::npos) {
                // Bytes after the blank line are cut off: serve_front takes exactly head.size()
                // bytes from the socket.
                head.resize(end + kHeadEnd.size());
                // Back to 1, or a later reader of this socket could be left waiting for more bytes
                // than the client sends.
                const int one = 1;
                setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &one, sizeof one);
                return true;
            }
            // A full buffer with no end in it is too long. The head keeps its kHeadLimitBytes
            // bytes, by which serve_front tells this case and answers 431.
            if (static_cast<size_t>(n) == sizeof buffer) return false;
            // A hang-up ends the wait only when nothing new came with it. If 40 bytes and the
            // close arrive together, the first pass sees 40 against a mark of 1 and goes on; the
            // second sees 40 against 41 and gives up.
            if (n < wanted && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) return false;
            wanted = static_cast<int>(n) + 1;
        }
    }
}

const char* status_text(int status) {
    switch (status) {
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 426: return "Upgrade Required";
    case 431: return "Request Header Fields Too Large";
    default: return "Error";
    }
}

template <class Response>
void send(tcp::socket& socket, Response& response) {
    response.set(http::field::server, "pexhost");
    response.set(http::field::connection, "close");
    response.prepare_payload();
    beast::error_code ignored;
    http::write(socket, response, ignored);
}

void refuse(tcp::socket& socket, int status) {
    http::response<http::string_body> response{static_cast<http::status>(status), 11};
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    response.body() = std::to_string(status) + " " + status_text(status) + "\n";
    if (status == 426) response.set(http::field::upgrade, "websocket");
    if (status == 405) response.set(http::field::allow, "GET, HEAD");
    send(socket, response);
}

void send_file(tcp::socket& socket, const std::string& path, bool head_only) {
    http::response<http::file_body> response{http::status::ok, 11};
    beast::error_code error;
    response.body().open(path.c_str(), beast::file_mode::scan, error);
    // The file can be gone or unreadable by now, although judge found it a moment ago.
    if (error) return refuse(socket, 404);
    response.set(http::field::content_type, std::string(content_type(path)));
    response.set(http::field::cache_control, "no-cache");
    // HEAD must report the file's size without sending the file. This answer does not go through
    // send(), because prepare_payload would set the length to that of the empty body.
    if (head_only) {
        http::response<http::empty_body> head{http::status::ok, 11};
        head.set(http::field::content_type, std::string(content_type(path)));
        head.content_length(response.body().size());
        head.set(http::field::server, "pexhost");
        head.set(http::field::connection, "close");
        beast::error_code ignored;
        http::write(socket, head, ignored);
        return;
    }
    send(socket, response);
}

// The answer is all sent before the socket closes: what the client still
// sends is read and dropped until it goes, so closing does not reset the
// line and lose the answer.
void finish(int fd) {
    shutdown(fd, SHUT_WR);
    pollfd p{fd, POLLIN, 0};
    char drain[512];
    // The timeout holds for each wait, not for the whole loop: it ends after one quiet spell, at
    // the client's close or on an error. The alarm set in serve_front keeps running meanwhile.
    while (poll(&p, 1, kBusyLingerMs) > 0 && ::read(fd, drain, sizeof drain) > 0) {
    }
}

}  // namespace

bool prepare_web(const std::string& root_option, const std::vector<std::string>& origins, std::string& error) {
    std::vector<std::string> candidates;
    if (!root_option.empty()) {
        // A folder given by option is the only candidate; if it fails, the built-in places are not
        // tried.
        candidates.push_back(root_option);
    } else {
        char program[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", program, sizeof program - 1);
        if (n > 0) {
            // readlink does not terminate its result, hence the byte kept free above. Cutting
            // after the last slash turns "/opt/bin/prog" into "/opt/bin/", ready for a relative
            // path.
            program[n] = '\0';
            std::string dir(program);
            dir.resize(dir.rfind('/') + 1);
            for (const char* relative : kRootsFromProgramDir) candidates.push_back(dir + relative);
        }
    }
    for (const std::string& candidate : candidates) {
        char resolved[PATH_MAX];
        // Root is stored resolved because file_in_root compares resolved file names with it; under
        // a root that is a link no file would match. For a folder X_OK means it may be entered.
        if (realpath(candidate.c_str(), resolved) && ::access(resolved, R_OK | X_OK) == 0) {
            web::access = WebAccess{resolved, origins};
            log_line("web page from %s", resolved);
            return true;
        }
    }
    error = root_option.empty() ? "no web page folder beside the program (build/web/board or share/pexhost/web/board); "
                                  "give one with --web-root DIR"
                                : "--web-root " + root_option + ": " + std::strerror(errno);
    return false;
}

const WebAccess& web_access() { return web::access; }

int serve_front(int socket_fd) {
    alarm(kFrontLimitS);
    std::string head;
    const bool whole = peek_head(socket_fd, head);
    http::request_parser<http::empty_body> parser;
    parser.header_limit(kHeadLimitBytes);
    beast::error_code error;
    if (whole) parser.put(net::buffer(head), error);

    net::io_context io;
    // The socket now owns the descriptor and closes it on return, after finish has run on it.
    tcp::socket socket(io, tcp::v4(), socket_fd);
    const std::string peer = peer_of(socket_fd);
    // These stand for a head that ended early or did not parse. A head over the limit changes them
    // to 431, and a refusal from judge replaces both.
    int status = 400;
    std::string why = "bad request";
    std::string target;
    std::string method;
    if (!whole && head.size() >= kHeadLimitBytes) status = 431, why = "request head too long";
    if (whole && !error && parser.is_header_done()) {
        const auto& request = parser.get();
        method = logged_text(std_view(request.method_string()));
        target = logged_text(std_view(request.target()));
        // Holds views into the parser's request, unescaped, so it must not outlive parser. The
        // copies in method and target are escaped for the log.
        const RequestHead asked = request_head(request);
        const Verdict verdict = judge(asked, access);
        if (verdict.status == 101) {
            // Without release the socket's destructor would close the descriptor that the caller's
            // node still needs.
            socket.release();
            return kFrontGivesCaller;
        }
        // The request is taken off the socket before the answer.
        std::string taken(head.size(), '\0');
        if (recv(socket_fd, taken.data(), taken.size(), MSG_WAITALL) != static_cast<ssize_t>(head.size())) return 0;
        if (verdict.status == 200) {
            send_file(socket, verdict.file, asked.method == "HEAD");
            finish(socket_fd);
            return 0;
        }
        status = verdict.status;
        why = verdict.why;
    }
    // A client that left without sending a byte gets neither a log line nor an answer. For a head
    // that did not parse, the log shows "?" as the method and an empty target.
    if (!head.empty()) {
        log_line("web %s %s \"%s\" refused %d: %s", peer.c_str(), method.empty() ? "?" : method.c_str(), target.c_str(),
                 status, why.c_str());
        refuse(socket, status);
    }
    finish(socket_fd);
    return 0;
}

}  // namespace pexhost::web
