// A small DOS program that exercises the PC's video and sound the way the
// viewer does: text, a palette fade, a smooth scroll, a split screen and a
// tone. It reaches the machine only through viewer/pc_io.h.
#pragma once

int pc_demo_main(int argc, char** argv);

// What it does, for the tests that check its frames.
constexpr int kDemoTextRows = 60;   // rows 1..60 of text, row 0 the status line
constexpr int kDemoScrollRows = 3;  // rows scrolled down, 4 scan lines a frame
constexpr int kDemoScrollStep = 4;
constexpr int kDemoSplitLine = 383;  // the status line below the split
