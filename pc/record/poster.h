// The poster (--poster FILE.png): the whole text screen of a program that
// scrolls a tall text through the text memory, as one picture. It is drawn
// from the start address in the CRTC down to the last row that shows
// anything on colour 0's background (at most to the end of the 32 KB text
// window), in the font, palette and attributes of that moment, 720 pixels
// wide and row_height() lines a row; what the split screen shows below its
// line (a status bar) is not part of it.
#pragma once

#include <string>

#include "video/vga.h"

namespace pc {

// The number of text rows the poster shows from cell first_cell on: at
// least one.
int poster_rows(const Vga& vga, uint16_t first_cell);

// False with error set to one line when the file cannot be written.
bool write_poster(const Vga& vga, const std::string& path, std::string& error);

}  // namespace pc
