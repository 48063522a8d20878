// CP437 bytes 128..255 on a UTF-8 terminal: the PC character set's table of
// the emulated PC, shared so that both layers show the same characters.
#include "session/cp437.h"

#include "cp437_table.h"

namespace pexhost {

void cp437_to_utf8(std::span<const uint8_t> bytes, std::string& out) {
    for (uint8_t b : bytes) {
        if (b < 0x80)
            out += static_cast<char>(b);
        else
            pc::append_utf8(out, pc::kCp437Unicode[b]);
    }
}

}  // namespace pexhost
