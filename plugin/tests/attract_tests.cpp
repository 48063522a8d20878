// The attract cycle: its pace in passes, the roller window, the colour
// cycle in both modes, the cycle PEXes and the random pick.
#include <gtest/gtest.h>

#include "attract.h"
#include "menu.h"
#include "menu_fixture.h"
#include "menu_loop.h"

namespace {

using fake::ItemDef;
using Lines = std::vector<std::string>;

// The left side is taken by value, so it is a copy that can be extended and returned; the operands
// stay unchanged.
Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One attract step due now (the loop's pass count past the delay).
void step() {
    // 1 is past the delay only because cycle_menu sets l_delay to 0; with a larger l_delay the
    // step would not be due.
    menu_state.poll_count = 1;
    attract_step();
}

// Kept outside run_passes, which takes no arguments. Set it before each call, because the loop
// counts it down to 0.
int passes_left;
void run_passes() {
    for (; passes_left > 0; --passes_left) run_loop_pass();
}

// The steps are the passes, counted from 1, on which an attract step ran. The first comes after
// l_delay passes and later ones every l_delay + 1: a delay of 3 gives 3, 7, 11. A delay of 0 or
// below steps on every pass.
TEST(AttractPace, StepsCountedInPasses) {
    struct Case {
        const char* delay;
        const char* fade;
        int passes;
        std::vector<int> steps;
    } cases[] = {
        {"0", "2", 4, {1, 2, 3, 4}}, {"-5", "2", 3, {1, 2, 3}},          {"1", "2", 6, {1, 3, 5}},
        {"3", "2", 12, {3, 7, 11}},  {"100", "2", 310, {100, 201, 302}}, {"0", "0", 5, {}},
        {"0", "-1", 2, {1, 2}},  // only 0 switches the cycle off
    };
    for (const auto& c : cases) {
        fake::Host host;
        fake::add_items(host, {{1, 1, "a", "A"}, {1, 2, "b", "B"}, {1, 3, "c", "C"}});
        host.ini.insert({{"tagcolor", "14"}, {"l_delay", c.delay}, {"fade", c.fade}});
        host.idle_reads_before_end = 1 << 30;
        fake::start_menu(host);
        std::vector<int> steps;
        for (int pass = 1; pass <= c.passes; ++pass) {
            passes_left = 1;
            fake::run_guarded(host, run_passes);
            // A step sets the count back to 0, so a zero right after a pass marks that pass as one
            // that stepped. This is why the passes are run one by one.
            if (menu_state.poll_count == 0) steps.push_back(pass);
        }
        EXPECT_EQ(steps, c.steps) << "delay " << c.delay << " fade " << c.fade;
    }
}

// The first of the three passes reaches INT32_MAX and the other two must leave it there; one more
// increment would be signed overflow, which is undefined. The definition sets no fade, so no step
// resets the count.
TEST(AttractPace, PollCountSaturatesInsteadOfOverflowing) {
    fake::Host host;
    host.idle_reads_before_end = 1 << 30;
    fake::start_menu(host);
    menu_state.poll_count = INT32_MAX - 1;
    passes_left = 3;
    fake::run_guarded(host, run_passes);
    EXPECT_EQ(menu_state.poll_count, INT32_MAX);
}

// The five cells of one roller step at window column `pos` of rolline `text` on `row`.
Lines roller_cells(const std::string& text, int pos, int row) {
    // Dark grey, light grey and bright yellow, mirrored around the middle cell. The log shows the
    // ESC character as the two characters \e.
    static const char* colours[] = {"\\e[1;30m", "\\e[0;37m", "\\e[1;33m", "\\e[0;37m", "\\e[1;30m"};
    Lines l = {"out \\e[40m"};
    for (int k = 0; k < 5; ++k) {
        l.push_back("out \\e[" + std::to_string(row) + ";" + std::to_string(pos + k) + "H");
        l.push_back(std::string("out ") + colours[k]);
        // The cell at column pos shows text[pos + 1], counted from 0. Past the end of the text the
        // cursor move and the colour are still expected, but no character: for ten characters at
        // column 6, indexes 7 to 9 are shown and 10 and 11 are not.
        size_t index = static_cast<size_t>(pos + k + 1);
        if (index < text.size()) l.push_back(std::string("out ") + text[index]);
    }
    return l;
}

// Ten characters give columns 1 to 6 and then 1 again. With five characters or fewer, length minus
// four is at most 1, so the window stays at column 1.
TEST(Roller, WindowRunsFromOneToLengthMinusFourThenStartsAgain) {
    struct Case {
        std::string text;
        std::vector<int> positions;
    } cases[] = {
        {"0123456789", {1, 2, 3, 4, 5, 6, 1, 2}},
        {"abc", {1, 1, 1}},
        {"abcd", {1, 1}},
        {"abcde", {1, 1}},
        {"abcdef", {1, 2, 1}},
        {std::string(78, 'z'), {1, 2}},
    };
    for (const auto& c : cases) {
        fake::Host host;
        host.ini.insert({{"rolline", c.text}, {"rolly", "23"}});
        fake::start_menu(host);
        Lines expected;
        for (int pos : c.positions) {
            fake::run_guarded(host, roll_step);
            expected = expected + roller_cells(c.text, pos, 23);
        }
        // The whole log is compared, not a selection of calls, so any logged call besides the
        // cells fails the test, including one left over from start_menu.
        EXPECT_EQ(host.log, expected) << c.text;
    }
}

TEST(Roller, TenCharactersAtColumnSixShowsThreeAndLeavesTwoBlank) {
    fake::Host host;
    host.ini.insert({{"rolline", "0123456789"}, {"rolly", "2"}});
    fake::start_menu(host);
    // The position is advanced before the cells are drawn, so 5 here means a window at column 6.
    menu_state.roll_pos = 5;
    roll_step();
    EXPECT_EQ(fake::calls(host, {"out"}),
              (Lines{"out \\e[40m", "out \\e[2;6H", "out \\e[1;30m", "out 7", "out \\e[2;7H", "out \\e[0;37m", "out 8",
                     "out \\e[2;8H", "out \\e[1;33m", "out 9", "out \\e[2;9H", "out \\e[0;37m", "out \\e[2;10H",
                     "out \\e[1;30m"}));
}

// selected and fade_item are the state before the pick, rands the raw values handed out by the
// fake, and draws the number of rand calls expected. A raw value r stands for item r % items + 1.
struct PickCase {
    const char* name;
    int16_t items, selected, fade_item;
    std::vector<int16_t> rands;
    int16_t expected;
    size_t draws;
};

TEST(PickFadeItem, RejectsHighlightAndLastDraw) {
    // With two items, draws 0 and 2 both give item 1, the highlight, and draw 1 gives item 2,
    // which is accepted although it was the last one. A rejected draw also replaces the value that
    // the next draw is compared with: with highlight 1 and last item 3, draw 0 gives 1 and is
    // rejected, after which draw 2 may give 3 again.
    const PickCase cases[] = {
        {"one item: always the highlighted one", 1, 1, 1, {5}, 1, 1},
        {"two items: never the highlight", 2, 1, 2, {0, 2, 1}, 2, 3},
        {"two items: the same item again is fine", 2, 2, 1, {0}, 1, 1},
        {"three items: not the one just ended", 3, 2, 1, {0, 2}, 3, 2},
        {"three items: not the highlight", 3, 2, 3, {1, 0}, 1, 2},
        {"after a rejected draw the rejected value is compared", 3, 1, 3, {0, 2}, 3, 2},
        {"the remainder of the draw picks the item", 99, 1, 50, {32767}, 32767 % 99 + 1, 1},
    };
    for (const auto& c : cases) {
        fake::Host host;
        fake::start_menu(host);
        items = c.items;
        menu_state.selected = c.selected;
        menu_state.fade_item = c.fade_item;
        host.rands = c.rands;
        pick_fade_item();
        EXPECT_EQ(menu_state.fade_item, c.expected) << c.name;
        EXPECT_EQ(fake::calls(host, {"rand"}).size(), c.draws) << c.name;
    }
}

TEST(PickFadeItem, ThreeOrMoreItemsNeverPickHighlightOrPreviousOnFirstDraw) {
    fake::Host host;
    fake::start_menu(host);
    items = 5;
    for (int16_t r = 0; r < 200; ++r) {
        menu_state.selected = static_cast<int16_t>(r % 5 + 1);
        menu_state.fade_item = static_cast<int16_t>((r * 7) % 5 + 1);
        const int16_t before = menu_state.fade_item;
        // Four consecutive values give four different items out of five. For r = 1 the highlight
        // is item 2, so draw 1 (item 2) is rejected and draw 2 (item 3) is taken.
        host.rands = {r, static_cast<int16_t>(r + 1), static_cast<int16_t>(r + 2), static_cast<int16_t>(r + 3)};
        host.rand_index = 0;
        // The rand calls are counted from the log, so those of earlier rounds must go first.
        host.log.clear();
        pick_fade_item();
        EXPECT_NE(menu_state.fade_item, menu_state.selected);
        if (fake::calls(host, {"rand"}).size() == 1) {
            EXPECT_NE(menu_state.fade_item, before);
        }
    }
}

// A tagcolor other than 0 selects tag mode. The two fade colours, 9 and 3, are sent as 1;34 and
// 0;36. pex_2 is left out on purpose of the numbering: the tests expect pex_3 to run despite the
// gap.
std::map<std::string, std::string> cycle_menu() {
    return {{"tagcolor", "14"}, {"fade", "2"},        {"fade_1", "9"}, {"fade_2", "3"},
            {"pex_1", "ONE"},   {"pex_3", "THREE x"}, {"l_delay", "0"}};
}

// After the start the cycle stands at its last colour, so the first step uses fade_2 and the
// second already wraps. Draw 1 gives 1 % 3 + 1 = item 2.
TEST(AttractCycle, TagModeColoursLastItemThenWrapsWithPexesAndPick) {
    fake::Host host;
    fake::add_items(host, {{1, 1, "a", "A"}, {1, 2, "b", "B"}, {1, 3, "c", "C"}});
    for (const auto& [k, v] : cycle_menu()) host.ini[k] = v;
    host.rands = {1};  // item 2
    fake::start_menu(host);
    fake::run_guarded(host, step);
    fake::run_guarded(host, step);
    EXPECT_EQ(fake::calls(host, {"out", "menu", "rand"}),
              (Lines{"out \\e[0;36m", "out \\e[3;1H", "out \\e[40m", "out C",     // last item, fade_colors[2]
                     "menu 60 ONE", "menu 60 THREE x", "rand",                    // the wrap
                     "out \\e[1;34m", "out \\e[2;1H", "out \\e[40m", "out B"}));  // new item, fade_colors[1]
}

// After a move the very first step wraps, where a fresh start would first show fade_2. Draw 1
// gives item 2, now the highlight, and is rejected; draw 0 gives item 1.
TEST(AttractCycle, MoveRestartsTheCycleOnAFreshItem) {
    fake::Host host;
    fake::add_items(host, {{1, 1, "a", "A"}, {1, 2, "b", "B"}, {1, 3, "c", "C"}});
    for (const auto& [k, v] : cycle_menu()) host.ini[k] = v;
    host.rands = {1, 0};  // item 2 is the new highlight: drawn again, then item 1
    fake::start_menu(host);
    fake::dispatch(host, 'b');
    // Drops the output of the move itself, so that only the step is compared.
    host.log.clear();
    fake::run_guarded(host, step);
    EXPECT_EQ(fake::calls(host, {"out", "menu", "rand"}),
              (Lines{"menu 60 ONE", "menu 60 THREE x", "rand", "rand", "out \\e[1;34m", "out \\e[1;1H", "out \\e[40m",
                     "out A"}));
}

// The roller starts at column 1, so its five cells show indexes 2 to 6 of the text, c to g.
TEST(AttractCycle, TagModeWithRollerRollsFirst) {
    fake::Host host;
    fake::add_items(host, {{1, 1, "a", "A"}});
    for (const auto& [k, v] : cycle_menu()) host.ini[k] = v;
    host.ini.insert({{"rolline", "abcdefgh"}, {"rolly", "25"}});
    fake::start_menu(host);
    fake::run_guarded(host, step);
    const Lines out = fake::calls(host, {"out"});
    // rolly 25 is off the screen: the cells get colours and characters, no cursor moves.
    EXPECT_EQ(out, (Lines{"out \\e[40m", "out \\e[1;30m", "out c", "out \\e[0;37m", "out d", "out \\e[1;33m", "out e",
                          "out \\e[0;37m", "out f", "out \\e[1;30m", "out g", "out \\e[0;36m", "out \\e[1;1H",
                          "out \\e[40m", "out A"}));
}

TEST(AttractCycle, FadeZeroRunsNoRollerNorPexes) {
    fake::Host host;
    fake::add_items(host, {{1, 1, "a", "A"}});
    for (const auto& [k, v] : cycle_menu()) host.ini[k] = v;
    host.ini["fade"] = "0";
    host.ini["rolline"] = "abcdefgh";
    fake::start_menu(host);
    fake::run_guarded(host, step);
    EXPECT_TRUE(host.log.empty());
}

TEST(AttractCycle, TagModeWithoutItemsSkipsThePick) {
    fake::Host host;
    host.ini = cycle_menu();
    // With a single colour the first step is already a wrap, so the PEXes run at once. Without
    // items there is no rand call, and the colour goes out with position 0;0 and an empty text.
    host.ini["fade"] = "1";
    fake::start_menu(host);
    fake::run_guarded(host, step);
    EXPECT_EQ(fake::calls(host, {"out", "menu", "rand"}),
              (Lines{"menu 60 ONE", "menu 60 THREE x", "out \\e[1;34m", "out \\e[0;0H", "out \\e[40m", "out "}));
}

// With tagcolor 0 the colours go to the highlighted item, item 1 after the start. The definition
// still names PEXes and a rolline, but the expected lines hold no menu call, no rand and no roller
// cells, even across the wrap. Without items no text output is expected, unlike in tag mode.
TEST(AttractCycle, FadeHighlightModeColoursTheSelectedItem) {
    struct Case {
        int16_t items_given;
        Lines expected;
    } cases[] = {
        {2,
         {"out \\e[0;36m", "out \\e[1;1H", "out \\e[40m", "out A", "out \\e[1;34m", "out \\e[1;1H", "out \\e[40m",
          "out A"}},
        {0, {"out \\e[0;36m", "out \\e[0;0H", "out \\e[40m", "out \\e[1;34m", "out \\e[0;0H", "out \\e[40m"}},
    };
    for (const auto& c : cases) {
        fake::Host host;
        if (c.items_given) fake::add_items(host, {{1, 1, "a", "A"}, {1, 2, "b", "B"}});
        for (const auto& [k, v] : cycle_menu()) host.ini[k] = v;
        host.ini["tagcolor"] = "0";
        host.ini["rolline"] = "abcdefgh";
        fake::start_menu(host);
        fake::run_guarded(host, step);
        fake::run_guarded(host, step);
        EXPECT_EQ(fake::calls(host, {"out", "menu", "rand"}), c.expected) << c.items_given;
    }
}

}  // namespace
