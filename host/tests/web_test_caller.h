// A web caller for tests: Boost.Beast's WebSocket client on the /ws line,
// relaying binary messages to and from a terminal (TelnetTestClient, on a
// socket pair, telnet protocol and all), as the board's page does with its
// terminal. Also a plain HTTP request, for the page and the refusals.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "telnet_test_client.h"

namespace pexhost::testing {

struct HttpAnswer {
    int status = 0;  // 0: no answer
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string header(std::string_view name) const;
};

// One request on a connection of its own; headers are added as given. The
// target is sent as written (".." included).
HttpAnswer http_request(uint16_t port, std::string_view method, std::string_view target,
                        const std::vector<std::pair<std::string, std::string>>& headers = {});

class WebTestCaller {
public:
    struct Options {
        std::string origin;       // "" = no Origin header (a non-browser client)
        std::string subprotocol;  // offered in Sec-WebSocket-Protocol, "" = none
        TelnetTestClient::Options terminal;
    };

    explicit WebTestCaller(uint16_t port) : WebTestCaller(port, Options{}) {}
    WebTestCaller(uint16_t port, Options options);
    ~WebTestCaller();
    WebTestCaller(const WebTestCaller&) = delete;
    WebTestCaller& operator=(const WebTestCaller&) = delete;

    // Whether the upgrade was taken (refusals and their statuses: http_request).
    bool upgraded() const { return upgraded_; }
    const std::string& subprotocol() const { return subprotocol_; }

    TelnetTestClient& screen() { return *screen_; }
    // The caller's keys, through the terminal's side as a page sends them.
    void send(std::string_view bytes) { screen_->send(bytes); }
    // One message of the caller's own, binary or text, past the terminal.
    void send_message(std::string bytes, bool text);
    // The caller closes the line (1000), as a page does when its tab closes.
    void hang_up();

    // Waits until the server has closed the line; its close code (0 none).
    bool wait_closed(int timeout_ms);
    int close_code() const { return close_code_.load(); }

private:
    struct Relay;
    std::unique_ptr<Relay> relay_;
    std::unique_ptr<TelnetTestClient> screen_;
    std::thread thread_;
    bool upgraded_ = false;
    std::string subprotocol_;
    std::atomic<bool> closed_{false};
    std::atomic<int> close_code_{0};
};

}  // namespace pexhost::testing
