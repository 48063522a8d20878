/*
 * Answers a program's INT 21h calls for console input and output, interrupt vectors and exit. The
 * constructor registers a static handler with the machine; it charges a fixed time for the call
 * and dispatches on AH, and results go back in the caller's registers. Characters are read through
 * the BIOS keyboard interrupt and written through the BIOS video interrupt. An extended key takes
 * two reads, 0 and then its scan code, and the half still owed is kept between calls, so reading,
 * status and flushing all have to respect it.
 */
#include "dos/dos.h"

#include "bios/bios_keyboard.h"
#include "pc_bytes.h"

namespace pc {

namespace {

constexpr uint8_t kVideoVector = 0x10;
constexpr uint8_t kVideoTeletype = 0x0E;   // AL = character, BH = page
constexpr uint8_t kVideoGetCursor = 0x03;  // BH = page; returns DH row, DL column
constexpr uint8_t kDirectConsoleRead = 0xFF;
constexpr uint8_t kTabStop = 8;
constexpr uint8_t kStringEnd = '$';
constexpr uint8_t kBackspace = '\b', kReturn = '\r', kTab = '\t', kBell = 0x07;

}  // namespace

// The machine keeps this object's address for the handler, so the object must stay in place as
// long as programs can call it.
Dos::Dos(Machine& machine) : machine_(machine) { machine_.set_service(kDosVector, int21, this); }

void Dos::int21(void* self, cpu_regs& regs) {
    auto& d = *static_cast<Dos*>(self);
    // Charged here and not in run(), so a flush that goes on to an input function through run()
    // pays for one call only.
    d.machine_.advance(kServiceCallNs);
    d.run(high_byte(regs.ax), regs);
}

void Dos::run(uint8_t function, cpu_regs& regs) {
    switch (function) {
    case int21::kReadEcho: {
        const uint8_t c = read_character();
        write_character(c);
        set_low_byte(regs.ax, c);
        break;
    }
    case int21::kRead:
    case int21::kReadRaw: set_low_byte(regs.ax, read_character()); break;
    // DL = FFh asks for input, so that one value can't be written through this function. Input
    // doesn't wait: ZF set with AL 0 means no key, ZF clear means AL holds one.
    case int21::kDirectConsole: {
        const uint8_t dl = static_cast<uint8_t>(regs.dx);
        if (dl != kDirectConsoleRead) {
            write_character(dl);
            set_low_byte(regs.ax, dl);
        } else if (character_ready()) {
            regs.flags &= ~kFlagZero;
            set_low_byte(regs.ax, read_character());
        } else {
            regs.flags |= kFlagZero;
            set_low_byte(regs.ax, 0);
        }
        break;
    }
    case int21::kWriteCharacter:
        write_character(static_cast<uint8_t>(regs.dx));
        set_low_byte(regs.ax, static_cast<uint8_t>(regs.dx));
        break;
    case int21::kWriteString:
        // A null pointer writes nothing, and AL still comes back as '$'.
        for (const uint8_t* p = static_cast<const uint8_t*>(regs.far_ptr); p && *p != kStringEnd; ++p)
            write_character(*p);
        set_low_byte(regs.ax, kStringEnd);
        break;
    case int21::kReadLine:
        if (regs.far_ptr) read_line(static_cast<uint8_t*>(regs.far_ptr));
        break;
    case int21::kInputStatus: set_low_byte(regs.ax, character_ready() ? 0xFF : 0x00); break;
    case int21::kFlushAndRead: {
        // Empty the BIOS buffer and a half-read extended key; then AL may name
        // an input function, anything else (0x02 in the viewer) reads nothing.
        cpu_regs peek{};
        // Cleared first, or the next read would return the scan code of a key already flushed.
        pending_scan_ = 0;
        for (;;) {
            peek.ax = static_cast<uint16_t>(int16::kPeekExtended << 8);
            peek.flags = 0;
            machine_.interrupt(kKeyboardServiceVector, peek);
            // ZF set means the buffer is empty. Leaving here, before the read, keeps the flush
            // from waiting for a key.
            if (peek.flags & kFlagZero) break;
            peek.ax = static_cast<uint16_t>(int16::kReadExtended << 8);
            machine_.interrupt(kKeyboardServiceVector, peek);
        }
        // The flush worked on its own register set, so AL is still the caller's: AX = 0C0Ah
        // empties the buffer and then reads a line. The flush itself isn't in the list, so run()
        // nests only once.
        const uint8_t next = low_byte(regs.ax);
        if (next == int21::kReadEcho || next == int21::kDirectConsole || next == int21::kReadRaw ||
            next == int21::kRead || next == int21::kReadLine)
            run(next, regs);
        break;
    }
    case int21::kSetVector: machine_.set_vector(low_byte(regs.ax), regs.vector); break;
    case int21::kGetVector: regs.vector = machine_.vector(low_byte(regs.ax)); break;
    case int21::kExit: machine_.request_exit(low_byte(regs.ax)); break;
    // An unknown function leaves registers and flags as they were.
    default: break;
    }
}

// F1 comes from the BIOS as AL 00h, AH 3Bh: this call returns 0 and the next returns 3Bh without
// asking the BIOS.
uint8_t Dos::read_character() {
    if (pending_scan_) {
        const uint8_t s = pending_scan_;
        pending_scan_ = 0;
        return s;
    }
    cpu_regs r{};
    r.ax = static_cast<uint16_t>(int16::kRead << 8);
    machine_.interrupt(kKeyboardServiceVector, r);
    const uint8_t c = low_byte(r.ax);
    if (c == 0) pending_scan_ = high_byte(r.ax);
    return c;
}

// Looks without taking the key. An owed scan code counts as ready even when the BIOS buffer is
// empty.
bool Dos::character_ready() {
    if (pending_scan_) return true;
    cpu_regs r{};
    r.ax = static_cast<uint16_t>(int16::kPeek << 8);
    machine_.interrupt(kKeyboardServiceVector, r);
    return !(r.flags & kFlagZero);
}

void Dos::write_character(uint8_t c) {
    // Zeroed registers also select page 0, since BH names the page in both video calls.
    cpu_regs r{};
    if (c == kTab) {
        r.ax = static_cast<uint16_t>(kVideoGetCursor << 8);
        machine_.interrupt(kVideoVector, r);
        const int column = r.dx & 0xFF;
        // Spaces up to the next multiple of 8: from column 13, i runs 5 to 7 and three are
        // written, ending at 16. At a tab stop a full eight are written.
        for (int i = column % kTabStop; i < kTabStop; ++i) write_character(' ');
        return;
    }
    r.ax = static_cast<uint16_t>(kVideoTeletype << 8 | c);
    machine_.interrupt(kVideoVector, r);
}

// Function 0Ah: buffer[0] is the room including the final CR, buffer[1]
// receives the count without it. Backspace takes back a character; a
// character beyond the room rings the bell and is dropped.
void Dos::read_line(uint8_t* buffer) {
    const uint8_t room = buffer[0];
    uint8_t count = 0;
    // With no room even for the CR, nothing is read and buffer[1] is left alone.
    if (room == 0) return;
    for (;;) {
        // A requested exit ends the line without a CR; the count so far is still stored.
        if (machine_.exit_requested()) break;
        const uint8_t c = read_character();
        if (c == 0) {
            // Takes the scan code as well, or F1's 3Bh would be entered as ';'.
            read_character();  // an extended key: no line editing keys kept
            continue;
        }
        if (c == kReturn) {
            buffer[2 + count] = kReturn;
            write_character(kReturn);
            break;
        }
        if (c == kBackspace) {
            if (count > 0) {
                --count;
                // Backspace only moves the cursor, so a space wipes the cell and a second
                // backspace returns to it.
                write_character(kBackspace);
                write_character(' ');
                write_character(kBackspace);
            }
            continue;
        }
        // One place is kept for the CR. With room 4, three characters fit, the fourth rings the
        // bell, and the CR lands at buffer[5] at the latest.
        if (count + 1 >= room) {
            write_character(kBell);
            continue;
        }
        buffer[2 + count++] = c;
        write_character(c);
    }
    buffer[1] = count;
}

}  // namespace pc
