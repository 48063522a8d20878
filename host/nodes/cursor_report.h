// The ANSI test at log-on: the node asks the caller's terminal where its
// cursor is (ESC "[6n", ECMA-48 DSR) and looks for the answer, ESC "[" row
// ";" column "R" (CPR), among the caller's bytes. A terminal that answers
// takes ANSI. Bytes that are not part of the answer (keys typed early) are
// kept for the session, in order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace pexhost {

inline constexpr char kCursorPositionRequest[] = "\x1b[6n";

class CursorReportScanner {
public:
    // ESC "[" four digits ";" four digits: a report longer than that is no
    // report, and its bytes go on as the caller's.
    static constexpr size_t kMaxDigits = 4;
    static constexpr size_t kHoldCapacity = 2 + kMaxDigits + 1 + kMaxDigits;

    // Takes the caller's data bytes and writes those that are not the
    // report to out, which must hold in.size() + kHoldCapacity bytes.
    // Returns their count. After the first whole report every byte passes.
    size_t feed(std::span<const uint8_t> in, std::span<uint8_t> out);

    // Gives back the bytes of a report begun but not finished (when the
    // wait is over); out must hold kHoldCapacity bytes.
    size_t release(std::span<uint8_t> out);

    bool answered() const { return answered_; }
    // Where the terminal said its cursor is (1-based), once answered.
    int row() const { return row_; }
    int column() const { return column_; }
    // Whether the bytes of a report begun are held back.
    bool holding() const { return held_size_ > 0; }

private:
    enum class State : uint8_t { idle, esc, bracket, row, column };

    // Whether byte continues the report held so far.
    bool step(uint8_t byte);

    State state_ = State::idle;
    size_t digits_ = 0;
    int row_ = 0, column_ = 0;
    bool answered_ = false;
    std::array<uint8_t, kHoldCapacity> held_{};
    size_t held_size_ = 0;
};

}  // namespace pexhost
