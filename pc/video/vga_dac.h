// The VGA's colour look-up table (DAC): 256 entries of three 6-bit
// components, reached through ports 3C7h (read index / state), 3C8h (write
// index) and 3C9h (data), and the pixel mask at 3C6h.
//
// Like the IBM VGA's DAC, one index register and one component counter serve
// both directions: 3C7h or 3C8h set the index and reset the counter; each
// third data access moves the index on (wrapping from 255 to 0). Writes
// gather red, green and blue and store the entry with the third one; only the
// low 6 bits of a written component are kept and reads return 0..63.
// Differences among real DACs: after 3C7h the IBM DAC returns index + 1 from
// 3C8h (it has prefetched); we return the index as set. Mixing reads and
// writes within one triplet is undefined on real DACs; here they share the
// counter.
#pragma once

#include <cstdint>

namespace pc::vga {

constexpr uint16_t kPortDacMask = 0x3C6;
constexpr uint16_t kPortDacReadIndex = 0x3C7;  // write: read index; read: DAC state
constexpr uint16_t kPortDacWriteIndex = 0x3C8;
constexpr uint16_t kPortDacData = 0x3C9;

constexpr int kDacEntries = 256;
constexpr int kDacComponents = 3;
constexpr uint8_t kDacComponentMask = 0x3F;  // 6-bit components
constexpr uint8_t kDacStateReading = 0x03;   // 3C7h read: last index write was 3C7h
constexpr uint8_t kDacStateWriting = 0x00;

class Dac {
public:
    Dac() { reset(); }
    void reset();  // all entries black, index 0, writing, mask FFh

    void set_read_index(uint8_t index);                                               // OUT 3C7h
    void set_write_index(uint8_t index);                                              // OUT 3C8h
    uint8_t state() const { return reading_ ? kDacStateReading : kDacStateWriting; }  // IN 3C7h
    uint8_t index() const { return index_; }                                          // IN 3C8h
    uint8_t read_data();                                                              // IN 3C9h
    void write_data(uint8_t value);                                                   // OUT 3C9h

    uint8_t mask() const { return mask_; }
    void set_mask(uint8_t mask) { mask_ = mask; }

    // Direct access for the video BIOS (components 0..63).
    void set_entry(int entry, uint8_t red, uint8_t green, uint8_t blue);
    const uint8_t* entry(int entry) const { return components_[entry & 0xFF]; }

    // The colour the display shows for a pixel value: 0x00RRGGBB, the 6-bit
    // components widened to 8 bits by repeating their top bits.
    uint32_t colour(uint8_t pixel) const { return rgb_[pixel & mask_]; }

private:
    uint8_t components_[kDacEntries][kDacComponents];
    uint32_t rgb_[kDacEntries];
    uint8_t pending_[kDacComponents] = {};
    uint8_t index_ = 0;
    uint8_t counter_ = 0;  // component of the current triplet, 0..2
    bool reading_ = false;
    uint8_t mask_ = 0xFF;
};

}  // namespace pc::vga
