// Colour, cursor and clear sequences, the hand-off keystroke and the hook.
#include <gtest/gtest.h>

#include "fake_host.h"
#include "menu.h"
#include "terminal.h"

namespace {

// One table row for both colour tests. The expected text is in the form fake::visible gives, so
// the table spells escapes with a doubled backslash.
struct ColourCase {
    int16_t colour;
    const char* bytes;  // \e = ESC; "" = nothing sent
};

TEST(Terminal, ForegroundSequencesAndBounds) {
    // The colour numbers are PC ones, where 1 is blue and 4 is red. ANSI numbers these the other
    // way round, so 1 gives 34 and 4 gives 31. From 8 on the same eight codes return with the bold
    // prefix 1 in place of 0.
    const ColourCase cases[] = {
        {0, "\\e[0;30m"},  {1, "\\e[0;34m"},  {2, "\\e[0;32m"},  {3, "\\e[0;36m"},  {4, "\\e[0;31m"},
        {5, "\\e[0;35m"},  {6, "\\e[0;33m"},  {7, "\\e[0;37m"},  {8, "\\e[1;30m"},  {9, "\\e[1;34m"},
        {10, "\\e[1;32m"}, {11, "\\e[1;36m"}, {12, "\\e[1;31m"}, {13, "\\e[1;35m"}, {14, "\\e[1;33m"},
        {15, "\\e[1;37m"}, {16, ""},          {-1, ""},          {255, ""},         {-32768, ""},
    };
    for (const auto& c : cases) {
        fake::Host host;
        fake::install(host);
        send_foreground(c.colour);
        EXPECT_EQ(fake::visible(host.output), c.bytes) << "colour " << c.colour;
    }
}

TEST(Terminal, BackgroundSequencesAndBounds) {
    // Backgrounds stop at 7. There is no leading "0;", which would reset the foreground chosen
    // before.
    const ColourCase cases[] = {
        {0, "\\e[40m"}, {1, "\\e[44m"}, {2, "\\e[42m"}, {3, "\\e[46m"}, {4, "\\e[41m"}, {5, "\\e[45m"},
        {6, "\\e[43m"}, {7, "\\e[47m"}, {8, ""},        {-1, ""},       {15, ""},
    };
    for (const auto& c : cases) {
        fake::Host host;
        fake::install(host);
        send_background(c.colour);
        EXPECT_EQ(fake::visible(host.output), c.bytes) << "colour " << c.colour;
    }
}

TEST(Terminal, CursorSequenceRowFirstAndItsBounds) {
    // x is the column and y the row, but the sequence puts the row first: (79, 24) gives 24;79.
    // Either value above its limit suppresses the whole sequence, while zero and negative values
    // go out unchanged.
    struct Case {
        int16_t x, y;
        const char* bytes;
    } cases[] = {
        {79, 24, "\\e[24;79H"}, {1, 1, "\\e[1;1H"}, {10, 5, "\\e[5;10H"},   {80, 1, ""}, {1, 25, ""}, {80, 25, ""},
        {32767, 0, ""},         {0, 0, "\\e[0;0H"}, {-3, -7, "\\e[-7;-3H"},
    };
    for (const auto& c : cases) {
        fake::Host host;
        fake::install(host);
        goto_xy(c.x, c.y);
        EXPECT_EQ(fake::visible(host.output), c.bytes) << c.x << "," << c.y;
    }
}

TEST(Terminal, ClearScreenIsOneOutputOfBlackThenErase) {
    fake::Host host;
    fake::install(host);
    clear_screen();
    // The log holds one entry per output call, so sending the two sequences separately would fail
    // here even with the same bytes.
    EXPECT_EQ(fake::calls(host, {"out"}), std::vector<std::string>{"out \\e[40m\\e[2J"});
}

TEST(Terminal, StuffKeyStoresLowByteWithScanCodeZero) {
    // Expected values are the argument's low byte read as unsigned: 0x4D41 keeps 0x41, which is
    // 65, and -31 becomes 0xE1, which is 225.
    struct Case {
        int16_t c;
        const char* line;
    } cases[] = {
        {'M', "stuff_key 77 scan 0"},
        {0x4D41, "stuff_key 65 scan 0"},  // only the low 8 bits count
        {-31, "stuff_key 225 scan 0"},
        {0, "stuff_key 0 scan 0"},
    };
    for (const auto& c : cases) {
        fake::Host host;
        fake::install(host);
        stuff_key(c.c);
        EXPECT_EQ(fake::calls(host, {"stuff_key"}), std::vector<std::string>{c.line});
        EXPECT_EQ(host.output, "");
    }
}

TEST(Terminal, HookTakesTheSevenSpecialKeysOnly) {
    // Special keys carry a scan code in the high byte and zero in the low byte. 0x1C0D has a
    // character in its low byte and is refused.
    struct Case {
        int16_t code;
        int16_t taken;
    } cases[] = {
        {KEY_F1, 1},   {KEY_HOME, 1},        {KEY_UP, 1}, {KEY_LEFT, 1},          {KEY_RIGHT, 1}, {KEY_END, 1},
        {KEY_DOWN, 1}, {0x3C00, 0} /* F2 */, {'a', 0},    {0x4900, 0} /* PgUp */, {0, 0},         {0x1C0D, 0},
    };
    for (const auto& c : cases) {
        fake::Host host;
        fake::install(host);
        EXPECT_EQ(on_function_key(c.code), c.taken) << std::hex << c.code;
        EXPECT_EQ(function_key_pending, c.taken);
        // The pending values are globals, so a refused key must read 0 here even after the taken
        // keys earlier in the table.
        EXPECT_EQ(pending_function_key, c.taken ? c.code : 0);
        EXPECT_TRUE(host.log.empty()) << "the hook calls no host service";
    }
}

TEST(Terminal, SecondSpecialKeyReplacesTheFirst) {
    fake::Host host;
    fake::install(host);
    // There is a single pending slot, not a queue.
    on_function_key(KEY_UP);
    on_function_key(KEY_DOWN);
    EXPECT_EQ(pending_function_key, KEY_DOWN);
}

TEST(Terminal, InstallHookRegistersThenClearsOrEnds) {
    // Only the ANSI bit decides: all bits set still clears the screen, and all bits except that
    // one still ends the plugin.
    struct Case {
        uint32_t flags;
        std::vector<std::string> log;
        bool ended;
    } cases[] = {
        {PEX_USER_FLAG_ANSI, {"install_handler 6", "out \\e[40m\\e[2J"}, false},
        {0xFFFFFFFFu, {"install_handler 6", "out \\e[40m\\e[2J"}, false},
        {0, {"install_handler 6", "end_plugin"}, true},
        {~PEX_USER_FLAG_ANSI, {"install_handler 6", "end_plugin"}, true},
    };
    for (const auto& c : cases) {
        fake::Host host;
        host.user_flags = c.flags;
        fake::install(host);
        fake::run_guarded(host, install_key_hook);
        // The whole log is compared in order, so the handler has to be registered before the ANSI
        // decision on both paths.
        EXPECT_EQ(host.log, c.log);
        EXPECT_EQ(host.ended_by_end_plugin, c.ended);
        EXPECT_NE(host.handler, nullptr);
    }
}

}  // namespace
