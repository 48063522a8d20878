#include "bios/video_bios.h"

#include <cstring>

#include "pc_bytes.h"
#include "video/vga_font.h"

namespace pc {

using namespace video_bios;

namespace {

// The DAC entries of the text modes: entry i is the EGA colour rgbRGB of its
// six bits (bits 0-2 blue, green, red at 2/3; bits 3-5 at 1/3 intensity).
// Entries 64-255 are black (the BIOS loads only these 64 in mode 3).
constexpr int kTextDacEntries = 64;
constexpr uint8_t kTwoThirds = 42, kOneThird = 21;
void text_mode_dac(int entry, uint8_t rgb[3]) {
    for (int c = 0; c < 3; ++c) {
        const int bit = 2 - c;  // red, green, blue
        rgb[c] = static_cast<uint8_t>((entry >> bit & 1 ? kTwoThirds : 0) + (entry >> (bit + 3) & 1 ? kOneThird : 0));
    }
}

// Cursor emulation: shapes given for an 8-line cell (end line below 8) are
// moved into the 16-line cell: lines in the cell's lower part keep their
// distance from its bottom, the last font line left free; a shape from the
// top keeps its start and stretches to the same free last line.
constexpr uint8_t kEmulatedCellLines = 8;
constexpr uint8_t kLowerPartFirstLine = 3;
void emulate_cursor(uint8_t& start, uint8_t& end, uint8_t height) {
    if (end >= kEmulatedCellLines || start > end || height <= kEmulatedCellLines) return;
    const uint8_t shift = static_cast<uint8_t>(height - kEmulatedCellLines - 1);
    if (start >= kLowerPartFirstLine) start = static_cast<uint8_t>(start + shift);
    end = static_cast<uint8_t>(end + shift);
}

}  // namespace

VideoBios::VideoBios(Machine& machine, Vga& vga) : machine_(machine), vga_(vga) {
    machine_.set_service(kVector, service, this);
}

// Positions past the screen (AH=02h takes any) stay inside the 32 KB window.
uint8_t* VideoBios::cell(int page, int row, int column) {
    return vga_.text() +
           (static_cast<size_t>((page & 7) * kPageBytes + (row * kColumns + column) * 2) & (TEXT_MEMORY_BYTES - 2));
}

void VideoBios::set_mode3(bool clear_memory) {
    mode_ = kTextMode;
    vga_.set_mode3_registers();
    if (clear_memory) {
        uint8_t* text = vga_.text();
        for (size_t i = 0; i < TEXT_MEMORY_BYTES; i += 2) {
            text[i] = low_byte(kBlankCell);
            text[i + 1] = high_byte(kBlankCell);
        }
    }
    vga_.reset_dac();
    for (int i = 0; i < kTextDacEntries; ++i) {
        uint8_t rgb[3];
        text_mode_dac(i, rgb);
        vga_.set_dac_entry(i, rgb[0], rgb[1], rgb[2]);
    }
    vga_.load_glyphs(kBuiltinFont8x16, 0, kFontGlyphs, kFontHeight);
    for (Cursor& c : cursor_) c = Cursor{};
    set_cursor_shape(kDefaultCursorShape);
    set_cursor_position(0, 0, 0);
}

void VideoBios::set_cursor_shape(uint16_t shape) {
    cursor_shape_ = shape;
    uint8_t start = high_byte(shape) & vga::kCursorLineMask;
    uint8_t end = low_byte(shape) & vga::kCursorLineMask;
    const bool off = high_byte(shape) & kCursorShapeOff;
    if (!off) emulate_cursor(start, end, vga_.crtc(vga::kCrtcMaxScanLine) % 32 + 1);
    vga_.write_crtc(vga::kCrtcCursorStart, static_cast<uint8_t>(start | (off ? vga::kCursorOff : 0)));
    vga_.write_crtc(vga::kCrtcCursorEnd, end);
}

void VideoBios::set_cursor_position(int page, int row, int column) {
    cursor_[page & 7] = Cursor{row, column};
    if ((page & 7) != 0) return;  // page 0 is the one on view
    const uint16_t location = static_cast<uint16_t>(row * kColumns + column);
    vga_.write_crtc(vga::kCrtcCursorHigh, high_byte(location));
    vga_.write_crtc(vga::kCrtcCursorLow, low_byte(location));
}

void VideoBios::scroll(bool up, int lines, uint8_t attribute, int top, int left, int bottom, int right, int page) {
    if (bottom >= kRows) bottom = kRows - 1;
    if (right >= kColumns) right = kColumns - 1;
    if (top > bottom || left > right) return;
    const int height = bottom - top + 1;
    if (lines == 0 || lines > height) lines = height;  // 0: clear the window
    const int width = (right - left + 1) * 2;
    for (int i = 0; i < height; ++i) {
        const int row = up ? top + i : bottom - i;
        const int from = up ? row + lines : row - lines;
        uint8_t* dst = cell(page, row, left);
        if (i < height - lines) {
            std::memmove(dst, cell(page, from, left), static_cast<size_t>(width));
        } else {
            for (int b = 0; b < width; b += 2) {
                dst[b] = ' ';
                dst[b + 1] = attribute;
            }
        }
    }
}

void VideoBios::teletype(uint8_t ch, int page) {
    Cursor c = cursor_[page & 7];
    // A cursor put off the screen writes on at its edge.
    if (c.row >= kRows) c.row = kRows - 1;
    if (c.column >= kColumns) c.column = kColumns - 1;
    constexpr uint8_t kBell = 7, kBackspace = 8, kLineFeed = 10, kReturn = 13;
    switch (ch) {
    case kBell: return;
    case kBackspace:
        if (c.column > 0) --c.column;
        break;
    case kReturn: c.column = 0; break;
    case kLineFeed: ++c.row; break;
    default:
        cell(page, c.row, c.column)[0] = ch;
        if (++c.column == kColumns) {
            c.column = 0;
            ++c.row;
        }
        break;
    }
    if (c.row >= kRows) {
        // New line: blanks in the attribute of the cell the cursor left.
        c.row = kRows - 1;
        scroll(true, 1, cell(page, c.row, c.column)[1], 0, 0, kRows - 1, kColumns - 1, page);
    }
    set_cursor_position(page, c.row, c.column);
}

void VideoBios::palette_service(cpu_regs& r) {
    const uint8_t* bytes = static_cast<const uint8_t*>(r.far_ptr);
    switch (low_byte(r.ax)) {
    case kSetPaletteRegister: vga_.set_attribute(low_byte(r.bx) & 0x0F, high_byte(r.bx)); break;
    case kSetOverscan: vga_.set_attribute(vga::kAttrOverscan, high_byte(r.bx)); break;
    case kSetAllPaletteRegisters:  // ES:DX: 16 palette registers and the overscan
        if (!bytes) break;
        for (int i = 0; i < 16; ++i) vga_.set_attribute(static_cast<uint8_t>(i), bytes[i]);
        vga_.set_attribute(vga::kAttrOverscan, bytes[16]);
        break;
    case kBlinkOrIntensity: {  // BL 0: intensity, 1: blink
        const uint8_t mode = vga_.attribute(vga::kAttrModeControl);
        vga_.set_attribute(vga::kAttrModeControl,
                           static_cast<uint8_t>(low_byte(r.bx) ? mode | vga::kModeBlink : mode & ~vga::kModeBlink));
        break;
    }
    case kGetPaletteRegister: set_high_byte(r.bx, vga_.attribute(low_byte(r.bx) & 0x0F)); break;
    case kGetOverscan: set_high_byte(r.bx, vga_.attribute(vga::kAttrOverscan)); break;
    case kSetDacEntry: vga_.set_dac_entry(r.bx & 0xFF, high_byte(r.dx), high_byte(r.cx), low_byte(r.cx)); break;
    case kSetDacBlock:  // ES:DX: CX entries from BX, three bytes each
        if (!bytes) break;
        for (int i = 0; i < r.cx; ++i)
            vga_.set_dac_entry((r.bx + i) & 0xFF, bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]);
        break;
    case kGetDacEntry: {
        const uint8_t* e = vga_.dac_entry(r.bx & 0xFF);
        set_high_byte(r.dx, e[0]);
        set_high_byte(r.cx, e[1]);
        set_low_byte(r.cx, e[2]);
        break;
    }
    case kGetDacBlock: {
        uint8_t* out = static_cast<uint8_t*>(r.far_ptr);
        if (!out) break;
        for (int i = 0; i < r.cx; ++i) std::memcpy(out + 3 * i, vga_.dac_entry((r.bx + i) & 0xFF), 3);
        break;
    }
    default: break;
    }
}

void VideoBios::font_service(cpu_regs& r) {
    // Only font block 0 is shown: loads into other blocks are ignored.
    switch (low_byte(r.ax)) {
    case kLoadUserFont:
    case kLoadUserFontAndAdjust:  // ES:BP: CX glyphs of BH bytes from character DX
        if (r.far_ptr && low_byte(r.bx) == 0)
            vga_.load_glyphs(static_cast<const uint8_t*>(r.far_ptr), r.dx, r.cx, high_byte(r.bx));
        break;
    case kLoadBuiltin8x16:
    case kLoadBuiltin8x16AndAdjust:  // the built-in 8x16 font
        if (low_byte(r.bx) == 0) vga_.load_glyphs(kBuiltinFont8x16, 0, kFontGlyphs, kFontHeight);
        break;
    default: break;
    }
}

void VideoBios::service(void* self, cpu_regs& r) {
    VideoBios& b = *static_cast<VideoBios*>(self);
    const int page = high_byte(r.bx) & 7;
    switch (high_byte(r.ax)) {
    case kSetMode: {
        const uint8_t mode = low_byte(r.ax) & ~kModeKeepMemory;
        if (mode == kTextMode || mode == kGreyTextMode) b.set_mode3(!(low_byte(r.ax) & kModeKeepMemory));
        break;
    }
    case kSetCursorShape: b.set_cursor_shape(r.cx); break;
    case kSetCursorPosition: b.set_cursor_position(page, high_byte(r.dx), low_byte(r.dx)); break;
    case kGetCursor:
        r.cx = b.cursor_shape_;
        r.dx = static_cast<uint16_t>(b.cursor_[page].row << 8 | b.cursor_[page].column);
        break;
    case kScrollUp:
    case kScrollDown:
        b.scroll(high_byte(r.ax) == kScrollUp, low_byte(r.ax), high_byte(r.bx), high_byte(r.cx), low_byte(r.cx),
                 high_byte(r.dx), low_byte(r.dx));
        break;
    case kReadCell: {
        const uint8_t* c = b.cell(page, b.cursor_[page].row, b.cursor_[page].column);
        r.ax = static_cast<uint16_t>(c[1] << 8 | c[0]);
        break;
    }
    case kWriteCell:
    case kWriteCharacter: {  // CX copies from the cursor on, the cursor stays
        const Cursor at = b.cursor_[page];
        const int first = at.row * kColumns + at.column;
        for (int i = 0; i < r.cx && first + i < kRows * kColumns; ++i) {
            uint8_t* c = b.cell(page, 0, first + i);
            c[0] = low_byte(r.ax);
            if (high_byte(r.ax) == kWriteCell) c[1] = low_byte(r.bx);
        }
        break;
    }
    case kTeletype: b.teletype(low_byte(r.ax), page); break;
    case kGetMode:
        r.ax = static_cast<uint16_t>(kColumns << 8 | b.mode_);
        set_high_byte(r.bx, 0);
        break;
    case kPalette: b.palette_service(r); break;
    case kFont: b.font_service(r); break;
    case kDisplayCombination:
        if (low_byte(r.ax) == kGetDisplayCombination) {
            set_low_byte(r.ax, kDisplayCombination);  // supported
            r.bx = kDisplayCombinationVga;
        }
        break;
    default: break;
    }
}

}  // namespace pc
