// The DOS services (INT 21h) that the programs and their console library
// use: character input and output on the console, emptying the type-ahead
// buffer, getting and setting interrupt vectors, and ending the program.
//
// Console input goes through the BIOS keyboard service (INT 16h), console
// output through the video BIOS teletype (INT 10h 0Eh), as DOS's console
// driver does. Unknown functions return with the registers unchanged.
#pragma once

#include <cstdint>

#include "bios/bios_keyboard.h"
#include "core/machine.h"

namespace pc {

constexpr uint8_t kDosVector = 0x21;

// INT 21h functions (AH).
namespace int21 {
constexpr uint8_t kReadEcho = 0x01;        // AL = character, echoed
constexpr uint8_t kWriteCharacter = 0x02;  // DL = character
constexpr uint8_t kDirectConsole = 0x06;   // DL = 0xFF: read if any (ZF set: none), else write DL
constexpr uint8_t kReadRaw = 0x07;         // AL = character, no echo, no Ctrl-C check
constexpr uint8_t kRead = 0x08;            // AL = character, no echo
constexpr uint8_t kWriteString = 0x09;     // far_ptr = text ending in '$'
constexpr uint8_t kReadLine = 0x0A;        // far_ptr = buffer: max, count, characters, CR
constexpr uint8_t kInputStatus = 0x0B;     // AL = FFh if a character is ready, else 00h
constexpr uint8_t kFlushAndRead = 0x0C;    // empty the type-ahead buffer, then run function AL
constexpr uint8_t kSetVector = 0x25;       // AL = number, vector = handler
constexpr uint8_t kGetVector = 0x35;       // AL = number; returns vector
constexpr uint8_t kExit = 0x4C;            // AL = exit code
}  // namespace int21

// INT 21h 0Ch that finds the type-ahead buffer empty: its own call and one
// INT 16h peek (kServiceCallNs each). Called again, it changes nothing.
constexpr Nanoseconds kFlushOfNothingNs = 2 * kServiceCallNs;

class Dos {
public:
    explicit Dos(Machine& machine);  // registers INT 21h
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;

private:
    static void int21(void* self, cpu_regs& regs);
    void run(uint8_t function, cpu_regs& regs);
    uint8_t read_character();         // INT 16h 00h, extended keys as 0 then their scan code
    bool character_ready();           // INT 16h 01h, or a scan code left from the last read
    void write_character(uint8_t c);  // INT 10h 0Eh, tabs expanded to the next multiple of 8
    void read_line(uint8_t* buffer);

    Machine& machine_;
    uint8_t pending_scan_ = 0;  // second half of an extended key read as 0
};

}  // namespace pc
