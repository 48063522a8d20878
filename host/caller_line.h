// The caller's side of one call: bytes from the caller's terminal, bytes to
// the caller's screen. The local console, a pipe and a telnet connection are
// each one implementation; the session above sees only this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace pexhost {

// What the caller's program told us of its terminal; empty and 0 x 0 when
// it told nothing (a pipe, a telnet client without NAWS).
struct CallerTerminal {
    std::string type;  // the SSH pty's terminal type, e.g. "xterm-256color"
    int columns = 0;
    int rows = 0;
};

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

    // The caller's terminal as far as the line knows it.
    virtual CallerTerminal terminal() const { return {}; }
};

}  // namespace pexhost
