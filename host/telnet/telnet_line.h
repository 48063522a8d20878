// A caller on a telnet connection: the NodeLine of one node. Bytes from the
// socket go through the telnet parser, so the session only ever sees the
// caller's own bytes; bytes to the caller are escaped, queued and sent in one
// write per flush.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "nodes/node_line.h"
#include "telnet/telnet.h"

namespace pexhost {

class TelnetLine final : public NodeLine {
public:
    // Bytes the system may hold unsent for one caller: a caller who stops
    // reading ties up this much, not the megabytes a socket grows to.
    static constexpr int kUnsentLimitBytes = 16 * 1024;

    // Takes a connected socket and owns it from now on; its waits and
    // limits run on clock. The stall time runs from the first full window
    // until nothing is left unsent; a link gone silently (no reset, no FIN)
    // ends the call dead_link_s after the caller's side last answered.
    explicit TelnetLine(int socket_fd) : TelnetLine(socket_fd, Limits{}) {}
    TelnetLine(int socket_fd, Limits limits, HostClock& clock = real_clock());
    ~TelnetLine() override;

    // Sends the server's opening offers (echo, no go-ahead, binary, window size).
    void open();

    void write(std::span<const uint8_t> bytes) override;
    void flush() override;
    // The window size from the caller's NAWS reports.
    CallerTerminal terminal() const override;
    void hang_up() override;

private:
    // Waits until deadline at most for bytes from the socket, parses them,
    // answers negotiation at once and queues the caller's bytes.
    bool receive(HostClock::time_point deadline) override;
    void lose();
    void send_all(std::span<const uint8_t> bytes);
    int unsent_bytes() const;

    bool stalled_ = false;  // a flush met a full window and the socket has not emptied since
    HostClock::time_point stalled_since_{};
    telnet::Parser parser_;
    std::vector<uint8_t> out_;  // escaped bytes not yet sent
};

}  // namespace pexhost
