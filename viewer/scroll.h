// Smooth scrolling and the split screen: the CRTC start address moves the view
// by rows, the preset row scan by scan lines between them, and the line
// compare shows the start of the text buffer below a split line.
#pragma once

#include <cstdint>

extern uint16_t display_start;  // start address the scroll operations write, in cells
extern uint16_t row_cells;      // start-address distance of one text row
extern uint8_t row_height;      // scan lines per text row
extern uint8_t line_step;       // scan lines one frame of a row move adds or removes
extern uint16_t step_count;     // frames with an intermediate preset in a row move, at least 1
extern uint16_t split_line;     // line compare value apply_split_line writes

// The state every run starts from; the program's start-up sets it.
void set_scroll_defaults();

void scroll_view_up();                   // one row back over step_count + 1 frames
void scroll_view_down();                 // one row on over step_count + 1 frames
void apply_display_start();              // display_start to the start address, no wait
void apply_split_line();                 // split_line to the line compare, no wait
void set_display_start(uint16_t cells);  // cells to the start address, no wait
void set_split_line(uint16_t line);      // at the start of a vertical retrace
void reset_display();                    // start address 0, no split
