// The VGA registers the viewer programs directly (colour addressing, port
// numbers and bits as in IBM's VGA technical reference).
#pragma once

#include <cstddef>
#include <cstdint>

// DAC (colour registers): three accesses per entry, red, green, blue; the
// index moves on by itself after the third.
constexpr uint16_t DAC_READ_INDEX_PORT = 0x3C7;
constexpr uint16_t DAC_WRITE_INDEX_PORT = 0x3C8;
constexpr uint16_t DAC_DATA_PORT = 0x3C9;

// CRT controller: index at 0x3D4, data at 0x3D5.
constexpr uint16_t CRTC_INDEX_PORT = 0x3D4;
constexpr uint16_t CRTC_DATA_PORT = 0x3D5;
constexpr uint8_t CRTC_OVERFLOW = 0x07;  // bit 4: line compare bit 8
constexpr uint8_t CRTC_PRESET_ROW_SCAN = 0x08;
constexpr uint8_t CRTC_MAXIMUM_SCAN_LINE = 0x09;  // bit 6: line compare bit 9
constexpr uint8_t CRTC_START_ADDRESS_HIGH = 0x0C;
constexpr uint8_t CRTC_START_ADDRESS_LOW = 0x0D;
constexpr uint8_t CRTC_LINE_COMPARE = 0x18;  // line compare bits 0..7
constexpr uint8_t OVERFLOW_LINE_COMPARE_BIT8 = 0x10;
constexpr uint8_t MAXIMUM_SCAN_LINE_COMPARE_BIT9 = 0x40;

// Input status register 1.
constexpr uint16_t INPUT_STATUS_1_PORT = 0x3DA;
constexpr uint8_t STATUS_DISPLAY_DISABLED = 0x01;  // horizontal or vertical blanking
constexpr uint8_t STATUS_ANY_BLANKING = 0x07;      // bits 1 and 2 read 0 on a VGA
constexpr uint8_t STATUS_VERTICAL_RETRACE = 0x08;

// Text mode 3: 80x25 cells of 16 scan lines, 400 displayed lines.
constexpr uint16_t TEXT_COLUMNS = 80;
constexpr uint16_t TEXT_ROWS = 25;
constexpr uint16_t ROW_BYTES = TEXT_COLUMNS * 2;  // character and attribute
constexpr uint16_t DISPLAYED_SCAN_LINES = 400;

// A palette: 256 entries of red, green, blue, 6-bit each, entry 0 first.
constexpr int PALETTE_ENTRIES = 256;
constexpr size_t PALETTE_BYTES = PALETTE_ENTRIES * 3;
typedef uint8_t Palette[PALETTE_BYTES];

constexpr uint8_t VIDEO_BIOS_INT = 0x10;
