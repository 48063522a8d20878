#include "nodes/logon_line.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "nodes/cursor_report.h"
#include "nodes/line_watch.h"

namespace pexhost {

namespace {

// U+00E9, two bytes in UTF-8: one glyph on a UTF-8 terminal, two on a CP437 one.
constexpr char kTwoByteCharacter[] = "\xc3\xa9";

}  // namespace

void LogonLine::send(std::string_view text) {
    line_.write({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    line_.flush();
}

void LogonLine::keep(std::span<const uint8_t> bytes) {
    const size_t room = kKeptCapacity - std::min(kKeptCapacity, kept_.size() - kept_at_);
    const auto taken = static_cast<std::ptrdiff_t>(std::min(room, bytes.size()));
    kept_.insert(kept_.end(), bytes.begin(), bytes.begin() + taken);
}

std::vector<LogonLine::Position> LogonLine::await_reports(int count, int wait_ms) {
    std::vector<Position> found;
    const auto deadline = clock_.now() + std::chrono::milliseconds(wait_ms);
    CursorReportScanner scanner;
    uint8_t raw[512];
    std::vector<uint8_t> out;
    while (static_cast<int>(found.size()) < count) {
        const int left = clock_.ms_until(deadline);
        const int n = left > 0 ? line_.read(raw, left) : -1;
        if (n < 0) break;
        // One report per scanner: what follows a report is scanned anew.
        std::span<const uint8_t> in(raw, static_cast<size_t>(n));
        while (!in.empty()) {
            out.resize(in.size() + CursorReportScanner::kHoldCapacity);
            size_t used = 0;
            size_t got = 0;
            while (used < in.size() && !scanner.answered()) {
                got += scanner.feed(in.subspan(used, 1), {out.data() + got, out.size() - got});
                ++used;
            }
            keep({out.data(), got});
            in = in.subspan(used);
            if (scanner.answered()) {
                found.push_back({scanner.row(), scanner.column()});
                scanner = CursorReportScanner{};
                if (static_cast<int>(found.size()) == count) break;
            }
        }
        if (!in.empty()) keep(in);
    }
    uint8_t rest[CursorReportScanner::kHoldCapacity];
    const size_t held = scanner.release(rest);
    keep({rest, held});
    late_reports_ = count - static_cast<int>(found.size());
    late_until_ = clock_.now() + kLateReportWindow;
    late_scanner_ = CursorReportScanner{};
    return found;
}

bool LogonLine::probe_ansi(int wait_ms) {
    send(kCursorPositionRequest);
    return !await_reports(1, wait_ms).empty();
}

Charset LogonLine::probe_charset(int wait_ms) {
    send(std::string(kCursorPositionRequest) + kTwoByteCharacter + kCursorPositionRequest);
    const std::vector<Position> at = await_reports(2, wait_ms);
    // The character is wiped where it was drawn (or, without a first
    // answer, at the start of the line).
    if (!at.empty()) {
        send("\x1b[" + std::to_string(at[0].row) + ";" + std::to_string(at[0].column) + "H\x1b[K");
    } else {
        send("\r\x1b[K");
    }
    const bool moved_one = at.size() == 2 && at[1].row == at[0].row && at[1].column - at[0].column == 1;
    return moved_one ? Charset::utf8 : Charset::cp437;
}

void LogonLine::drop_late_reports(std::span<const uint8_t> bytes) {
    uint8_t out[1 + CursorReportScanner::kHoldCapacity];
    for (const uint8_t byte : bytes) {
        if (late_reports_ == 0) {
            kept_.push_back(byte);
            continue;
        }
        const bool was_holding = late_scanner_.holding();
        const size_t got = late_scanner_.feed({&byte, 1}, out);
        kept_.insert(kept_.end(), out, out + got);
        if (late_scanner_.answered()) {
            --late_reports_;
            late_scanner_ = CursorReportScanner{};
        } else if (late_scanner_.holding() && !was_holding) {
            late_held_since_ = clock_.now();
        }
    }
}

void LogonLine::release_held() {
    uint8_t held[CursorReportScanner::kHoldCapacity];
    const size_t n = late_scanner_.release(held);
    kept_.insert(kept_.end(), held, held + n);
}

int LogonLine::give_kept(std::span<uint8_t> buffer) {
    const size_t n = std::min(buffer.size(), kept_.size() - kept_at_);
    std::memcpy(buffer.data(), kept_.data() + kept_at_, n);
    kept_at_ += n;
    if (kept_at_ == kept_.size()) {
        kept_.clear();
        kept_at_ = 0;
    }
    return static_cast<int>(n);
}

int LogonLine::read(std::span<uint8_t> buffer, int timeout_ms) {
    const auto deadline = clock_.now() + std::chrono::milliseconds(timeout_ms);
    // Bytes held for a late answer are no bytes for the session yet: the
    // read waits on, until they are released or the time is up.
    for (bool first = true;; first = false) {
        if (kept_at_ < kept_.size()) return give_kept(buffer);
        const auto now = clock_.now();
        if (late_reports_ > 0 && now >= late_until_) late_reports_ = 0;
        if (late_scanner_.holding() && (late_reports_ == 0 || now - late_held_since_ >= kLateReportHold)) {
            release_held();
            continue;
        }
        const int left = clock_.ms_until(deadline);
        if (late_reports_ == 0) return line_.read(buffer, left);
        if (!first && left == 0) return 0;
        // The bytes held for an answer wait no longer than the hold.
        const int wait_ms =
            late_scanner_.holding() ? std::min(left, clock_.ms_until(late_held_since_ + kLateReportHold)) : left;
        const int n = line_.read(buffer, wait_ms);
        if (n < 0) {
            release_held();
            return kept_.empty() ? -1 : give_kept(buffer);
        }
        drop_late_reports(buffer.first(static_cast<size_t>(n)));
    }
}

}  // namespace pexhost
