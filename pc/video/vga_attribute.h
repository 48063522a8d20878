// The VGA's attribute controller at 3C0h (address and data through one
// flip-flop, reset by reading 3DAh) and 3C1h (data read). It turns the 4-bit
// text colours into DAC entries and owns the blink bit.
//
// Mode 3 values (IBM VGA BIOS): palette 00h-05h, 14h, 07h, 38h-3Fh, so text
// colours 0-15 show DAC entries 0-5, 20, 7, 56-63; mode control 0Ch (line
// graphics on: characters C0h-DFh repeat their 8th dot in the 9th; blink on:
// attribute bit 7 blinks the character and backgrounds use 8 colours).
// Not emulated: horizontal pel panning (13h) and the colour plane enable mask
// beyond masking the colour index (12h).
#pragma once

#include <cstdint>

namespace pc::vga {

constexpr uint16_t kPortAttributeWrite = 0x3C0;
constexpr uint16_t kPortAttributeRead = 0x3C1;

enum AttributeRegister : uint8_t {
    kAttrPalette0 = 0x00,  // 00h-0Fh, 6 bits each
    kAttrModeControl = 0x10,
    kAttrOverscan = 0x11,
    kAttrPlaneEnable = 0x12,
    kAttrPanning = 0x13,
    kAttrColourSelect = 0x14,
};
constexpr int kAttributeRegisters = 0x15;
constexpr uint8_t kAttrIndexMask = 0x1F;
constexpr uint8_t kAttrPaletteSource = 0x20;  // address bit 5: 0 lets the CPU at the palette and blanks the screen
constexpr uint8_t kAttrPaletteMask = 0x3F;
constexpr uint8_t kModeLineGraphics = 0x04;
constexpr uint8_t kModeBlink = 0x08;
constexpr uint8_t kModePalette54 = 0x80;  // P5,P4 from colour select bits 0-1
constexpr uint8_t kLineGraphicsFirst = 0xC0, kLineGraphicsLast = 0xDF;

// A text attribute byte: foreground in bits 0-3, background in bits 4-7,
// of which bit 7 is the blink bit while blinking is enabled.
constexpr uint8_t kTextForegroundMask = 0x0F;
constexpr int kTextBackgroundShift = 4;
constexpr uint8_t kTextBlink = 0x80;
constexpr uint8_t kTextBlinkBackgroundMask = 0x07;  // 8 backgrounds while blinking

class AttributeController {
public:
    AttributeController() { reset_mode3(); }
    void reset_mode3() {
        static constexpr uint8_t kMode3[kAttributeRegisters] = {
            0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
            0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00,
        };
        for (int i = 0; i < kAttributeRegisters; ++i) regs_[i] = kMode3[i];
        address_ = kAttrPaletteSource;
        data_next_ = false;
    }

    void reset_flip_flop() { data_next_ = false; }  // IN 3DAh
    uint8_t address() const { return address_; }    // IN 3C0h
    uint8_t read_data() const {                     // IN 3C1h
        const uint8_t i = address_ & kAttrIndexMask;
        return i < kAttributeRegisters ? regs_[i] : 0;
    }
    void write(uint8_t value) {  // OUT 3C0h
        if (!data_next_) {
            address_ = value & (kAttrIndexMask | kAttrPaletteSource);
        } else {
            set(address_ & kAttrIndexMask, value);
        }
        data_next_ = !data_next_;
    }
    void set(uint8_t index, uint8_t value) {
        if (index >= kAttributeRegisters) return;
        regs_[index] = index < 16 ? (value & kAttrPaletteMask) : value;
    }
    uint8_t reg(uint8_t index) const { return index < kAttributeRegisters ? regs_[index] : 0; }

    bool display_enabled() const { return address_ & kAttrPaletteSource; }
    bool blink_enabled() const { return regs_[kAttrModeControl] & kModeBlink; }
    bool line_graphics() const { return regs_[kAttrModeControl] & kModeLineGraphics; }

    // The DAC entry that shows text colour 0..15.
    uint8_t dac_index(uint8_t colour) const {
        const uint8_t p = regs_[colour & regs_[kAttrPlaneEnable] & 0x0F];
        const uint8_t select = regs_[kAttrColourSelect];
        if (regs_[kAttrModeControl] & kModePalette54) return static_cast<uint8_t>((select & 0x0F) << 4 | (p & 0x0F));
        return static_cast<uint8_t>((select & 0x0C) << 4 | (p & kAttrPaletteMask));
    }
    uint8_t overscan() const { return regs_[kAttrOverscan]; }

private:
    uint8_t regs_[kAttributeRegisters] = {};
    uint8_t address_ = kAttrPaletteSource;
    bool data_next_ = false;
};

}  // namespace pc::vga
