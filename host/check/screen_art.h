// What a screen file leaves on the caller's 80x25 screen: the character of
// every cell and the line of the file whose byte first scrolled the screen.
// A terminal emulator (libvterm) draws it, as the caller's terminal would.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pexhost {

inline constexpr int kArtRows = 25;  // the caller's terminal
inline constexpr int kArtColumns = 80;

struct ScreenArt {
    // Unicode of each cell (row, column from 0); 0 or ' ' where nothing is drawn.
    std::array<std::array<uint32_t, kArtColumns>, kArtRows> cells{};
    int scroll_line = 0;  // the file's line (from 1) that first scrolled it; 0: none
    int lines = 0;        // lines of the picture (a last line without LF counts)
};

// The picture of a screen file as the caller gets it (without its SAUCE
// tail); false when it cannot be read or is larger than a screen may be.
bool read_screen_picture(const std::string& path, std::string& picture);

// picture: the bytes sent to the caller (CP437 with ANSI sequences, without
// a SAUCE tail), drawn from a cleared screen with the cursor at the top left.
ScreenArt draw_screen_art(std::string_view picture);

}  // namespace pexhost
