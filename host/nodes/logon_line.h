// The caller's line during and after the log-on probes. The node asks the
// caller's terminal questions (where is the cursor? how far did this
// character move it?) and the answers arrive among the caller's keys; this
// line takes the answers out, keeps the keys for the session in order, and
// keeps taking out answers that come after the wait (a slow line), so the
// probe's bytes never reach a PEX as keys. It works over any transport.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "caller_line.h"
#include "host_clock.h"
#include "nodes/cursor_report.h"

namespace pexhost {

// The character set of the caller's terminal.
enum class Charset : uint8_t {
    cp437,  // one byte, one glyph: BBS terminal programs
    utf8,   // today's terminals: CP437 goes out converted
};

class LogonLine final : public CallerLine {
public:
    // An answer that comes after the wait (a slow line) is still taken out
    // of the caller's bytes this long after the question, so that
    // "ESC [24;80R" never reaches the session as keys 2, 4, R.
    static constexpr std::chrono::seconds kLateReportWindow{10};
    // A late answer may be split between reads: its first bytes are held
    // this long for the rest. An Escape key the caller pressed waits no
    // longer than this.
    static constexpr std::chrono::milliseconds kLateReportHold{100};
    // Keys typed while a probe waits are kept up to this many bytes, the
    // session's own type-ahead; past it they are dropped (the answers are
    // still looked for), so a flood at log-on costs no memory.
    static constexpr size_t kKeptCapacity = 4096;

    // The probes' waits and the late answers' watch run on clock.
    explicit LogonLine(CallerLine& line, HostClock& clock = real_clock()) : line_(line), clock_(clock) {}

    // Asks the terminal where its cursor is and waits up to wait_ms for the
    // answer. Returns whether it answered, i.e. takes ANSI.
    bool probe_ansi(int wait_ms);

    // Asks where the cursor is, sends one UTF-8 two-byte character, and asks
    // again: a UTF-8 terminal moved one column, a CP437 terminal two (one
    // per byte). No answer in wait_ms is CP437. The character is erased.
    Charset probe_charset(int wait_ms);

    int read(std::span<uint8_t> buffer, int timeout_ms) override;
    void write(std::span<const uint8_t> bytes) override { line_.write(bytes); }
    void flush() override { line_.flush(); }
    bool connected() const override { return line_.connected(); }
    CallerTerminal terminal() const override { return line_.terminal(); }

private:
    struct Position {
        int row = 0, column = 0;
    };

    void send(std::string_view text);
    // Keeps what of bytes fits under kKeptCapacity.
    void keep(std::span<const uint8_t> bytes);
    // Waits until count answers have come or wait_ms has passed; keys that
    // came meanwhile are kept. Returns the answers' positions.
    std::vector<Position> await_reports(int count, int wait_ms);
    // Takes answers still owed out of bytes the caller sent; the rest is kept.
    void drop_late_reports(std::span<const uint8_t> bytes);
    // Gives the session the bytes held for a late answer that did not come.
    void release_held();
    int give_kept(std::span<uint8_t> buffer);

    CallerLine& line_;
    HostClock& clock_;
    std::vector<uint8_t> kept_;  // the caller's keys not yet read (typed during a probe, or held)
    size_t kept_at_ = 0;
    int late_reports_ = 0;  // answers asked for and not yet seen
    HostClock::time_point late_until_{};
    CursorReportScanner late_scanner_;
    HostClock::time_point late_held_since_{};
};

}  // namespace pexhost
