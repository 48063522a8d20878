// The PC BIOS keyboard buffer that INT 16h keeps: a ring of 16 keystroke
// words in which one slot always stays empty, so 15 keystrokes fit and a
// keystroke that finds it full is lost (IBM PC BIOS, buffer at 0040:001E).
#pragma once

#include <cstdint>

#include "pc_bios.h"  // the PC's own buffer and keystroke word, which this one is

namespace pexhost {

// A keystroke word: scan code in the high byte, character in the low byte;
// a key without a character has character 0.
using pc::keystroke_character;
inline uint16_t keystroke_scan_part(uint16_t keystroke) { return keystroke & 0xFF00; }

class KeyboardBuffer {
public:
    static constexpr int kSlots = pc::kTypeAheadSlots;
    static constexpr int kCapacity = pc::kTypeAheadKeystrokes;

    // INT 16h AH=05h: false (and nothing stored) when the buffer is full.
    bool store(uint8_t scan_code, uint8_t character);
    // Takes the oldest keystroke, scan code in the high byte; false when empty.
    bool take(uint16_t& keystroke);
    bool empty() const { return head_ == tail_; }
    int count() const { return (tail_ - head_ + kSlots) % kSlots; }

private:
    uint16_t slots_[kSlots] = {};
    int head_ = 0;  // next to take
    int tail_ = 0;  // next free
};

}  // namespace pexhost
