// From the entry to the first pass: the guard, the order of reads and
// draws, the key limits and the two draw operations.
#include <gtest/gtest.h>

#include "fake_host.h"
#include "menu.h"
#include "menu_loop.h"

namespace {

using Lines = std::vector<std::string>;

// A start-up that passes the ANSI guard sends this twice: before the first INI read and again
// before the ANSI file is shown.
const std::string CLEAR = "out \\e[40m\\e[2J";

// Start-up only: stops the plug-in at its first read of a key.
void start(fake::Host& host) {
    // With no keys scripted and no idle reads allowed, the first read of the loop ends the
    // plug-in, so end_plugin closes the log. A test must set its INI values before calling this.
    host.idle_reads_before_end = 0;
    fake::install(host);
    fake::run_menu(host);
}

// The settings reads that follow the second clear, in their fixed order. The five pex_ keys are
// read whatever the file says, the fade_ keys only as far as the fade count. l_delay fits a local
// call only, so this list does not suit a test with a connection speed.
Lines settings_reads(int fade_count) {
    Lines l = {"ini fadeout", "ini aftercol", "ini rolly",   "ini rolline",   "ini infdelay",
               "ini away",    "ini tagcolor", "ini tagback", "ini normcolor", "ini normback",
               "ini items",   "ini dead",     "ini fade",    "ini fkeys",     "ini l_delay"};
    for (int p = 1; p <= 5; ++p) l.push_back("ini pex_" + std::to_string(p));
    for (int f = 1; f <= fade_count; ++f) l.push_back("ini fade_" + std::to_string(f));
    return l;
}

Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The guard covers a count below 2, a missing path entry with argc 2, and a null argv with argc 3.
// It must act before the hook is registered, so the log is empty and the handler is still null.
TEST(Startup, ArgcZeroOrNoPathDoesNothingAtAll) {
    static char name[] = "LUMETTE";
    static char* no_path[] = {name, nullptr};
    struct Case {
        int16_t argc;
        char** argv;
    } cases[] = {
        {0, no_path}, {-1, no_path}, {1, no_path}, {2, no_path}, {3, nullptr},
    };
    for (const auto& c : cases) {
        fake::Host host;
        host.ini["items"] = "1";
        fake::install(host);
        fake::run_menu_argv(host, c.argc, c.argv);
        EXPECT_TRUE(host.log.empty()) << "argc " << c.argc;
        EXPECT_EQ(host.handler, nullptr);
    }
}

// Clearing the flags takes ANSI away. The hook is already registered by then, but no INI key is
// read and not one byte is sent.
TEST(Startup, CallerWithoutAnsiIsTurnedAwayBeforeTheFileIsRead) {
    fake::Host host;
    host.user_flags = 0;
    host.ini["items"] = "1";
    start(host);
    EXPECT_EQ(host.log, (Lines{"install_handler 6", "end_plugin"}));
    EXPECT_EQ(host.output, "");
}

// Each item is read and faded in before the next is read, so the two kinds of lines alternate. The
// inf colours 8, 7 and 15 become 1;30, 0;37 and 1;37, and normback 1 becomes 44. The highlight on
// item 1 comes last, in tagcolor 14 on background 40, since tagback is unset.
TEST(Startup, ReadsAndDrawsInTheFixedOrderWithFadeIn) {
    fake::Host host;
    host.ini = {{"ansi", "main.ans"}, {"pex", "HELLO x"}, {"inf", "3"},      {"inf_1", "8"},    {"inf_2", "7"},
                {"inf_3", "15"},      {"infdelay", "40"}, {"normback", "1"}, {"items", "2"},    {"fade", "2"},
                {"x_1", "10"},        {"y_1", "5"},       {"k_1", "m"},      {"t_1", "Mail"},   {"x_2", "10"},
                {"y_2", "6"},         {"k_2", "F"},       {"t_2", "Files"},  {"tagcolor", "14"}};
    start(host);
    Lines fade_in_1, fade_in_2;
    for (const char* c : {"\\e[1;30m", "\\e[0;37m", "\\e[1;37m"}) {
        fade_in_1 = fade_in_1 + Lines{"out \\e[5;10H", std::string("out ") + c, "out \\e[44m", "out Mail", "delay 40"};
        fade_in_2 = fade_in_2 + Lines{"out \\e[6;10H", std::string("out ") + c, "out \\e[44m", "out Files", "delay 40"};
    }
    const Lines expected =
        Lines{"install_handler 6", CLEAR,       "ini ansi", "ini pex",         "ini inf",        "ini inf_1",
              "ini inf_2",         "ini inf_3", CLEAR,      "menu 5 main.ans", "menu 60 HELLO x"} +
        settings_reads(2) + Lines{"ini x_1", "ini y_1", "ini k_1", "ini t_1"} + fade_in_1 +
        Lines{"ini x_2", "ini y_2", "ini k_2", "ini t_2"} + fade_in_2 +
        Lines{"out \\e[5;10H", "out \\e[1;33m", "out \\e[40m", "out Mail", "end_plugin"};
    EXPECT_EQ(fake::calls(host, {"install", "out", "ini", "menu", "delay", "end"}), expected);
    EXPECT_EQ(menu_items[1].hotkey, 'M');
    EXPECT_EQ(menu_state.selected, 1);
    EXPECT_EQ(menu_state.fade_item, 2);
    EXPECT_EQ(menu_state.roll_pos, 0);
}

// Without inf an item is drawn once and without a delay. A missing normcolor counts as 0 and gives
// 0;30; a missing tagcolor means that no highlight follows; a missing k_1 leaves the hotkey at 0.
TEST(Startup, MinimalFileDrawsAtOnceInColourZeroAndShowsNoHighlight) {
    fake::Host host;
    host.ini = {{"ansi", "m.ans"}, {"items", "1"}, {"x_1", "3"}, {"y_1", "4"}, {"t_1", "Go"}};
    start(host);
    const Lines expected = Lines{"install_handler 6", CLEAR, "ini ansi", "ini pex", "ini inf", CLEAR, "menu 5 m.ans"} +
                           settings_reads(0) + Lines{"ini x_1", "ini y_1", "ini k_1", "ini t_1"} +
                           Lines{"out \\e[4;3H", "out \\e[0;30m", "out \\e[40m", "out Go", "end_plugin"};
    EXPECT_EQ(fake::calls(host, {"install", "out", "ini", "menu", "delay", "end"}), expected);
    EXPECT_EQ(menu_items[1].hotkey, 0);
}

TEST(Startup, EmptyAnsiStillShowsAndEmptyPexRunsNothing) {
    fake::Host host;
    start(host);
    EXPECT_EQ(fake::calls(host, {"menu"}), Lines{"menu 5 "});
}

// A negative inf differs from none: the items are not drawn at all, where inf 0 draws them once.
// tagcolor 0 keeps the highlight out too, so only the two clears remain.
TEST(Startup, NegativeInfReadsNoColoursAndDrawsNoItem) {
    fake::Host host;
    host.ini = {{"inf", "-2"}, {"items", "2"}, {"t_1", "A"}, {"t_2", "B"}, {"tagcolor", "0"}};
    start(host);
    EXPECT_TRUE(fake::calls(host, {"ini inf_"}).empty());
    EXPECT_EQ(fake::calls(host, {"out"}), (Lines{CLEAR, CLEAR}));
}

// Speed 0 means a local call. Only the key that fits the call is read, and its value ends up in
// attract_delay.
TEST(Startup, AttractDelayKeyDependsOnLocalOrRemoteCall) {
    struct Case {
        uint32_t speed;
        const char* key;
        int16_t delay;
    } cases[] = {
        {0, "ini l_delay", 11},
        {28800, "ini o_delay", 22},
    };
    for (const auto& c : cases) {
        fake::Host host;
        host.connection_speed = c.speed;
        host.ini = {{"l_delay", "11"}, {"o_delay", "22"}};
        start(host);
        EXPECT_EQ(fake::calls(host, {"ini l_", "ini o_"}), Lines{c.key});
        EXPECT_EQ(menu_settings.attract_delay, c.delay);
    }
}

// Each text is cut to its own limit less one, so ansi with a limit of 80 keeps 79. For numbers the
// sign takes one of the four characters: "123456" gives 1234, but "-12345" gives -123. A hotkey
// keeps its first character as a capital, and 200 becomes 200 - 256 = -56.
TEST(Startup, KeyLimitsKeepOneCharacterLessThanTheLimit) {
    const std::string long_text(300, 'x');
    fake::Host host;
    host.ini = {{"ansi", long_text},  {"pex", long_text}, {"rolline", long_text}, {"fkeys", long_text},
                {"pex_3", long_text}, {"items", "1"},     {"t_1", long_text},     {"k_1", "qx"},
                {"x_1", "123456"},    {"y_1", "-12345"},  {"fade", "1"},          {"fade_1", "200"}};
    start(host);
    EXPECT_EQ(std::string(menu_settings.ansi).size(), 79u);
    EXPECT_EQ(std::string(menu_settings.pex).size(), 199u);
    EXPECT_EQ(std::string(menu_settings.rolline).size(), 78u);
    EXPECT_EQ(std::string(menu_settings.fkeys).size(), 99u);
    EXPECT_EQ(std::string(menu_settings.cycle_pex[3]).size(), 199u);
    EXPECT_EQ(std::string(menu_items[1].text).size(), 79u);
    EXPECT_EQ(menu_items[1].hotkey, 'Q');
    EXPECT_EQ(menu_items[1].x, 1234);  // four characters of a number count
    EXPECT_EQ(menu_items[1].y, -123);
    EXPECT_EQ(menu_settings.fade_colors[1], -56);  // 200 cut to 8 bits, with sign
}

// 99 is the last count that passes unchanged; 100 and 9999 are cut to it, and entry 100 is never
// read. The underscore in the prefixes keeps infdelay and fadeout out of the counts.
TEST(Startup, CountsAboveTheTablesClampToNinetyNine) {
    struct Case {
        const char* key;
        const char* numbered;
    } cases[] = {
        {"inf", "ini inf_"},
        {"fade", "ini fade_"},
        {"items", "ini t_"},
    };
    for (const auto& c : cases) {
        for (const char* value : {"99", "100", "9999"}) {
            fake::Host host;
            host.ini[c.key] = value;
            start(host);
            EXPECT_EQ(fake::calls(host, {c.numbered}).size(), 99u) << c.key << "=" << value;
            EXPECT_EQ(fake::calls(host, {std::string(c.numbered) + "100"}).size(), 0u);
        }
    }
}

TEST(Startup, NegativeItemsCountAsNone) {
    fake::Host host;
    host.ini = {{"items", "-5"}, {"tagcolor", "14"}};
    start(host);
    EXPECT_EQ(items, 0);
    EXPECT_EQ(menu_state.fade_item, 0);
}

// The draw functions are called directly on records and colours set by hand, after install has
// reset the plug-in. With tagcolor 0 the tagged form sends nothing. A tagback of 9 leaves out the
// background line, while 3 gives 46. The percent sign in "100% free" must come out unchanged.
TEST(Startup, DrawItemNormalAndTaggedSendTheirFourOutputs) {
    fake::Host host;
    fake::install(host);
    menu_items[3] = MenuItem{10, 5, 'M', "Mail"};
    menu_items[4] = MenuItem{1, 2, 'P', "100% free"};
    normcolor = 7;
    normback = 1;
    struct Case {
        int16_t tag, back;
        void (*draw)(int16_t);
        int16_t item;
        Lines out;
    } cases[] = {
        {0, 0, draw_item_normal, 3, {"out \\e[5;10H", "out \\e[0;37m", "out \\e[44m", "out Mail"}},
        {0, 0, draw_item_normal, 4, {"out \\e[2;1H", "out \\e[0;37m", "out \\e[44m", "out 100% free"}},
        {0, 5, draw_item_tagged, 3, {}},
        {14, 9, draw_item_tagged, 3, {"out \\e[5;10H", "out \\e[1;33m", "out Mail"}},
        {14, 3, draw_item_tagged, 3, {"out \\e[5;10H", "out \\e[1;33m", "out \\e[46m", "out Mail"}},
    };
    for (const auto& c : cases) {
        host.log.clear();
        tagcolor = c.tag;
        tagback = c.back;
        c.draw(c.item);
        EXPECT_EQ(host.log, c.out);
    }
}

// At column 80 only the cursor move is left out; the colours and the text are still sent, wherever
// the cursor stands.
TEST(Startup, ItemOffTheScreenGetsNoCursorMove) {
    fake::Host host;
    host.ini = {{"items", "1"}, {"x_1", "80"}, {"y_1", "3"}, {"t_1", "Off"}, {"normcolor", "7"}};
    start(host);
    EXPECT_EQ(fake::calls(host, {"out"}), (Lines{CLEAR, CLEAR, "out \\e[0;37m", "out \\e[40m", "out Off"}));
}

}  // namespace
