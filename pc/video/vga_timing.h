// Raster timing of the VGA's 80x25 colour text mode (mode 3, 720x400) and the
// integer conversion between the machine's nanosecond clock and dot clocks.
//
// Source: the mode 3 CRTC values of the IBM VGA BIOS: horizontal total 5Fh
// (100 character clocks), 9-dot characters, 80 displayed; vertical total
// 1BFh (449 lines), display end 18Fh (400 lines), retrace start 19Ch (line
// 412), retrace end Eh (low nibble: retrace ends at line 414, two lines).
// Dot clock 28.322 MHz; 28,322,000 / (900 x 449) = 70.0866 frames a second.
#pragma once

#include <cstdint>

#include "core/machine.h"

namespace pc::vga {

constexpr uint64_t kDotClockHz = 28'322'000;
constexpr uint32_t kDotsPerChar = 9;
constexpr uint32_t kTextColumns = 80;
constexpr uint32_t kCharsPerLine = 100;
constexpr uint32_t kDotsPerLine = kCharsPerLine * kDotsPerChar;          // 900
constexpr uint32_t kDisplayedDotsPerLine = kTextColumns * kDotsPerChar;  // 720
constexpr uint32_t kLinesPerFrame = 449;
constexpr uint32_t kDisplayedLines = 400;
constexpr uint32_t kRetraceStartLine = 412;
constexpr uint32_t kRetraceEndLine = 414;                                    // first line after the retrace
constexpr uint64_t kDotsPerFrame = uint64_t{kDotsPerLine} * kLinesPerFrame;  // 404,100

// dots = ns * 28,322,000 / 10^9, reduced to 14,161 / 500,000 so that the
// product stays inside 64 bits for 15 days of virtual time.
constexpr uint64_t kDotsPerNsNum = 14'161;
constexpr uint64_t kDotsPerNsDen = 500'000;
static_assert(kDotsPerNsNum * kNsPerSecond == kDotClockHz * kDotsPerNsDen);

// The dot clock that is running at time ns (counted from 0 at virtual time 0).
constexpr uint64_t dot_at(Nanoseconds ns) { return ns * kDotsPerNsNum / kDotsPerNsDen; }
// The first moment at which dot_at() reaches dot.
constexpr Nanoseconds ns_at_dot(uint64_t dot) { return (dot * kDotsPerNsDen + kDotsPerNsNum - 1) / kDotsPerNsNum; }

}  // namespace pc::vga
