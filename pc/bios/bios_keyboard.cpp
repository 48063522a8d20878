#include "bios/bios_keyboard.h"

#include "input/keyboard.h"
#include "input/scan_codes.h"
#include "pc_bytes.h"

namespace pc {

namespace {

// Characters of the set 1 keys 0x00..0x39 of the US layout, without and with
// shift (0: no character). Keys above 0x39 are function, lock and keypad keys.
constexpr char kPlain[] =
    "\0\x1B"
    "1234567890-=\b\t"
    "qwertyuiop[]\r\0as"
    "dfghjkl;'`\0\\zxcv"
    "bnm,./\0*\0 ";
constexpr char kShifted[] =
    "\0\x1B"
    "!@#$%^&*()_+\b\t"
    "QWERTYUIOP{}\r\0AS"
    "DFGHJKL:\"~\0|ZXCV"
    "BNM<>?\0*\0 ";
constexpr uint8_t kLastCharacterKey = scan::kSpace;
static_assert(sizeof kPlain == kLastCharacterKey + 2 && sizeof kShifted == kLastCharacterKey + 2);

// Keypad 0x47..0x53 with Num Lock: digits; without: cursor keys (no character)
// except the grey minus and plus.
constexpr char kKeypadDigits[] = "789-456+1230.";
constexpr uint8_t kKeypadMinus = 0x4A, kKeypadPlus = 0x4E;

// Function keys: F1..F10 are 0x3B..0x44; with shift, ctrl or alt the BIOS
// reports them as 0x54.., 0x5E.., 0x68.. (IBM PC AT BIOS).
constexpr uint8_t kF1 = 0x3B, kF10 = 0x44;
constexpr uint8_t kShiftF1 = 0x54, kCtrlF1 = 0x5E, kAltF1 = 0x68;
// F11/F12 exist only for the extended functions 10h/11h.
constexpr uint8_t kF11Keystroke = 0x85, kF12Keystroke = 0x86;

constexpr uint8_t kGreyCharacter = kExtendedPrefix;     // low byte of a grey key's keystroke
constexpr uint8_t kGreyEnterOrSlash = kExtendedPrefix;  // high byte of grey Enter and grey '/'
constexpr uint8_t kCtrlMask = 0x1F;                     // ctrl + letter: its control character

// A keystroke as the original functions 00h/01h report it; false if they
// do not know the key at all (F11, F12), so they drop it.
bool original_form(uint16_t keystroke, uint16_t& out) {
    uint8_t hi = static_cast<uint8_t>(keystroke >> 8), lo = static_cast<uint8_t>(keystroke);
    if (hi == kGreyEnterOrSlash)
        hi = lo == '\r' ? scan::kEnter : scan::kKeypadSlash;
    else if (hi >= kF11Keystroke)
        return false;
    if (lo == kGreyCharacter) lo = 0;
    out = keystroke_word(hi, lo);
    return true;
}

}  // namespace

BiosKeyboard::BiosKeyboard(Machine& machine) : machine_(machine) {
    machine_.set_service(kKeyboardIrqVector, int09, this);
    machine_.set_service(kKeyboardServiceVector, int16, this);
}

bool BiosKeyboard::store(uint16_t keystroke) {
    const int next = (tail_ + 1) % kTypeAheadSlots;
    if (next == head_) return false;
    buffer_[tail_] = keystroke;
    tail_ = next;
    return true;
}

uint16_t BiosKeyboard::take() {
    const uint16_t k = buffer_[head_];
    head_ = (head_ + 1) % kTypeAheadSlots;
    return k;
}

uint16_t BiosKeyboard::wait_and_take() {
    while (empty()) {
        if (machine_.exit_requested()) return 0;
        machine_.advance(kServiceCallNs);
    }
    return take();
}

// INT 09h: one byte from the keyboard.
void BiosKeyboard::int09(void* self, cpu_regs&) {
    auto& b = *static_cast<BiosKeyboard*>(self);
    b.scan_code(b.machine_.in(kKeyboardDataPort));
}

void BiosKeyboard::scan_code(uint8_t byte) {
    if (byte == kExtendedPrefix) {
        extended_ = true;
        return;
    }
    const bool grey = extended_;
    extended_ = false;
    const bool released = byte & kBreakBit;
    const uint8_t make = byte & ~kBreakBit;

    uint8_t modifier = 0;
    switch (make) {
    case scan::kLeftShift: modifier = grey ? 0 : shift::kLeftShift; break;  // E0 2A: the grey keys' fake shift
    case scan::kRightShift: modifier = grey ? 0 : shift::kRightShift; break;
    case scan::kCtrl: modifier = shift::kCtrl; break;
    case scan::kAlt: modifier = shift::kAlt; break;
    default: break;
    }
    if (modifier || make == scan::kLeftShift || make == scan::kRightShift) {
        if (released)
            flags_ &= ~modifier;
        else
            flags_ |= modifier;
        return;
    }
    // Answers (0xFA, 0xAA, ...) and overrun codes look like breaks and end here.
    if (released) return;
    if (make == scan::kCapsLock) {
        flags_ ^= shift::kCapsLock;
        return;
    }
    if (make == scan::kNumLock) {
        flags_ ^= shift::kNumLock;
        return;
    }
    if (make == scan::kScrollLock) return;

    const bool shifted = flags_ & (shift::kLeftShift | shift::kRightShift);
    const bool ctrl = flags_ & shift::kCtrl;
    const bool alt = flags_ & shift::kAlt;
    uint16_t keystroke = 0;
    if (grey) {
        if (make == scan::kEnter)
            keystroke = keystroke_word(kGreyEnterOrSlash, '\r');
        else if (make == scan::kKeypadSlash)
            keystroke = keystroke_word(kGreyEnterOrSlash, '/');
        else
            keystroke = keystroke_word(make, kGreyCharacter);
    } else if (make <= kLastCharacterKey) {
        const bool letter = kPlain[make] >= 'a' && kPlain[make] <= 'z';
        const bool upper = shifted != (letter && (flags_ & shift::kCapsLock));
        uint8_t c = static_cast<uint8_t>(upper ? kShifted[make] : kPlain[make]);
        if (alt)
            c = 0;
        else if (ctrl && letter)
            c = static_cast<uint8_t>(c & kCtrlMask);
        keystroke = keystroke_word(make, c);
    } else if (make >= kF1 && make <= kF10) {
        const uint8_t base = alt ? kAltF1 : ctrl ? kCtrlF1 : shifted ? kShiftF1 : kF1;
        keystroke = keystroke_word(static_cast<uint8_t>(base + (make - kF1)), 0);
    } else if (make >= scan::kHome && make <= scan::kKeypadDot) {
        const bool digits = ((flags_ & shift::kNumLock) != 0) != shifted;
        char c = 0;
        if (digits || make == kKeypadMinus || make == kKeypadPlus) c = kKeypadDigits[make - scan::kHome];
        keystroke = keystroke_word(make, static_cast<uint8_t>(c));
    } else if (make == scan::kF11 || make == scan::kF12) {
        keystroke = keystroke_word(make == scan::kF11 ? kF11Keystroke : kF12Keystroke, 0);
    } else {
        return;  // SysRq and keys the US layout does not have
    }
    store(keystroke);
}

// INT 16h: the keyboard service.
void BiosKeyboard::int16(void* self, cpu_regs& regs) {
    auto& b = *static_cast<BiosKeyboard*>(self);
    b.machine_.advance(kServiceCallNs);
    const uint8_t function = high_byte(regs.ax);
    uint16_t k = 0;
    switch (function) {
    case int16::kRead:
        for (;;) {
            const uint16_t raw = b.wait_and_take();
            if (b.machine_.exit_requested() || original_form(raw, k)) break;
        }
        regs.ax = k;
        break;
    case int16::kReadExtended: regs.ax = b.wait_and_take(); break;
    case int16::kPeek:
        while (!b.empty() && !original_form(b.peek(), k)) b.take();
        [[fallthrough]];
    case int16::kPeekExtended:
        if (b.empty()) {
            regs.flags |= kFlagZero;
        } else {
            regs.flags &= ~kFlagZero;
            if (function == int16::kPeekExtended) k = b.peek();
            regs.ax = k;
        }
        break;
    case int16::kShiftFlags: regs.ax = static_cast<uint16_t>((regs.ax & 0xFF00) | b.flags_); break;
    case int16::kStore: regs.ax = static_cast<uint16_t>((regs.ax & 0xFF00) | (b.store(regs.cx) ? 0 : 1)); break;
    default: break;
    }
}

}  // namespace pc
