// The adapter's built-in 8x16 text font: 256 glyphs of code page 437, 16 bytes
// each (one byte a scan line, top first, bit 7 the leftmost dot). Made at build
// time from console-setup-linux's VGA fonts by tools/font_from_psf.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

constexpr int kFontGlyphs = 256;
constexpr int kFontHeight = 16;
constexpr size_t kFontBytes = kFontGlyphs * kFontHeight;

extern const uint8_t kBuiltinFont8x16[kFontBytes];

}  // namespace pc
