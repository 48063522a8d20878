// The video BIOS behind INT 10h for the colour text mode the programs use:
// mode set (mode 3; others are ignored), cursor shape and position, scroll
// and clear of a window, character read and write, teletype output, mode
// query, palette and DAC registers (AH=10h), font loading (AH=11h) and the
// display combination query (AH=1Ah).
//
// Its data (cursor shape and positions of the 8 pages, the mode) lives here
// rather than in a BIOS data area in memory: programs reach it only through
// the services. The services cost no virtual time.
#pragma once

#include <cstdint>

#include "core/machine.h"
#include "video/vga.h"

namespace pc {

namespace video_bios {
constexpr uint8_t kVector = 0x10;
constexpr uint8_t kTextMode = 0x03;
constexpr uint8_t kGreyTextMode = 0x02;    // 80x25 grey: the same text mode on a colour VGA
constexpr uint8_t kModeKeepMemory = 0x80;  // AL bit 7 of a mode set
constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kPages = 8;
constexpr uint16_t kPageBytes = 0x1000;              // 80 x 25 cells, rounded up to 4 KB
constexpr uint16_t kBlankCell = 0x0720;              // blank, light grey on black
constexpr uint16_t kDefaultCursorShape = 0x0607;     // lines 6-7 of an 8-line cell, scaled to the font
constexpr uint8_t kCursorShapeOff = 0x20;            // CH bit 5
constexpr uint16_t kDisplayCombinationVga = 0x0008;  // VGA with colour display

// Functions (AH) and their subfunctions (AL).
enum Function : uint8_t {
    kSetMode = 0x00,
    kSetCursorShape = 0x01,
    kSetCursorPosition = 0x02,
    kGetCursor = 0x03,
    kScrollUp = 0x06,
    kScrollDown = 0x07,
    kReadCell = 0x08,
    kWriteCell = 0x09,
    kWriteCharacter = 0x0A,
    kTeletype = 0x0E,
    kGetMode = 0x0F,
    kPalette = 0x10,
    kFont = 0x11,
    kDisplayCombination = 0x1A,
};
enum PaletteFunction : uint8_t {
    kSetPaletteRegister = 0x00,
    kSetOverscan = 0x01,
    kSetAllPaletteRegisters = 0x02,
    kBlinkOrIntensity = 0x03,
    kGetPaletteRegister = 0x07,
    kGetOverscan = 0x08,
    kSetDacEntry = 0x10,
    kSetDacBlock = 0x12,
    kGetDacEntry = 0x15,
    kGetDacBlock = 0x17,
};
enum FontFunction : uint8_t {
    kLoadUserFont = 0x00,
    kLoadBuiltin8x16 = 0x04,
    kLoadUserFontAndAdjust = 0x10,
    kLoadBuiltin8x16AndAdjust = 0x14,
};
constexpr uint8_t kGetDisplayCombination = 0x00;
}  // namespace video_bios

class VideoBios {
public:
    VideoBios(Machine& machine, Vga& vga);

    // INT 10h AH=00h AL=03h: clears text memory to grey blanks, loads the
    // default DAC palette and the built-in font, resets start address, preset
    // row scan and line compare (3FFh), homes all cursors, default shape.
    void set_mode3(bool clear_memory = true);
    void set_cursor_shape(uint16_t shape);
    void set_cursor_position(int page, int row, int column);
    uint16_t cursor_shape() const { return cursor_shape_; }
    int cursor_row(int page = 0) const { return cursor_[page & 7].row; }
    int cursor_column(int page = 0) const { return cursor_[page & 7].column; }
    // AH=0Eh on page 0: CR, LF, BS and BEL act; the screen scrolls at the end.
    void teletype(uint8_t ch, int page = 0);
    void scroll(bool up, int lines, uint8_t attribute, int top, int left, int bottom, int right, int page = 0);

    static void service(void* self, cpu_regs& regs);

private:
    struct Cursor {
        int row = 0;
        int column = 0;
    };
    uint8_t* cell(int page, int row, int column);
    void palette_service(cpu_regs& regs);
    void font_service(cpu_regs& regs);

    Machine& machine_;
    Vga& vga_;
    uint8_t mode_ = video_bios::kTextMode;
    uint16_t cursor_shape_ = video_bios::kDefaultCursorShape;
    Cursor cursor_[video_bios::kPages];
};

}  // namespace pc
