// The keyboard and the keyboard side of the 8042 controller (ports 0x60 and
// 0x64).
//
// The keyboard sends scan code set 1 (the 8042's translation of the AT
// keyboard's set 2, as every PC BIOS leaves it): one make code per press,
// make + 0x80 per release, each after 0xE0 for the grey keys, and the make
// code again at the typematic rate while the last key pressed is held. The
// bytes go one at a time over the serial link into the controller's output
// buffer, which port 0x60 reads. Reading does not empty the port: it keeps
// showing the byte until the next one arrives. Each arrival raises IRQ 1.
#pragma once

#include <cstdint>

#include "core/machine.h"
#include "input/scan_codes.h"

namespace pc {

// 8042 ports.
constexpr uint16_t kKeyboardDataPort = 0x60;
constexpr uint16_t kKeyboardStatusPort = 0x64;

// Status register (port 0x64) bits.
constexpr uint8_t kStatusOutputFull = 0x01;    // a byte waits at port 0x60 unread
constexpr uint8_t kStatusSystemFlag = 0x04;    // set by the BIOS after its self-test
constexpr uint8_t kStatusNotInhibited = 0x10;  // the keyboard lock switch is open

// Keyboard commands (written to port 0x60) and answers.
namespace kbd {
constexpr uint8_t kSetLeds = 0xED;       // one argument byte follows
constexpr uint8_t kEcho = 0xEE;          // answered by 0xEE itself
constexpr uint8_t kSetTypematic = 0xF3;  // one argument byte follows
constexpr uint8_t kReset = 0xFF;         // answered by kAck, then kSelfTestPassed
constexpr uint8_t kAck = 0xFA;
constexpr uint8_t kSelfTestPassed = 0xAA;
constexpr uint8_t kOverrun = 0xFF;  // set 1 (translated) overrun code
}  // namespace kbd

// One byte on the keyboard's serial link: a start bit, 8 data bits, parity
// and a stop bit at a clock of 10 to 16.7 kHz (IBM PS/2 keyboard
// interface) take about a millisecond.
constexpr Nanoseconds kKeyboardByteNs = 1 * kNsPerMs;

// The keyboard's basic assurance test after a reset command, until it sends
// 0xAA: a few milliseconds, chosen (the interface fixes no length; the
// power-on test of IBM's keyboards took hundreds of milliseconds).
constexpr Nanoseconds kKeyboardSelfTestNs = 5 * kNsPerMs;

// Typematic byte (command 0xF3): bits 0-2 A and 3-4 B give the repeat period
// (8 + A) * 2^B * 4.17 ms, bits 5-6 D the delay (1 + D) * 250 ms (IBM AT
// Technical Reference). 0x2B, the keyboard's default that the AT BIOS
// leaves in place, is 500 ms delay and 91.7 ms period: 10.9 repeats a second.
constexpr uint8_t kDefaultTypematic = 0x2B;
constexpr Nanoseconds kTypematicUnitNs = 4'170'000;  // 4.17 ms
constexpr Nanoseconds kTypematicDelayUnitNs = 250 * kNsPerMs;

// The keyboard's own buffer of bytes not yet sent (16 bytes on the AT
// keyboard). A byte that finds it full is lost and the last byte in the
// buffer is replaced by the overrun code, as the keyboard reports overflow.
constexpr int kKeyboardBufferBytes = 16;

class Keyboard {
public:
    explicit Keyboard(Machine& machine);  // maps ports 0x60 and 0x64, adds its events
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // The user presses or releases a key at machine.now(). A press of a key
    // already held and a release of a key not held are ignored (the keyboard
    // reports changes of its key matrix).
    void press(ScanKey key);
    void release(ScanKey key);

    uint8_t data() const { return data_; }  // what port 0x60 shows
    // Port 0x60 has been read since the start (by the program or its BIOS).
    bool data_read() const { return data_read_; }
    Nanoseconds typematic_delay() const { return typematic_delay_; }
    Nanoseconds typematic_period() const { return typematic_period_; }

private:
    static uint8_t in_port(void* self, uint16_t port);
    static int peek_port(void* self, uint16_t port, Nanoseconds at);
    static void out_port(void* self, uint16_t port, uint8_t value);
    static void on_byte_sent(void* self, Nanoseconds when);
    static void on_command_received(void* self, Nanoseconds when);
    static void on_self_test_done(void* self, Nanoseconds when);
    static void on_typematic(void* self, Nanoseconds when);

    void queue(uint8_t byte);
    void queue_key(ScanKey key, bool released);
    void start_sending();
    void run_command(uint8_t byte);
    void set_typematic(uint8_t value);
    static int key_index(ScanKey key) { return key.make + (key.extended ? 128 : 0); }

    Machine& machine_;
    // keyboard
    uint8_t buffer_[kKeyboardBufferBytes] = {};
    int buffer_head_ = 0;
    int buffer_count_ = 0;
    bool sending_ = false;           // a byte is on the link
    bool self_testing_ = false;      // after a reset, until kSelfTestPassed is queued
    uint8_t pending_command_ = 0;    // a command that waits for its argument byte, or 0
    uint8_t command_in_flight_ = 0;  // the byte on its way from the controller
    bool held_[256] = {};
    ScanKey typematic_key_;
    bool typematic_armed_ = false;
    Nanoseconds typematic_delay_ = 0;
    Nanoseconds typematic_period_ = 0;
    int send_event_ = -1;
    int command_event_ = -1;
    int self_test_event_ = -1;
    int typematic_event_ = -1;
    // controller
    uint8_t data_ = 0;
    bool output_full_ = false;
    bool data_read_ = false;
};

}  // namespace pc
