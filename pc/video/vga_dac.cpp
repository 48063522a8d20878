/*
 * Keeps each palette entry twice, as 6-bit components for reads and as a ready RGB word for
 * colour(). set_entry() is the one place that writes either, so they stay in step; write_data()
 * and reset() go through it.
 */
#include "video/vga_dac.h"

namespace pc::vga {

namespace {
// 3Fh becomes FFh and 20h becomes 82h, so full intensity reaches 255.
constexpr uint32_t widen(uint8_t six_bit) { return static_cast<uint32_t>(six_bit << 2 | six_bit >> 4); }
}  // namespace

void Dac::reset() {
    for (int i = 0; i < kDacEntries; ++i) set_entry(i, 0, 0, 0);
    index_ = 0;
    counter_ = 0;
    reading_ = false;
    mask_ = 0xFF;
}

void Dac::set_read_index(uint8_t index) {
    index_ = index;
    counter_ = 0;
    reading_ = true;
}

void Dac::set_write_index(uint8_t index) {
    index_ = index;
    counter_ = 0;
    reading_ = false;
}

uint8_t Dac::read_data() {
    const uint8_t value = components_[index_][counter_];
    if (++counter_ == kDacComponents) {
        counter_ = 0;
        ++index_;
    }
    return value;
}

void Dac::write_data(uint8_t value) {
    // A triplet cut short by a new index leaves the stored entry unchanged.
    pending_[counter_] = value & kDacComponentMask;
    if (++counter_ == kDacComponents) {
        set_entry(index_, pending_[0], pending_[1], pending_[2]);
        counter_ = 0;
        ++index_;
    }
}

void Dac::set_entry(int entry, uint8_t red, uint8_t green, uint8_t blue) {
    uint8_t* c = components_[entry & 0xFF];
    c[0] = red & kDacComponentMask;
    c[1] = green & kDacComponentMask;
    c[2] = blue & kDacComponentMask;
    rgb_[entry & 0xFF] = widen(c[0]) << 16 | widen(c[1]) << 8 | widen(c[2]);
}

}  // namespace pc::vga
