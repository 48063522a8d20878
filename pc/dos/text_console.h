// The text screen around the DOS program: what a DOS prompt leaves on it
// before the program starts, and the screen as ANSI text for the terminal
// the PC was started from when the program has ended.
#pragma once

#include <cstdint>
#include <string>

#include "bios/video_bios.h"

namespace pc {

// Writes, through the video BIOS teletype, the lines a user leaves on the
// prompt when starting the program: the change of directory, a blank line
// and the command line typed; the cursor stands on the line below it.
void type_dos_command(VideoBios& bios, const std::string& command_line);
// What DOS types when the program has ended: a line break, then the prompt.
void type_dos_return_prompt(VideoBios& bios);

// The screen on view as text with ANSI SGR colours, code page 437 as UTF-8.
// Rows from the start address to the last row that is not blank or that the
// cursor stands on; then the terminal's cursor is moved to the cursor's cell.
// Attribute bit 7 shows as SGR blink when blink is enabled, else as a bright
// background.
std::string screen_as_ansi(const uint8_t* text, uint16_t start_address, int cursor_row, int cursor_column,
                           bool blink_enabled);

}  // namespace pc
