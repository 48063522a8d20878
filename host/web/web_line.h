// A caller on a WebSocket: the NodeLine of one web node. Each binary
// message carries the caller's bytes as a telnet connection would (IAC
// negotiation included), so the same parser takes them and the session
// sees only the caller's own bytes; what we send goes back escaped, one
// binary message per flush. Boost.Beast does the HTTP upgrade and the
// framing.
#pragma once

#include <poll.h>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "nodes/node_line.h"
#include "telnet/telnet.h"
#include "web/web_access.h"

namespace pexhost::web {

class WebLine final : public NodeLine {
public:
    // The longest message a caller may send; a longer one closes the line
    // (1009). A browser sends a key or a paste at a time.
    static constexpr size_t kMessageLimitBytes = 4096;
    // How long a closing handshake may take before the socket is just shut.
    static constexpr int kCloseMs = 1000;

    // Takes a connected socket (the upgrade request not yet read) and owns
    // it from now on.
    WebLine(int socket_fd, Limits limits, HostClock& clock = real_clock());
    ~WebLine() override;

    // Reads the upgrade request (within limits().logon_ms) and accepts it
    // when access lets it in; false with a one-line reason (the caller's
    // words escaped) otherwise.
    bool accept(const WebAccess& access, std::string& why);
    // Sends the server's opening telnet offers.
    void open();

    void write(std::span<const uint8_t> bytes) override;
    void flush() override;
    CallerTerminal terminal() const override;
    void hang_up() override;

    // What the caller sent that closed the line ("" when nothing did): a
    // text frame, a message over the limit, a bad frame.
    const std::string& refused() const { return refused_; }

private:
    bool receive(HostClock::time_point deadline) override;
    // Runs the line's I/O until done() holds or deadline passes; returns
    // done(). Between, waits for events on the socket (POLLOUT while a
    // write waits for room).
    template <class Done>
    bool run_until(Done done, HostClock::time_point deadline, short events = POLLIN);
    void start_read();
    void send_now(std::span<const uint8_t> bytes);
    void close_with(boost::beast::websocket::close_code code);
    void lose();

    boost::asio::io_context io_;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_;
    boost::beast::flat_buffer message_;
    bool reading_ = false;
    bool read_done_ = false;
    boost::beast::error_code read_error_;
    telnet::Parser parser_;
    std::vector<uint8_t> out_;  // escaped bytes not yet sent
    std::string refused_;
};

}  // namespace pexhost::web
