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
#include "nodes/line_watch.h"
#include "telnet/telnet.h"

namespace pexhost {

class TelnetLine final : public CallerLine {
public:
    // How long a caller's program may leave our output waiting (its window
    // stopped or opened only a crack at a time, its link dead without a
    // reset) before the call is taken as lost. The time runs from the first
    // full window until nothing is left unsent.
    static constexpr int kDefaultStallMs = 30'000;
    // Bytes the system may hold unsent for one caller: a caller who stops
    // reading ties up this much, not the megabytes a socket grows to.
    static constexpr int kUnsentLimitBytes = 16 * 1024;
    // A link gone silently (no reset, no FIN) ends the call this long after
    // the caller's side last answered: TCP keepalive probes an idle line,
    // and the user timeout ends one whose data goes unacknowledged.
    static constexpr int kDefaultDeadLinkS = kDefaultDeadLinkSeconds;
    static constexpr size_t kFlushThresholdBytes = pexhost::kFlushThresholdBytes;

    struct Limits {
        int stall_ms = kDefaultStallMs;
        int idle_s = 0;  // a caller who sends nothing this long is told so and hung up; 0 = never
        int call_s = 0;  // the call is told its time is up and hung up after this long; 0 = no limit
        int dead_link_s = kDefaultDeadLinkS;
    };

    // Takes a connected socket and owns it from now on; its waits and
    // limits run on clock.
    explicit TelnetLine(int socket_fd) : TelnetLine(socket_fd, Limits{}) {}
    TelnetLine(int socket_fd, Limits limits, HostClock& clock = real_clock());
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
    // Whether the call ended because its time (call_s) was used up.
    bool hung_up_time_up() const { return hung_up_time_up_; }

private:
    // Waits up to timeout_ms for bytes from the socket, parses them, answers
    // negotiation at once and appends the caller's bytes to pending_.
    // Returns false once the call is lost.
    bool receive(int timeout_ms);
    void lose();
    void send_all(std::span<const uint8_t> bytes);
    int unsent_bytes() const;
    bool idle_expired();
    bool call_time_up();
    // Once limit_s (if any) has passed since since: sets reason, tells the
    // caller notice(limit_s) and hangs up.
    bool hang_up_after(int limit_s, HostClock::time_point since, bool& reason, std::string (*notice)(int));
    void tell_and_hang_up(const std::string& notice);

    int fd_;
    Limits limits_;
    HostClock& clock_;
    HostClock::time_point last_key_;
    HostClock::time_point call_start_;
    bool hung_up_idle_ = false;
    bool hung_up_time_up_ = false;
    bool stalled_ = false;  // a flush met a full window and the socket has not emptied since
    HostClock::time_point stalled_since_{};
    mutable bool connected_ = true;
    HangupWatch hangup_;
    telnet::Parser parser_;
    std::vector<uint8_t> pending_;  // the caller's bytes not yet read
    size_t pending_at_ = 0;
    std::vector<uint8_t> out_;  // escaped bytes not yet sent
};

}  // namespace pexhost
