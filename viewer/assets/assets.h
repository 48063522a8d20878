// The viewer's embedded assets, made from the sources in this folder at build
// time, and the copy of the release screen into the text buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc_io.h"

constexpr size_t RELEASE_SCREEN_ROWS = 133;
constexpr size_t RELEASE_SCREEN_BYTES = RELEASE_SCREEN_ROWS * 160 + 2;  // 21,282: rows and terminator
constexpr size_t STATUS_BAR_BYTES = 160;
constexpr size_t END_SCREEN_BYTES = 12 * 160;   // 1,920
constexpr size_t VIEWER_FONT_BYTES = 256 * 16;  // 4,096
constexpr size_t HSC_MODULE_BYTES = 15411;

// The release screen and the module are far assets: the DOS build links each
// into a segment of its own after the data segment (dos/exe.ld), where the
// program reaches them only through far_read from the addresses below.
#define FAR_ASSET(name) __attribute__((section(".far." name)))

extern const uint8_t release_screen[RELEASE_SCREEN_BYTES];
extern const uint8_t status_bar[STATUS_BAR_BYTES];
extern const uint8_t end_screen[END_SCREEN_BYTES];
extern const uint8_t viewer_font[VIEWER_FONT_BYTES];
extern const uint8_t hsc_module[HSC_MODULE_BYTES];

// Where the far assets start, and the module's length: in the DOS build from
// its asset table (which kestraline pack writes anew), elsewhere the arrays.
far_address far_release_screen();
far_address far_hsc_module();
uint16_t hsc_module_length();

// Copies release_screen with its terminator into text-buffer rows 1 on and
// returns last_row, the index of its last row (132 for the shipped image).
int16_t copy_release_screen();
// The same for any image; never writes past the text buffer.
int16_t copy_release_image(far_address image);
