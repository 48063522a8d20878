// Small helpers of the video tests: a PC of only the video parts, a frame
// recorder, and a test font whose pixels tell which text row and scan line
// the raster shows on a display line.
#pragma once

#include <cstdint>
#include <vector>

#include "bios/video_bios.h"
#include "core/machine.h"
#include "video/vga.h"
#include "video/vga_timing.h"

namespace pc::test {

// Records every frame's values and the pixels of the frames wanted.
struct FrameRecorder {
    std::vector<FrameInfo> frames;
    std::vector<std::vector<uint32_t>> pixels;  // in order of the frames drawn
    std::vector<uint64_t> drawn;                // their numbers
    bool (*want)(uint64_t frame) = [](uint64_t) { return true; };
    FrameSink sink{begin, end, this};

    static bool begin(void* self, const FrameInfo& f) { return static_cast<FrameRecorder*>(self)->want(f.number); }
    static void end(void* self, const FrameInfo& f, const uint32_t* p) {
        auto& r = *static_cast<FrameRecorder*>(self);
        r.frames.push_back(f);
        if (p) {
            r.pixels.emplace_back(p, p + kScreenWidth * kScreenHeight);
            r.drawn.push_back(f.number);
        }
    }
    const std::vector<uint32_t>* frame(uint64_t number) const {
        for (size_t i = 0; i < drawn.size(); ++i)
            if (drawn[i] == number) return &pixels[i];
        return nullptr;
    }
};

struct VideoPc {
    Machine machine;
    Vga vga{machine};
    VideoBios bios{machine, vga};
    VideoPc() { bios.set_mode3(); }

    // Moves virtual time to a raster position: frame, line, dot in the line.
    void go_to(uint64_t frame, uint64_t line, uint64_t dot = 0) {
        const Nanoseconds t = vga::ns_at_dot(frame * vga::kDotsPerFrame + line * vga::kDotsPerLine + dot);
        if (t > machine.now()) machine.advance(t - machine.now());
    }
    void set_start(uint16_t cells) {
        vga.write_crtc(vga::kCrtcStartHigh, static_cast<uint8_t>(cells >> 8));
        vga.write_crtc(vga::kCrtcStartLow, static_cast<uint8_t>(cells));
    }
    void set_line_compare(uint16_t line) {
        vga.write_crtc(vga::kCrtcLineCompare, static_cast<uint8_t>(line));
        vga.write_crtc(vga::kCrtcOverflow,
                       static_cast<uint8_t>((vga.crtc(vga::kCrtcOverflow) & ~0x10) | (line & 0x100 ? 0x10 : 0)));
        vga.write_crtc(vga::kCrtcMaxScanLine,
                       static_cast<uint8_t>((vga.crtc(vga::kCrtcMaxScanLine) & ~0x40) | (line & 0x200 ? 0x40 : 0)));
    }
};

// The row-and-scan-line pattern: glyph 255 has its scan line number as the
// pixels of each line, every other glyph c has c on all its lines. Each text
// row r shows glyph 255 in column 0 and glyph r in column 1, white on black.
constexpr uint8_t kScanGlyph = 255;
inline void load_pattern(VideoPc& pc) {
    uint8_t glyphs[256 * 16];
    for (int c = 0; c < 256; ++c)
        for (int s = 0; s < 16; ++s) glyphs[c * 16 + s] = static_cast<uint8_t>(c == kScanGlyph ? s : c);
    pc.vga.load_glyphs(glyphs, 0, 256, 16);
    uint8_t* text = pc.vga.text();
    for (int r = 0; r < 204; ++r) {
        uint8_t* cell = text + r * 160;
        cell[0] = kScanGlyph;
        cell[1] = 0x0F;
        cell[2] = static_cast<uint8_t>(r);
        cell[3] = 0x0F;
    }
}

constexpr uint32_t kWhite = 0xFFFFFF;
// The byte that the 8 dots of text column `column` show on display line y.
inline uint8_t dots_byte(const std::vector<uint32_t>& pixels, int y, int column) {
    uint8_t b = 0;
    for (int i = 0; i < 8; ++i)
        if (pixels[static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(column * 9 + i)] == kWhite)
            b |= static_cast<uint8_t>(0x80 >> i);
    return b;
}
struct RowScan {
    int row;
    int scan;
    bool operator==(const RowScan&) const = default;
};
inline RowScan shown_at(const std::vector<uint32_t>& pixels, int y) {
    return RowScan{dots_byte(pixels, y, 1), dots_byte(pixels, y, 0)};
}
inline uint32_t pixel(const std::vector<uint32_t>& pixels, int x, int y) {
    return pixels[static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x)];
}

}  // namespace pc::test
