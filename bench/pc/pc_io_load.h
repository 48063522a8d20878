// A DOS program for the io benchmarks that loads the PC as the viewer does:
// a music player in the timer tick (nine voices, notes every other tick) and
// a main loop that waits for each vertical retrace and writes a few cells of
// text memory. It runs until pc_io_load_seconds of virtual time have passed
// by the BIOS tick count.
#pragma once

extern double pc_io_load_seconds;
// How often the program changes the screen: never after the start, at each
// tick (as the viewer's activity bar does), or every frame (as a scroll does).
enum class LoadScreen { still, every_tick, every_frame };
extern LoadScreen pc_io_load_screen;

int pc_io_load_main(int argc, char** argv);
