// Code page 437, the PC's character set, shown on a UTF-8 terminal.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pexhost {

// Appends the UTF-8 form of CP437 bytes to out. Bytes below 128 pass
// unchanged (ESC, CR, LF and the rest drive the caller's terminal).
void cp437_to_utf8(std::span<const uint8_t> bytes, std::string& out);

}  // namespace pexhost
