/*
 * Turns the virtual time an export has reached into a progress line, printed after one wall second
 * and then at most every half second.
 */
#include "record/export_progress.h"

#include <cstdio>

#include "frontend/report.h"

namespace pc {

namespace {
// An export shorter than this shows no line; a longer one is updated this often.
constexpr auto kProgressAfter = std::chrono::seconds(1);
constexpr auto kProgressEvery = std::chrono::milliseconds(500);
}  // namespace

ExportProgress::ExportProgress(bool enabled)
    : enabled_(enabled), started_(WallClock::now()), next_(started_ + kProgressAfter) {}

void ExportProgress::update(Nanoseconds written) {
    if (!enabled_) return;
    // Virtual time counts from the first call, so a run recorded from its middle does not inflate
    // the speed.
    if (!have_first_) {
        first_ = written;
        have_first_ = true;
    }
    const auto now = WallClock::now();
    if (now < next_) return;
    next_ = now + kProgressEvery;
    // At least kProgressAfter has passed here, so the division by wall is never by zero.
    const double wall = std::chrono::duration<double>(now - started_).count();
    const double virtual_seconds = static_cast<double>(written - first_) / static_cast<double>(kNsPerSecond);
    char line[96];
    std::snprintf(line, sizeof line, "video: %.1f s written, %.1f times real time", virtual_seconds,
                  virtual_seconds / wall);
    report_progress(line);
}

void ExportProgress::end() { end_progress(); }

}  // namespace pc
