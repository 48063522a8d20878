// A remote caller's cursor keys in every form a terminal sends them reach
// a PEX as ESC [ A..D; every other byte passes as it came, in order, and
// what only began like such a key goes on once its hold is over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/cursor_key_forms.h"

namespace pexhost {
namespace {

using namespace std::string_literals;

// The pieces come 10 ms apart; the rest is let go when the input ends.
std::string through(const std::vector<std::string>& pieces, bool end = true) {
    CursorKeyForms forms;
    std::string got;
    uint8_t out[CursorKeyForms::kMaxOut];
    int64_t now = 0;
    for (const std::string& piece : pieces) {
        for (const char c : piece) {
            const int n = forms.feed(static_cast<uint8_t>(c), now, out);
            got.append(reinterpret_cast<char*>(out), static_cast<size_t>(n));
        }
        now += 10;
        const int n = forms.expire(now, out);
        got.append(reinterpret_cast<char*>(out), static_cast<size_t>(n));
    }
    if (end) {
        const int n = forms.expire(now, out, true);
        got.append(reinterpret_cast<char*>(out), static_cast<size_t>(n));
    }
    return got;
}

TEST(CursorKeyForms, EveryFormBecomesThePlainOne) {
    const struct {
        const char* name;
        std::vector<std::string> pieces;
        std::string plain;
    } rows[] = {
        {"plain form", {"\x1b[A\x1b[B\x1b[C\x1b[D"}, "\x1b[A\x1b[B\x1b[C\x1b[D"},
        {"application cursor mode", {"\x1bOA\x1bOB\x1bOC\x1bOD"}, "\x1b[A\x1b[B\x1b[C\x1b[D"},
        {"modifiers", {"\x1b[1;5B\x1b[1;2C\x1b[1;16A"}, "\x1b[B\x1b[C\x1b[A"},
        {"split anywhere", {"\x1b", "O", "B", "\x1b[1", ";", "5", "C"}, "\x1b[B\x1b[C"},
        {"keys among characters", {"x\x1bOBy\x1b[1;3Dz"}, "x\x1b[By\x1b[Dz"},
        {"other keys pass as they are",
         {"\x1bOP\x1b[1;5P\x1b[11~\x1b[5~\x1b[H"},
         "\x1bOP\x1b[1;5P\x1b[11~\x1b[5~\x1b[H"},
        {"Alt-O and Alt-[", {"\x1bOx\x1b[x"}, "\x1bOx\x1b[x"},
        {"ESC [ 1 A is no modified key", {"\x1b[1A"}, "\x1b[1A"},
        {"a modifier too long", {"\x1b[1;123B"}, "\x1b[1;123B"},
        {"Esc twice, then a key", {"\x1b\x1b\x1bOA"}, "\x1b\x1b\x1b[A"},
        {"a lone Esc at the end", {"q\x1b"}, "q\x1b"},
        {"ESC O at the end", {"\x1bO"}, "\x1bO"},
        {"bytes of every value", {"\0\x7f\xff\r\n"s}, "\0\x7f\xff\r\n"s},
    };
    for (const auto& row : rows) EXPECT_EQ(through(row.pieces), row.plain) << row.name;
}

TEST(CursorKeyForms, WhatBeganLikeAKeyWaitsNoLongerThanTheHold) {
    CursorKeyForms forms;
    uint8_t out[CursorKeyForms::kMaxOut];
    EXPECT_EQ(forms.feed(0x1b, 0, out), 0);
    EXPECT_EQ(forms.feed('O', 30, out), 0);
    EXPECT_EQ(forms.expire(30 + CursorKeyForms::kHoldMs - 1, out), 0);  // the hold runs from the last byte
    ASSERT_EQ(forms.expire(30 + CursorKeyForms::kHoldMs, out), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 2), "\x1bO");
    EXPECT_EQ(forms.held(), 0);
    EXPECT_EQ(forms.feed('B', 200, out), 1);  // now only a letter
    EXPECT_EQ(out[0], 'B');
}

}  // namespace
}  // namespace pexhost
