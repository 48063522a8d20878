// The caller's side of one call: bytes from the caller's terminal, bytes to
// the caller's screen. The local console, a pipe and a telnet connection are
// each one implementation; the session above sees only this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pexhost {

class CallerLine {
public:
    virtual ~CallerLine() = default;

    // Waits at most timeout_ms for the caller's bytes and stores what has
    // arrived (up to buffer.size()). Returns the count, 0 when nothing came
    // in time, or -1 once the call has ended (carrier lost, end of input).
    virtual int read(std::span<uint8_t> buffer, int timeout_ms) = 0;

    // Queues bytes for the caller's screen; nothing is sent until flush().
    virtual void write(std::span<const uint8_t> bytes) = 0;

    // Sends what write() queued, in as few writes as the line allows.
    virtual void flush() = 0;

    // True while the caller is still there.
    virtual bool connected() const = 0;
};

}  // namespace pexhost
