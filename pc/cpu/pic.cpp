#include "cpu/pic.h"

namespace pc {

Pic::Pic(Machine& machine) {
    machine.set_irq_sink(request, this);
    machine.map_ports(kPicCommandPort, kPicMaskPort, PortHandlers{in, out, this});
}

void Pic::request(void* self, int irq) {
    auto& p = *static_cast<Pic*>(self);
    p.requests_ |= static_cast<uint8_t>(1u << irq);
    if (p.callback_) p.callback_(p.callback_context_);
}

int Pic::next_line() const {
    for (int line = 0; line < kIrqLines; ++line) {
        if (in_service_ & (1u << line)) return -1;  // this and everything lower waits for its EOI
        if ((requests_ & ~mask_) & (1u << line)) return line;
    }
    return -1;
}

uint8_t Pic::acknowledge() {
    const int line = next_line();
    if (line < 0) return irq_vector(kIrqLines - 1);  // a spurious IRQ 7, as the 8259A answers
    requests_ &= static_cast<uint8_t>(~(1u << line));
    in_service_ |= static_cast<uint8_t>(1u << line);
    return irq_vector(line);
}

uint8_t Pic::in(void* self, uint16_t port) {
    auto& p = *static_cast<Pic*>(self);
    return port == kPicMaskPort ? p.mask_ : p.requests_;
}

void Pic::out(void* self, uint16_t port, uint8_t value) {
    auto& p = *static_cast<Pic*>(self);
    if (port == kPicMaskPort) {
        p.mask_ = value;
        return;
    }
    if (value == kPicEoi) {
        for (int line = 0; line < kIrqLines; ++line) {
            if (p.in_service_ & (1u << line)) {
                p.in_service_ &= static_cast<uint8_t>(~(1u << line));
                break;
            }
        }
    }
}

}  // namespace pc
