/*
 * Runs menu text through parse_menu and flattens the result with describe, so one string
 * comparison covers order, keys, function numbers, data and line numbers. Key matching is tested
 * apart from parsing, on entries built by hand. The two tests share no state.
 */
#include <gtest/gtest.h>

#include "home/host_menu.h"

namespace pexhost {
namespace {

// The brackets round the data make a stray leading or trailing blank show up in a mismatch.
std::string describe(const HostMenu& menu) {
    std::string text;
    for (const MenuEntry& e : menu.entries) {
        text += e.autoexec ? std::string("auto") : std::string(1, static_cast<char>(e.key));
        text += " " + std::to_string(e.function) + " [" + e.data + "] @" + std::to_string(e.line) + "\n";
    }
    return text;
}

TEST(HostMenu, ReadsEntriesAndReportsBadLines) {
    // Blank and comment lines still count: after an empty second line, the m entry is at @3. The
    // byte order mark is a literal of its own because a hex escape runs on: written together,
    // \xBFa would swallow the a of auto.
    const struct {
        const char* what;
        const char* text;
        const char* entries;
        size_t errors;
    } cases[] = {
        {"entries", "auto 60 lumette menus/main.lbm\nB 5 bulletin\nG 2\n",
         "auto 60 [lumette menus/main.lbm] @1\nB 5 [bulletin] @2\nG 2 [] @3\n", 0},
        {"CR LF, tabs, blanks", "  AUTO\t5\t main \r\n\r\nm  1  messages  \r\n",
         "auto 5 [main] @1\nm 1 [messages] @3\n", 0},
        {"comments", "# a comment\n; another\nQ 2\n", "Q 2 [] @3\n", 0},
        {"data keeps inner blanks", "T 3 date '+%H:%M  %d'\n", "T 3 [date '+%H:%M  %d'] @1\n", 0},
        {"key too long", "BB 5 x\nC 5 y\n", "C 5 [y] @2\n", 1},
        {"no function", "B\n", "", 1},
        {"function not a number", "B five bulletin\n", "", 1},
        {"function with junk", "B 5x bulletin\n", "", 1},
        {"empty", "", "", 0},
        {"byte order mark",
         "\xEF\xBB\xBF"
         "auto 5 main\n",
         "auto 5 [main] @1\n", 0},
        {"byte order mark only at the start",
         "Q 2\n\xEF\xBB\xBF"
         "auto 5 main\n",
         "Q 2 [] @1\n", 1},
    };
    for (const auto& c : cases) {
        std::vector<MenuLineError> errors;
        const HostMenu menu = parse_menu("main", c.text, errors);
        EXPECT_EQ(describe(menu), c.entries) << c.what;
        EXPECT_EQ(errors.size(), c.errors) << c.what;
    }
}

TEST(HostMenu, LettersMatchEitherCaseOtherKeysExactly) {
    MenuEntry letter{false, 'b', 5, "", 1};
    MenuEntry digit{false, '1', 5, "", 2};
    MenuEntry autoexec{true, 0, 5, "", 3};
    EXPECT_TRUE(entry_matches(letter, 'B'));
    EXPECT_TRUE(entry_matches(letter, 'b'));
    EXPECT_FALSE(entry_matches(letter, 'C'));
    EXPECT_TRUE(entry_matches(digit, '1'));
    EXPECT_FALSE(entry_matches(digit, '!'));
    // An autoexec entry holds key 0, so comparing keys alone would match here; the flag has to
    // rule it out.
    EXPECT_FALSE(entry_matches(autoexec, 0));
}

}  // namespace
}  // namespace pexhost
