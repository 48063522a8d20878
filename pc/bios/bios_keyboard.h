// The BIOS keyboard: the IRQ 1 handler (INT 09h) that reads every byte from
// port 0x60 and turns presses into keystrokes in the type-ahead buffer, and
// the keyboard service INT 16h that programs read them through.
//
// A keystroke is a 16-bit word: scan code in the high byte, character in the
// low byte (0 for keys without one; 0xE0 for the grey keys, which the
// original functions 00h/01h report as 0 and the extended ones 10h/11h keep).
#pragma once

#include <cstdint>

#include "core/machine.h"
#include "pc_bios.h"  // INT 16h and its functions, the type-ahead buffer, the keystroke word, FLAGS bits

namespace pc {

constexpr uint8_t kKeyboardIrqVector = irq_vector(kIrqKeyboard);

// Shift flags (INT 16h 02h, the BIOS data byte at 0040:0017).
namespace shift {
constexpr uint8_t kRightShift = 0x01;
constexpr uint8_t kLeftShift = 0x02;
constexpr uint8_t kCtrl = 0x04;
constexpr uint8_t kAlt = 0x08;
constexpr uint8_t kNumLock = 0x20;
constexpr uint8_t kCapsLock = 0x40;
}  // namespace shift

// Time one call of a BIOS or DOS service takes: about that of a short BIOS
// routine on a 386-class PC. It makes a program that polls a service see
// time pass, as the keys it waits for arrive only with time.
constexpr Nanoseconds kServiceCallNs = 10'000;

class BiosKeyboard {
public:
    explicit BiosKeyboard(Machine& machine);  // registers INT 09h and INT 16h
    BiosKeyboard(const BiosKeyboard&) = delete;
    BiosKeyboard& operator=(const BiosKeyboard&) = delete;

    // The type-ahead buffer, for DOS and the tests.
    bool empty() const { return head_ == tail_; }
    int count() const { return (tail_ - head_ + kTypeAheadSlots) % kTypeAheadSlots; }
    bool store(uint16_t keystroke);                   // false: full, keystroke lost
    uint16_t peek() const { return buffer_[head_]; }  // only when !empty()
    uint16_t take();                                  // only when !empty()
    void flush() { head_ = tail_; }
    // Waits (virtual time passes) until a keystroke is there and takes it.
    // Returns 0 when the program is asked to end meanwhile.
    uint16_t wait_and_take();
    uint8_t shift_flags() const { return flags_; }

private:
    static void int09(void* self, cpu_regs& regs);
    static void int16(void* self, cpu_regs& regs);
    void scan_code(uint8_t byte);

    Machine& machine_;
    uint16_t buffer_[kTypeAheadSlots] = {};
    int head_ = 0;  // next keystroke to read
    int tail_ = 0;  // next free slot
    uint8_t flags_ = 0;
    bool extended_ = false;  // the last byte was the 0xE0 prefix
};

}  // namespace pc
