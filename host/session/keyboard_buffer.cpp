#include "session/keyboard_buffer.h"

namespace pexhost {

bool KeyboardBuffer::store(uint8_t scan_code, uint8_t character) {
    const int next = (tail_ + 1) % kSlots;
    if (next == head_) return false;
    slots_[tail_] = pc::keystroke_word(scan_code, character);
    tail_ = next;
    return true;
}

bool KeyboardBuffer::take(uint16_t& keystroke) {
    if (empty()) return false;
    keystroke = slots_[head_];
    head_ = (head_ + 1) % kSlots;
    return true;
}

}  // namespace pexhost
