// A caller's text in the sysop's log: one line whatever it holds, cut short.
#include <gtest/gtest.h>

#include <string>

#include "nodes/log_text.h"

namespace pexhost {
namespace {

using namespace std::string_literals;

TEST(LoggedText, NothingRawAndNothingLong) {
    const struct {
        std::string text;
        size_t limit;
        std::string shown;
    } rows[] = {
        {"xterm-256color", kLoggedTextLimit, "xterm-256color"},
        {"xterm\npexhost: listener stopped", kLoggedTextLimit, "xterm\\x0apexhost: listener stopped"},
        {"\x1b[2J\r", kLoggedTextLimit, "\\x1b[2J\\x0d"},
        {"a\\x0a", kLoggedTextLimit, "a\\\\x0a"},  // a backslash cannot fake an escape
        {"nul\0and\x7f\xff"s, kLoggedTextLimit, "nul\\x00and\\x7f\\xff"},
        {"\xc3\xa9", kLoggedTextLimit, "\\xc3\\xa9"},
        {"abcdef", 4, "abcd..."},
        {"abcd", 4, "abcd"},
        {"\n\n\n", 2, "\\x0a\\x0a..."},
        {"", kLoggedTextLimit, ""},
    };
    for (const auto& row : rows) EXPECT_EQ(logged_text(row.text, row.limit), row.shown) << row.shown;
    EXPECT_EQ(logged_text(std::string(10'000, 'x')).size(), kLoggedTextLimit + 3);
}

}  // namespace
}  // namespace pexhost
