// A small console over the video BIOS, as a DOS compiler's console library
// offers it: mode set, clear screen, text colour, cursor placement.
#pragma once

#include <cstdint>

constexpr uint8_t LIGHT_GREY = 7;  // colour 7, DOS's own text colour

void console_startup();                     // light grey on black, as DOS leaves it
void set_text_mode();                       // mode 3, 80x25 colour text
void clear_screen();                        // blanks in the text attribute, cursor top left
void set_text_color(uint8_t color);         // foreground of later output and clears
void goto_xy(uint8_t column, uint8_t row);  // both from 1, as the console counts
