// What every caller line of a node has in common, whatever its protocol
// (telnet, SSH): the call's limits (a caller who refuses our output, one
// who sends nothing, the call's time, a link gone dead), the caller's bytes
// not yet read, the hang-up watch, and the hang-up with a notice when a
// limit is reached. A line says how it takes the caller's bytes from its
// socket and how it hangs up; the rest is here once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "caller_line.h"
#include "host_clock.h"
#include "nodes/input_queue.h"
#include "nodes/line_watch.h"

namespace pexhost {

class NodeLine : public CallerLine {
public:
    // How long a caller's program may leave our output waiting (its window
    // stopped or opened only a crack at a time, its link dead without a
    // reset) before the call is taken as lost.
    static constexpr int kDefaultStallMs = 30'000;
    // How long a caller has from connecting to a line ready for the log-on
    // (SSH: the key exchange, authentication and a shell).
    static constexpr int kDefaultLogonMs = 30'000;
    static constexpr size_t kFlushThresholdBytes = pexhost::kFlushThresholdBytes;

    struct Limits {
        int stall_ms = kDefaultStallMs;
        int idle_s = 0;  // a caller who sends nothing this long is told so and hung up; 0 = never
        int call_s = 0;  // the call is told its time is up and hung up after this long; 0 = no limit
        int dead_link_s = kDefaultDeadLinkSeconds;
        int logon_ms = kDefaultLogonMs;  // a line with no log-on of its own (telnet) has no use for it
    };

    NodeLine(const NodeLine&) = delete;
    NodeLine& operator=(const NodeLine&) = delete;

    // The caller's bytes in order; -1 once the call is over (lost, hung
    // up, or ended by a limit, which the caller is told first).
    int read(std::span<uint8_t> buffer, int timeout_ms) final;
    bool connected() const final;

    // Sends what is queued and ends the call from our side.
    virtual void hang_up() = 0;

    const Limits& limits() const { return limits_; }
    // Whether the call ended because the caller sent nothing for idle_s.
    bool hung_up_idle() const { return hung_up_idle_; }
    // Whether the call ended because its time (call_s) was used up.
    bool hung_up_time_up() const { return hung_up_time_up_; }

protected:
    // The line watches socket_fd for the hang-up and a dead link; it does
    // not own it. Its waits and limits run on clock.
    NodeLine(int socket_fd, Limits limits, HostClock& clock);

    // Waits until deadline at most for the caller's bytes, puts them in
    // input() and returns at the first; false once the line is lost.
    virtual bool receive(HostClock::time_point deadline) = 0;
    // Whether the call's limits run yet (an SSH caller's once its shell does).
    virtual bool limits_running() const { return true; }

    InputQueue& input() { return input_; }

    const int fd_;
    const Limits limits_;
    HostClock& clock_;
    mutable bool connected_ = true;  // false once lost or hung up

private:
    bool idle_expired();
    bool call_time_up();
    // Once limit_s (if any) has passed since since: sets reason, tells the
    // caller notice(limit_s) and hangs up.
    bool hang_up_after(int limit_s, HostClock::time_point since, bool& reason, std::string (*notice)(int));

    HangupWatch hangup_;
    InputQueue input_;
    HostClock::time_point last_key_;
    HostClock::time_point call_start_;
    bool hung_up_idle_ = false;
    bool hung_up_time_up_ = false;
};

}  // namespace pexhost
