// Sequences (xterm ctlseqs, the Linux console_codes man page):
//   CSI A/B/C/D/H/F, SS3 A/B/C/D/H/F     cursor keys, Home, End (CSI K End too)
//   CSI n ~   1/7 Home, 2 Ins, 3 Del, 4/8 End, 5 PgUp, 6 PgDn,
//             11-15 F1-F5, 17-21 F6-F10
//   SS3 P/Q/R/S, CSI 1;m P/Q/R/S          F1-F4
//   CSI [ A..E                             F1-F5 of the Linux console
// Modifier parameters (CSI 1;5A) are ignored: Ctrl-Up is Up.
#include "console/console_keys.h"

namespace pexhost {
namespace {

constexpr uint8_t kEsc = 0x1B;

// PC keyboard scan codes (IBM PC/AT scan code set 1).
constexpr uint16_t kScanF1 = 0x3B, kScanF6 = 0x40;
constexpr uint16_t kScanHome = 0x47, kScanUp = 0x48, kScanPgUp = 0x49;
constexpr uint16_t kScanLeft = 0x4B, kScanRight = 0x4D, kScanEnd = 0x4F;
constexpr uint16_t kScanDown = 0x50, kScanPgDn = 0x51, kScanIns = 0x52, kScanDel = 0x53;

uint16_t key_of_letter(uint8_t final_byte) {
    switch (final_byte) {
    case 'A': return kScanUp;
    case 'B': return kScanDown;
    case 'C': return kScanRight;
    case 'D': return kScanLeft;
    case 'H': return kScanHome;
    case 'F':
    case 'K': return kScanEnd;  // CSI K: End of some BBS terminals
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return kScanF1 + (final_byte - 'P');
    default: return 0;
    }
}

uint16_t key_of_tilde(int number) {
    switch (number) {
    case 1:
    case 7: return kScanHome;
    case 2: return kScanIns;
    case 3: return kScanDel;
    case 4:
    case 8: return kScanEnd;
    case 5: return kScanPgUp;
    case 6: return kScanPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return static_cast<uint16_t>(kScanF1 + (number - 11));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return static_cast<uint16_t>(kScanF6 + (number - 17));
    default: return 0;
    }
}

// The first parameter of a CSI sequence held in bytes[2..count).
int first_parameter(const uint8_t* bytes, int count) {
    int value = 0;
    for (int i = 2; i < count && bytes[i] >= '0' && bytes[i] <= '9'; ++i) value = value * 10 + (bytes[i] - '0');
    return value;
}

int emit_special(uint16_t scan, ConsoleKey* out) {
    if (scan == 0) return 0;  // a sequence of a key we do not know: dropped
    out[0] = ConsoleKey{true, static_cast<uint16_t>(scan << 8)};
    return 1;
}

}  // namespace

int ConsoleKeyDecoder::flush_pending(ConsoleKey* out) {
    const int n = pending_count_;
    for (int i = 0; i < n; ++i) out[i] = ConsoleKey{false, pending_[i]};
    pending_count_ = 0;
    state_ = State::Plain;
    return n;
}

int ConsoleKeyDecoder::feed(uint8_t byte, int64_t now_ms, ConsoleKey* out) {
    switch (state_) {
    case State::Plain:
        if (byte != kEsc) {
            out[0] = ConsoleKey{false, byte};
            return 1;
        }
        pending_[0] = byte;
        pending_count_ = 1;
        escape_at_ms_ = now_ms;
        state_ = State::Escape;
        return 0;
    case State::Escape:
        if (byte == '[' || byte == 'O') {
            pending_[pending_count_++] = byte;
            state_ = byte == '[' ? State::Csi : State::Ss3;
            return 0;
        }
        if (byte == kEsc) {  // Esc pressed twice: the first one is a key
            const int n = flush_pending(out);
            return n + feed(byte, now_ms, out + n);
        }
        {  // Alt+key: ESC and the character, both characters
            const int n = flush_pending(out);
            out[n] = ConsoleKey{false, byte};
            return n + 1;
        }
    case State::Ss3:
        pending_count_ = 0;
        state_ = State::Plain;
        return emit_special(key_of_letter(byte), out);
    case State::LinuxFunction:
        pending_count_ = 0;
        state_ = State::Plain;
        return emit_special(byte >= 'A' && byte <= 'E' ? kScanF1 + (byte - 'A') : 0, out);
    case State::Discard:
        if (!((byte >= '0' && byte <= '9') || byte == ';')) state_ = State::Plain;
        return 0;
    case State::Csi:
        if (pending_count_ == 2 && byte == '[') {
            state_ = State::LinuxFunction;
            return 0;
        }
        if ((byte >= '0' && byte <= '9') || byte == ';') {
            if (pending_count_ < kMaxPending) {
                pending_[pending_count_++] = byte;
                return 0;
            }
            // Longer than any key's sequence: not a key, dropped whole.
            pending_count_ = 0;
            state_ = State::Discard;
            return 0;
        }
        {
            const int parameter = first_parameter(pending_, pending_count_);
            pending_count_ = 0;
            state_ = State::Plain;
            return emit_special(byte == '~' ? key_of_tilde(parameter) : key_of_letter(byte), out);
        }
    }
    return 0;
}

int ConsoleKeyDecoder::expire(int64_t now_ms, ConsoleKey* out, bool force) {
    if (pending_count_ == 0) return 0;
    if (!force && now_ms - escape_at_ms_ < kEscapeWaitMs) return 0;
    return flush_pending(out);
}

}  // namespace pexhost
