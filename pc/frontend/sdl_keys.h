// Keys of the host keyboard (SDL scancodes, USB HID positions) as the PC
// keyboard's set 1 keys at the same place of a US 101/102-key layout.
#pragma once

#include <SDL2/SDL_scancode.h>

#include "input/scan_codes.h"

namespace pc {

// false for keys the PC keyboard has no set 1 code for here (Print Screen,
// Pause, the Windows keys, media keys).
bool scan_key_from_sdl(SDL_Scancode code, ScanKey& key);

}  // namespace pc
