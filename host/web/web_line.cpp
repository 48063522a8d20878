#include "web/web_line.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <poll.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "nodes/log_text.h"
#include "web/request_head.h"

namespace pexhost::web {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// Whether the client's Sec-WebSocket-Protocol list names the telnet subprotocol.
bool offers_telnet(std::string_view offered) {
    while (!offered.empty()) {
        const size_t comma = std::min(offered.find(','), offered.size());
        std::string_view token = offered.substr(0, comma);
        while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
        while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
        if (token == kTelnetSubprotocol) return true;
        offered.remove_prefix(std::min(comma + 1, offered.size()));
    }
    return false;
}

}  // namespace

WebLine::WebLine(int socket_fd, Limits limits, HostClock& clock) : NodeLine(socket_fd, limits, clock), ws_(io_) {
    // A redraw is one small write and the caller waits for it: no Nagle delay.
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ws_.next_layer().assign(tcp::v4(), socket_fd);
    ws_.next_layer().non_blocking(true);
    // The message limit is the line's own (start_read), so a message over it
    // is told apart from a caller who hangs up while Beast closes the line.
    ws_.read_message_max(0);
    ws_.auto_fragment(false);
    out_.reserve(4096);
}

WebLine::~WebLine() { hang_up(); }

// Beast's operations run in io_.poll() as far as the socket lets them; the
// waits between are the host clock's, on the socket, for what the pending
// operation needs (events), so the line keeps time as every line does.
template <class Done>
bool WebLine::run_until(Done done, HostClock::time_point deadline, short events) {
    for (;;) {
        if (io_.stopped()) io_.restart();
        io_.poll();
        if (done()) return true;
        pollfd p{fd_, static_cast<short>(events | POLLRDHUP), 0};
        const int ready = clock_.poll_until(&p, 1, deadline);
        if (ready < 0 && errno != EINTR) return done();
        if (ready == 0 && clock_.ms_until(deadline) == 0) {
            io_.poll();
            return done();
        }
    }
}

bool WebLine::accept(const WebAccess& access, std::string& why) {
    beast::flat_buffer buffer;
    http::request<http::empty_body> request;
    bool read = false;
    beast::error_code error;
    http::async_read(ws_.next_layer(), buffer, request, [&](beast::error_code e, size_t) {
        error = e;
        read = true;
    });
    const auto deadline = clock_.now() + std::chrono::milliseconds(limits_.logon_ms);
    if (!run_until([&] { return read; }, deadline)) {
        why = "no upgrade request in time";
        lose();
        return false;
    }
    if (error) {
        why = "bad request: " + error.message();
        lose();
        return false;
    }
    const Verdict verdict = judge(request_head(request), access);
    if (verdict.status != 101) {
        why = verdict.why;
        lose();
        return false;
    }
    // A client waits for the answer before it sends frames; one that does
    // not is no client of ours.
    if (buffer.size() != 0) {
        why = "frames sent before the upgrade was answered";
        lose();
        return false;
    }
    const bool telnet = offers_telnet(std_view(request[http::field::sec_websocket_protocol]));
    ws_.set_option(websocket::stream_base::decorator([telnet](websocket::response_type& response) {
        response.set(http::field::server, "pexhost");
        if (telnet) response.set(http::field::sec_websocket_protocol, kTelnetSubprotocol);
    }));
    bool accepted = false;
    ws_.async_accept(request, [&](beast::error_code e) {
        error = e;
        accepted = true;
    });
    if (!run_until([&] { return accepted; }, deadline) || error) {
        why = "upgrade failed";
        lose();
        return false;
    }
    ws_.binary(true);
    return true;
}

void WebLine::open() {
    parser_.open();
    send_now(parser_.replies());
    parser_.take_replies();
}

void WebLine::start_read() {
    reading_ = true;
    // One byte past the limit is all a message may put in message_: that
    // byte tells the line to refuse it, before any of it is used.
    ws_.async_read_some(message_, kMessageLimitBytes + 1 - message_.size(), [this](beast::error_code error, size_t) {
        read_error_ = error;
        read_done_ = true;
    });
}

bool WebLine::receive(HostClock::time_point deadline) {
    if (!connected_) return false;
    for (;;) {
        if (!reading_) start_read();
        if (!run_until([this] { return read_done_; }, deadline)) return true;
        reading_ = read_done_ = false;
        if (read_error_) {
            if (read_error_ != websocket::error::closed && read_error_ != net::error::eof &&
                read_error_ != net::error::connection_reset && read_error_ != net::error::operation_aborted) {
                refused_ = "a bad frame (" + logged_text(read_error_.message()) + ")";
            }
            lose();
            return false;
        }
        if (ws_.got_text()) {
            // Our line carries bytes; a text message is no caller of ours,
            // and none of it reaches the session.
            refused_ = "a text frame";
            message_.clear();
            close_with(websocket::close_code::unknown_data);
            return false;
        }
        if (message_.size() > kMessageLimitBytes) {
            refused_ = "a message over " + std::to_string(kMessageLimitBytes) + " bytes";
            message_.clear();
            close_with(websocket::close_code::too_big);
            return false;
        }
        if (!ws_.is_message_done()) continue;  // the rest of the message first
        const auto* bytes = static_cast<const uint8_t*>(message_.data().data());
        const size_t size = message_.size();
        size_t got = 0;
        for (size_t at = 0; at < size; at += telnet::Parser::kMaxFeedBytes) {
            const size_t n = std::min(size - at, telnet::Parser::kMaxFeedBytes);
            const size_t kept = parser_.feed({bytes + at, n}, input().room(n));
            input().keep(kept);
            got += kept;
            if (!parser_.replies().empty()) {
                send_now(parser_.replies());
                parser_.take_replies();
            }
        }
        message_.clear();
        if (!connected_) return false;
        if (got > 0 || clock_.ms_until(deadline) == 0) return true;
    }
}

void WebLine::write(std::span<const uint8_t> bytes) {
    if (!connected_) return;
    telnet::escape_output(bytes, out_);
    if (out_.size() >= kFlushThresholdBytes) flush();
}

void WebLine::flush() {
    if (out_.empty()) return;
    send_now(out_);
    out_.clear();
}

// One binary message; a caller who leaves it unsent for stall_ms is lost.
void WebLine::send_now(std::span<const uint8_t> bytes) {
    if (!connected_ || bytes.empty()) return;
    bool sent = false;
    beast::error_code error;
    ws_.async_write(net::buffer(bytes.data(), bytes.size()), [&](beast::error_code e, size_t) {
        error = e;
        sent = true;
    });
    const auto give_up = clock_.now() + std::chrono::milliseconds(limits_.stall_ms);
    if (!run_until([&] { return sent; }, give_up, POLLOUT) || error) {
        lose();
        // The write's handler refers to this frame: it runs (cancelled) before we leave.
        run_until([&] { return sent; }, HostClock::kNever, POLLOUT);
    }
}

void WebLine::close_with(websocket::close_code code) {
    if (connected_ && ws_.is_open()) {
        bool closed = false;
        ws_.async_close(code, [&](beast::error_code) { closed = true; });
        if (!run_until([&] { return closed; }, clock_.now() + std::chrono::milliseconds(kCloseMs))) {
            lose();
            run_until([&] { return closed; }, HostClock::kNever, POLLOUT);
        }
    }
    lose();
}

CallerTerminal WebLine::terminal() const {
    return {.type = "", .columns = parser_.window_columns(), .rows = parser_.window_rows()};
}

void WebLine::lose() {
    connected_ = false;
    out_.clear();
    beast::error_code ignored;
    ws_.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
}

void WebLine::hang_up() {
    flush();
    close_with(websocket::close_code::normal);
}

}  // namespace pexhost::web
