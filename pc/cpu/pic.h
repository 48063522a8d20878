// The 8259A interrupt controller in front of an emulated CPU, as the PC
// BIOS leaves it: IRQ n on vector 08h + n, fixed priority (IRQ 0 first),
// edge triggered, non-specific EOI. Only the master (IRQ 0-7) exists.
//
//   port 20h  write 20h: EOI, clears the highest request in service
//             (other commands are ignored); read: the request register
//   port 21h  the mask register (bit n masks IRQ n), read and write
#pragma once

#include <cstdint>

#include "core/machine.h"
#include "pc_interrupts.h"  // IRQ n on irq_vector(n), kIrqLines

namespace pc {

constexpr uint16_t kPicCommandPort = 0x20;
constexpr uint16_t kPicMaskPort = 0x21;
constexpr uint8_t kPicEoi = 0x20;  // OCW2: non-specific end of interrupt

class Pic {
public:
    // Takes the machine's interrupt requests and ports 20h-21h.
    explicit Pic(Machine& machine);
    Pic(const Pic&) = delete;
    Pic& operator=(const Pic&) = delete;

    // A request that the CPU would take now if its IF were set: not
    // masked, and above everything in service.
    bool has_request() const { return next_line() >= 0; }
    // The CPU takes it: the line goes in service; returns its vector.
    uint8_t acknowledge();
    // Called with every new request (to end the CPU's run slice).
    void on_request(void (*callback)(void* context), void* context) {
        callback_ = callback;
        callback_context_ = context;
    }

private:
    static void request(void* self, int irq);
    static uint8_t in(void* self, uint16_t port);
    static void out(void* self, uint16_t port, uint8_t value);
    int next_line() const;

    uint8_t requests_ = 0;    // IRR
    uint8_t in_service_ = 0;  // ISR
    uint8_t mask_ = 0;        // IMR: the BIOS leaves every line open that has a handler
    void (*callback_)(void*) = nullptr;
    void* callback_context_ = nullptr;
};

}  // namespace pc
