// Screen files as art editors save them: the picture, an EOF byte (0x1A),
// then optionally a SAUCE record of 128 bytes and its comment block.
// None of that tail is meant for the caller's screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pexhost {

// How many leading bytes of the file are the picture to send: everything
// before a trailing SAUCE record (and its comments) and before the first
// EOF byte, as DOS text-file readers stop at ^Z.
size_t screen_length(std::span<const uint8_t> file);

}  // namespace pexhost
