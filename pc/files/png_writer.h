// Writes a frame (0x00RRGGBB pixels, row by row) as an 8-bit RGB PNG file
// through libpng.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

// False with error set to a one-line message when the file cannot be written.
bool write_png(const std::string& path, const uint32_t* pixels, int width, int height, std::string& error);

}  // namespace pc
