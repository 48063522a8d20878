#include "input/keyboard.h"

namespace pc {

Keyboard::Keyboard(Machine& machine) : machine_(machine) {
    send_event_ = machine_.add_event(on_byte_sent, this);
    command_event_ = machine_.add_event(on_command_received, this);
    self_test_event_ = machine_.add_event(on_self_test_done, this);
    typematic_event_ = machine_.add_event(on_typematic, this);
    machine_.map_ports(kKeyboardDataPort, kKeyboardDataPort, PortHandlers{in_port, out_port, this, peek_port});
    machine_.map_ports(kKeyboardStatusPort, kKeyboardStatusPort, PortHandlers{in_port, out_port, this, peek_port});
    set_typematic(kDefaultTypematic);
}

void Keyboard::press(ScanKey key) {
    const int k = key_index(key);
    // Keys pressed during the self-test leave held_ false, so their later release is ignored too
    // and no stray break code goes out.
    if (self_testing_ || held_[k]) return;
    held_[k] = true;
    queue_key(key, false);
    // The newest key takes over the repeat, beginning with the longer delay before the first
    // repeat.
    typematic_key_ = key;
    typematic_armed_ = true;
    machine_.arm_event(typematic_event_, machine_.now() + typematic_delay_);
}

void Keyboard::release(ScanKey key) {
    const int k = key_index(key);
    if (self_testing_ || !held_[k]) return;
    held_[k] = false;
    queue_key(key, true);
    // Only the last key pressed repeats; letting go of another leaves it repeating.
    if (typematic_armed_ && key == typematic_key_) {
        typematic_armed_ = false;
        machine_.cancel_event(typematic_event_);
    }
}

void Keyboard::queue_key(ScanKey key, bool released) {
    if (key.extended) queue(kExtendedPrefix);
    // With make 0x48 and the prefix, a press queues E0 48 and a release E0 C8.
    queue(static_cast<uint8_t>(key.make | (released ? kBreakBit : 0)));
}

void Keyboard::queue(uint8_t byte) {
    if (buffer_count_ == kKeyboardBufferBytes) {
        // The newest byte sits at head + count - 1: with head 5 and 16 bytes held, that is slot 20
        // % 16 = 4. No send is started here, because a non-empty buffer already has a transfer
        // running or waits for a port read.
        buffer_[(buffer_head_ + buffer_count_ - 1) % kKeyboardBufferBytes] = kbd::kOverrun;
        return;
    }
    buffer_[(buffer_head_ + buffer_count_) % kKeyboardBufferBytes] = byte;
    ++buffer_count_;
    start_sending();
}

// The controller holds the keyboard's clock low while its output buffer is
// full, so the next byte leaves only after the last one has been read.
void Keyboard::start_sending() {
    if (sending_ || output_full_ || buffer_count_ == 0) return;
    sending_ = true;
    machine_.arm_event(send_event_, machine_.now() + kKeyboardByteNs);
}

void Keyboard::on_byte_sent(void* self, Nanoseconds) {
    auto& k = *static_cast<Keyboard*>(self);
    k.sending_ = false;
    if (k.buffer_count_ == 0) return;  // a reset emptied the buffer meanwhile
    k.data_ = k.buffer_[k.buffer_head_];
    k.buffer_head_ = (k.buffer_head_ + 1) % kKeyboardBufferBytes;
    --k.buffer_count_;
    // Data and flag are set before the IRQ, so a handler finds the new byte ready. The flag blocks
    // further transfers until in_port clears it.
    k.output_full_ = true;
    k.machine_.raise_irq(kIrqKeyboard);
}

void Keyboard::on_command_received(void* self, Nanoseconds) {
    auto& k = *static_cast<Keyboard*>(self);
    k.run_command(k.command_in_flight_);
}

void Keyboard::run_command(uint8_t byte) {
    // The byte after a two-byte command is its argument whatever its value, so it never reaches
    // the switch. An LED argument is only acknowledged.
    if (pending_command_) {
        if (pending_command_ == kbd::kSetTypematic) set_typematic(byte);
        pending_command_ = 0;
        queue(kbd::kAck);
        return;
    }
    switch (byte) {
    case kbd::kReset:
        // The head can stay where it is, since the count alone defines what is queued. If a
        // transfer is under way, its event delivers the acknowledgement queued below.
        buffer_count_ = 0;
        for (bool& h : held_) h = false;
        typematic_armed_ = false;
        machine_.cancel_event(typematic_event_);
        set_typematic(kDefaultTypematic);
        queue(kbd::kAck);
        self_testing_ = true;
        machine_.arm_event(self_test_event_, machine_.now() + kKeyboardSelfTestNs);
        break;
    case kbd::kSetLeds:
    case kbd::kSetTypematic:
        pending_command_ = byte;
        queue(kbd::kAck);
        break;
    case kbd::kEcho: queue(kbd::kEcho); break;
    default:  // enable, disable, set defaults, ...: acknowledged, nothing else kept
        queue(kbd::kAck);
        break;
    }
}

void Keyboard::on_self_test_done(void* self, Nanoseconds) {
    auto& k = *static_cast<Keyboard*>(self);
    k.self_testing_ = false;
    k.queue(kbd::kSelfTestPassed);
}

void Keyboard::on_typematic(void* self, Nanoseconds when) {
    auto& k = *static_cast<Keyboard*>(self);
    if (!k.typematic_armed_) return;
    k.queue_key(k.typematic_key_, false);
    // Counting from the event's due time rather than from now() keeps the repeats evenly spaced.
    k.machine_.arm_event(k.typematic_event_, when + k.typematic_period_);
}

void Keyboard::set_typematic(uint8_t value) {
    constexpr uint8_t kRateAMask = 0x07, kRateBShift = 3, kRateBMask = 0x03, kDelayShift = 5, kDelayMask = 0x03;
    const Nanoseconds a = value & kRateAMask;
    const Nanoseconds b = (value >> kRateBShift) & kRateBMask;
    const Nanoseconds d = (value >> kDelayShift) & kDelayMask;
    // 0x00 gives 8 * 1 * 4.17 = 33.4 ms after a 250 ms delay; 0x7F gives 15 * 8 * 4.17 = 500.4 ms
    // after 1 s.
    typematic_period_ = (8 + a) * (Nanoseconds{1} << b) * kTypematicUnitNs;
    typematic_delay_ = (1 + d) * kTypematicDelayUnitNs;
}

uint8_t Keyboard::in_port(void* self, uint16_t port) {
    auto& k = *static_cast<Keyboard*>(self);
    if (port == kKeyboardStatusPort)
        return static_cast<uint8_t>(kStatusSystemFlag | kStatusNotInhibited | (k.output_full_ ? kStatusOutputFull : 0));
    k.output_full_ = false;
    k.data_read_ = true;
    k.start_sending();
    // Read again before the next byte comes (an event) it changes nothing.
    k.machine_.hold_read(kKeyboardDataPort, k.data_, ~Nanoseconds{0});
    return k.data_;
}

// Until a byte arrives (an event), the ports read what they read now; a
// data read changes something only while the output buffer is full or a
// byte waits for it to empty.
int Keyboard::peek_port(void* self, uint16_t port, Nanoseconds) {
    auto& k = *static_cast<Keyboard*>(self);
    if (port == kKeyboardStatusPort)
        return kStatusSystemFlag | kStatusNotInhibited | (k.output_full_ ? kStatusOutputFull : 0);
    if (k.output_full_ || (!k.sending_ && k.buffer_count_ > 0)) return kNotKnownAhead;
    return k.data_;
}

void Keyboard::out_port(void* self, uint16_t port, uint8_t value) {
    auto& k = *static_cast<Keyboard*>(self);
    if (port == kKeyboardStatusPort) return;  // controller commands: none needed
    // The controller passes the byte on to the keyboard over the same link.
    k.command_in_flight_ = value;
    k.machine_.arm_event(k.command_event_, k.machine_.now() + kKeyboardByteNs);
}

}  // namespace pc
