// A caller on a telnet connection: the CallerLine of one node. Bytes from the
// socket go through the telnet parser, so the session only ever sees the
// caller's own bytes; bytes to the caller are escaped, queued and sent in one
// write per flush.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "caller_line.h"
#include "line_watch.h"
#include "telnet.h"

namespace pexhost {

class TelnetLine final : public CallerLine {
public:
    // How long a caller's program may refuse our output (its window stopped,
    // its link dead without a reset) before the call is taken as lost.
    static constexpr int default_stall_ms = 30'000;
    // Output queued past this is sent at once, so a PEX that never waits
    // cannot grow the queue without end.
    static constexpr size_t flush_threshold_bytes = 64 * 1024;

    struct Limits {
        int stall_ms = default_stall_ms;
        int idle_s = 0;   // a caller who sends nothing this long is told so and hung up; 0 = never
    };

    // Takes a connected socket and owns it from now on.
    explicit TelnetLine(int socket_fd) : TelnetLine(socket_fd, Limits{}) {}
    TelnetLine(int socket_fd, Limits limits);
    ~TelnetLine() override;
    TelnetLine(const TelnetLine&) = delete;
    TelnetLine& operator=(const TelnetLine&) = delete;

    // Sends the server's opening offers (echo, no go-ahead, binary, window size).
    void open();

    int read(std::span<uint8_t> buffer, int timeout_ms) override;
    void write(std::span<const uint8_t> bytes) override;
    void flush() override;
    bool connected() const override;
    // The window size from the caller's NAWS reports.
    CallerTerminal terminal() const override;

    // Sends what is queued and ends the call from our side.
    void hang_up();

    // Whether the call ended because the caller sent nothing for idle_s.
    bool hung_up_idle() const { return hung_up_idle_; }

private:
    // Waits up to timeout_ms for bytes from the socket, parses them, answers
    // negotiation at once and appends the caller's bytes to pending_.
    // Returns false once the call is lost.
    bool receive(int timeout_ms);
    void lose();
    void send_all(std::span<const uint8_t> bytes);
    bool idle_expired();

    int fd_;
    Limits limits_;
    IdleWatch idle_;
    bool hung_up_idle_ = false;
    mutable bool connected_ = true;
    HangupWatch hangup_;
    telnet::Parser parser_;
    std::vector<uint8_t> pending_;   // the caller's bytes not yet read
    size_t pending_at_ = 0;
    std::vector<uint8_t> out_;       // escaped bytes not yet sent
};

// What an idle caller is told before the line is hung up.
std::string idle_notice(int idle_s);

}  // namespace pexhost
