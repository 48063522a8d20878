/*
 * Plays a web caller against a server on 127.0.0.1. WebTestCaller connects and upgrades on the
 * test's thread, then starts thread_, where the handlers of Relay run: server messages go through
 * a socket pair to the terminal in screen_, and the terminal's bytes come back over the same pair
 * into the write queue. The test's thread reaches the relay with net::post and learns of the
 * line's end through two atomics. http_request stands apart and blocks for one exchange.
 */
#include "web_test_caller.h"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <deque>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "telnet_test_listener.h"

namespace pexhost::testing {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// Names compare without regard to case. Of duplicates the first wins, and an absent header gives
// "".
std::string HttpAnswer::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (beast::iequals(key, beast::string_view(name.data(), name.size()))) return value;
    }
    return {};
}

HttpAnswer http_request(uint16_t port, std::string_view method, std::string_view target,
                        const std::vector<std::pair<std::string, std::string>>& headers) {
    net::io_context io;
    tcp::socket socket(io);
    beast::error_code error;
    socket.connect({net::ip::make_address_v4("127.0.0.1"), port}, error);
    if (error) return {};
    std::string request = std::string(method) + " " + std::string(target) +
                          " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    for (const auto& [key, value] : headers) request += key + ": " + value + "\r\n";
    request += "\r\n";
    net::write(socket, net::buffer(request), error);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // An answer to HEAD may carry a Content-Length but has no body; without skip the read would
    // wait for bytes that never come.
    if (method == "HEAD") parser.skip(true);
    http::read(socket, buffer, parser, error);
    if (error && error != http::error::end_of_stream) return {};
    HttpAnswer answer;
    answer.status = static_cast<int>(parser.get().result_int());
    answer.body = parser.get().body();
    for (const auto& field : parser.get()) {
        answer.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    return answer;
}

// The client's side, all on one I/O thread: messages in go to the
// terminal's socket, what the terminal writes goes out as binary messages,
// one write at a time.
struct WebTestCaller::Relay {
    net::io_context io;
    websocket::stream<tcp::socket> ws{io};
    net::posix::stream_descriptor pair{io};
    beast::flat_buffer in;
    std::array<char, 4096> keys{};
    // The front entry is the one being written, and its bytes must stay put until that write
    // completes. A deque keeps references to its elements valid while more are added at the back.
    std::deque<std::pair<std::string, bool>> queue;  // bytes, text
    bool closing = false;
    WebTestCaller* caller = nullptr;

    void read_messages() {
        ws.async_read(in, [this](beast::error_code error, size_t) {
            if (error) {
                // The code is stored before the flag, so a thread that sees closed_ set also sees
                // the code. It is 0 when the line ended without a close frame.
                caller->close_code_ = static_cast<int>(ws.reason().code);
                caller->closed_ = true;
                beast::error_code ignored;
                pair.close(ignored);
                return;
            }
            beast::error_code ignored;
            net::write(pair, in.data(), ignored);
            // Without this the next message would be appended to this one, and the terminal would
            // get these bytes twice.
            in.clear();
            read_messages();
        });
    }
    void read_keys() {
        pair.async_read_some(net::buffer(keys), [this](beast::error_code error, size_t n) {
            if (error) return;
            queue.emplace_back(std::string(keys.data(), n), false);
            // A size of 1 means no write was under way, so this entry starts one. At size 2 the
            // running write's handler gets to it after its pop_front.
            if (queue.size() == 1) write_next();
            read_keys();
        });
    }
    void write_next() {
        if (queue.empty() || closing) return;
        ws.text(queue.front().second);
        ws.async_write(net::buffer(queue.front().first), [this](beast::error_code error, size_t) {
            queue.pop_front();
            if (!error) write_next();
        });
    }
};

WebTestCaller::WebTestCaller(uint16_t port, Options options) : relay_(std::make_unique<Relay>()) {
    relay_->caller = this;
    beast::error_code error;
    relay_->ws.next_layer().connect({net::ip::make_address_v4("127.0.0.1"), port}, error);
    // Leaving here or after a failed handshake keeps upgraded_ false, screen_ null and thread_ not
    // started.
    if (error) return;
    relay_->ws.set_option(websocket::stream_base::decorator([options](websocket::request_type& request) {
        if (!options.origin.empty()) request.set(http::field::origin, options.origin);
        if (!options.subprotocol.empty()) request.set(http::field::sec_websocket_protocol, options.subprotocol);
    }));
    websocket::response_type response;
    relay_->ws.handshake(response, "127.0.0.1:" + std::to_string(port), "/ws", error);
    if (error) return;
    upgraded_ = true;
    subprotocol_ = std::string(response[http::field::sec_websocket_protocol]);
    relay_->ws.binary(true);
    int fds[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
    relay_->pair.assign(fds[1]);
    screen_ = TelnetTestClient::on_stream(fds[0], options.terminal, true);
    // Both reads are started before run(), which would return at once if it found no work.
    relay_->read_messages();
    relay_->read_keys();
    thread_ = std::thread([this] { relay_->io.run(); });
}

WebTestCaller::~WebTestCaller() {
    if (thread_.joinable()) {
        // Closing both sockets on the I/O thread cancels the pending reads, so run() runs out of
        // work and join returns. If run() has already returned, the posted close never runs and
        // join does not wait.
        net::post(relay_->io, [this] {
            beast::error_code ignored;
            relay_->ws.next_layer().close(ignored);
            relay_->pair.close(ignored);
        });
        thread_.join();
    }
}

void WebTestCaller::send_message(std::string bytes, bool text) {
    net::post(relay_->io, [this, bytes = std::move(bytes), text] {
        relay_->queue.emplace_back(bytes, text);
        if (relay_->queue.size() == 1) relay_->write_next();
    });
}

void WebTestCaller::hang_up() {
    net::post(relay_->io, [this] {
        // From here write_next starts nothing more, so messages still queued are dropped: none may
        // follow a close frame.
        relay_->closing = true;
        relay_->ws.async_close(websocket::close_code::normal, [](beast::error_code) {});
    });
}

bool WebTestCaller::wait_closed(int timeout_ms) {
    return eventually([this] { return closed_.load(); }, timeout_ms);
}

}  // namespace pexhost::testing
