/*
 * Translates a key's script name into its scan code. Single letters and digits index small tables
 * directly, while longer names are searched for in a list that also says whether the "grey-" form
 * exists.
 */
#include "input/scan_codes.h"

#include <cstring>

namespace pc {

namespace {

struct NamedKey {
    const char* name;
    uint8_t make;
    bool has_grey;  // the separate cursor block has the same key, sent after 0xE0
};

// Set 1 make codes of the IBM AT/PS2 101-key layout.
constexpr NamedKey kNamedKeys[] = {
    {"esc", scan::kEsc, false},
    {"enter", scan::kEnter, false},
    {"space", scan::kSpace, false},
    {"tab", scan::kTab, false},
    {"up", scan::kUp, true},
    {"down", scan::kDown, true},
    {"left", scan::kLeft, true},
    {"right", scan::kRight, true},
    {"home", scan::kHome, true},
    {"end", scan::kEnd, true},
    {"pgup", scan::kPgUp, true},
    {"pgdn", scan::kPgDn, true},
    {"f1", 0x3B, false},
    {"f2", 0x3C, false},
    {"f3", 0x3D, false},
    {"f4", 0x3E, false},
    {"f5", 0x3F, false},
    {"f6", 0x40, false},
    {"f7", 0x41, false},
    {"f8", 0x42, false},
    {"f9", 0x43, false},
    {"f10", 0x44, false},
    {"f11", scan::kF11, false},
    {"f12", scan::kF12, false},
};

// Letters a..z and digits 0..9 by their place on the keyboard.
constexpr uint8_t kLetterMake[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // a..m
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // n..z
};
// The 0 key lies to the right of 9, so its code is the highest although it comes first here.
constexpr uint8_t kDigitMake[10] = {0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};  // 0..9

constexpr char kGreyPrefix[] = "grey-";
// Leaves out the terminating zero, giving 5.
constexpr size_t kGreyPrefixLength = sizeof kGreyPrefix - 1;

}  // namespace

bool key_by_name(const char* name, size_t length, ScanKey& key) {
    bool grey = false;
    // The strict comparison leaves at least one character after the prefix; a bare "grey-" keeps
    // its full length and matches nothing below.
    if (length > kGreyPrefixLength && std::memcmp(name, kGreyPrefix, kGreyPrefixLength) == 0) {
        grey = true;
        name += kGreyPrefixLength;
        length -= kGreyPrefixLength;
    }
    // "grey-a" skips this block and fails in the named list, as letters have no grey form.
    if (length == 1 && !grey) {
        if (name[0] >= 'a' && name[0] <= 'z') {
            key = ScanKey{kLetterMake[name[0] - 'a'], false};
            return true;
        }
        if (name[0] >= '0' && name[0] <= '9') {
            key = ScanKey{kDigitMake[name[0] - '0'], false};
            return true;
        }
        return false;
    }
    for (const NamedKey& k : kNamedKeys) {
        // Comparing lengths first keeps "f1" from matching "f10" and bounds the memcmp, since name
        // has no terminator.
        if (std::strlen(k.name) != length || std::memcmp(k.name, name, length) != 0) continue;
        if (grey && !k.has_grey) return false;
        // "grey-up" yields make 0x48 with the prefix flag set, plain "up" the same code without
        // it. On failure key is left untouched.
        key = ScanKey{k.make, grey};
        return true;
    }
    return false;
}

}  // namespace pc
