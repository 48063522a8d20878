// The loop's key handling: neighbours, the fixed dispatch order, Tab,
// dead mode and "[" forms, Escape, and the two ways out.
#include <gtest/gtest.h>

#include "menu.h"
#include "menu_fixture.h"
#include "menu_loop.h"
#include "terminal.h"

namespace {

using fake::ItemDef;
using Lines = std::vector<std::string>;

// The black background is sent before the erase, so a terminal that erases in the current
// background colour ends up black.
const std::string CLEAR = "out \\e[40m\\e[2J";

// Only items in the same column (Up, Down) or the same row (Left, Right) count, and the nearest
// wins: from row 9, items at rows 2 and 7 give the one at row 7. The limits are tested on both
// sides: row 0 and column 255 are found, row -1 and column 256 are not.
TEST(FindNeighbour, NearestInTheSameColumnOrRowHighestNumberedOfEquals) {
    struct Case {
        const char* name;
        std::vector<ItemDef> defs;
        int16_t selected;
        Direction direction;
        // Item numbers start at 1, so 0 means that there is no neighbour in that direction.
        int16_t expected;
    } cases[] = {
        {"up to row 3", {{10, 5, "", ""}, {10, 3, "", ""}, {12, 4, "", ""}}, 1, Direction::Up, 2},
        {"down back to row 5", {{10, 5, "", ""}, {10, 3, "", ""}, {12, 4, "", ""}}, 2, Direction::Down, 1},
        {"no move into a neighbouring column",
         {{10, 5, "", ""}, {10, 3, "", ""}, {12, 4, "", ""}},
         1,
         Direction::Right,
         0},
        {"right along row 4", {{10, 5, "", ""}, {8, 4, "", ""}, {12, 4, "", ""}}, 2, Direction::Right, 3},
        {"left along row 4", {{10, 5, "", ""}, {8, 4, "", ""}, {12, 4, "", ""}}, 3, Direction::Left, 2},
        {"nearest above wins", {{5, 9, "", ""}, {5, 2, "", ""}, {5, 7, "", ""}}, 1, Direction::Up, 3},
        {"nearest below wins", {{5, 1, "", ""}, {5, 9, "", ""}, {5, 4, "", ""}}, 1, Direction::Down, 3},
        {"equal places: the higher number", {{5, 9, "", ""}, {5, 3, "", ""}, {5, 3, "", ""}}, 1, Direction::Up, 3},
        {"equal places below: the higher number",
         {{5, 1, "", ""}, {5, 3, "", ""}, {5, 3, "", ""}},
         1,
         Direction::Down,
         3},
        {"same place as the highlight does not count", {{5, 5, "", ""}, {5, 5, "", ""}}, 1, Direction::Up, 0},
        {"no wrap at the top", {{5, 1, "", ""}, {5, 9, "", ""}}, 1, Direction::Up, 0},
        {"negative row is never found by Up", {{5, 5, "", ""}, {5, -1, "", ""}}, 1, Direction::Up, 0},
        {"row 0 is found by Up", {{5, 5, "", ""}, {5, 0, "", ""}}, 1, Direction::Up, 2},
        {"column above 255 is never found by Right", {{1, 5, "", ""}, {256, 5, "", ""}}, 1, Direction::Right, 0},
        {"column 255 is found by Right", {{1, 5, "", ""}, {255, 5, "", ""}}, 1, Direction::Right, 2},
    };
    for (const auto& c : cases) {
        fake::Host host;
        fake::add_items(host, c.defs);
        fake::start_menu(host);
        menu_state.selected = c.selected;
        EXPECT_EQ(find_neighbour(c.direction), c.expected) << c.name;
        // The search must not draw or call any other service; drawing belongs to the move that
        // uses its result.
        EXPECT_TRUE(host.log.empty());
    }
}

// A three-row menu, column 10, with hotkeys M, F, G; item 4 at row 7 has hotkey 8.
std::vector<ItemDef> column_menu() {
    // Item 4 stands at column 20, row 9, and shares neither with the others, so no arrow reaches
    // it. Only its hotkey or Tab can select it, which lets a case tell a hotkey jump from an arrow
    // move. The lower-case m and g are stored as capitals, as the handed-off "G" shows.
    return {{10, 5, "m", "Mail"}, {10, 6, "F", "Files"}, {10, 7, "g", "Games"}, {20, 9, "8", "Eight"}};
}

// One key sent to a freshly started menu. The settings are laid over column_menu, and previous_key
// stands for the key of the pass before, which decides whether this key completes a "[" form.
struct DispatchCase {
    const char* name;
    std::map<std::string, std::string> settings;
    int16_t selected;
    int16_t previous_key;
    int16_t key;
    int16_t expected_selected;
    std::string stuffed;  // "" = nothing handed off
};

// Several tests can apply to one key, and the order decides. With item 3 selected, '8' first moves
// up to item 2, then matches the hotkey of item 4, so 4 is the result. A key in fkeys is handed
// off before any hotkey is tried, so 'g' leaves the selection at 1. In dead mode 'M' means Right;
// item 2 has nothing to its right and stays selected, where the hotkey would have jumped to item
// 1. Byte 0xE1 is 225, or -31 as a signed character.
TEST(DispatchKey, FixedOrderOfTheTests) {
    const DispatchCase cases[] = {
        {"Down arrow", {}, 1, 0, KEY_DOWN, 2, ""},
        {"digit 2 is Down", {}, 1, 0, '2', 2, ""},
        {"Up arrow", {}, 3, 0, KEY_UP, 2, ""},
        {"digit 8 moves up, then its hotkey wins", {}, 3, 0, '8', 4, ""},
        {"hotkey in lower case", {}, 1, 0, 'g', 3, ""},
        {"hotkey in upper case", {}, 1, 0, 'M', 1, ""},
        {"unknown hotkey", {}, 2, 0, 'z', 2, ""},
        {"two items share a hotkey: the later one wins", {{"k_4", "M"}}, 2, 0, 'm', 4, ""},
        {"fkeys key that is also a hotkey is handed off", {{"fkeys", "gX"}}, 1, 0, 'g', 1, "g"},
        {"fkeys are case-sensitive", {{"fkeys", "g"}}, 1, 0, 'G', 3, ""},
        {"extended key never matches fkeys", {{"fkeys", "\x48"}}, 1, 0, KEY_UP, 1, ""},
        {"fkeys byte above 127 matches the negative key", {{"fkeys", "\xe1"}}, 1, 0, -31, 1, "\xe1"},
        {"dead mode: P is Down", {{"dead", "1"}}, 1, 0, 'P', 2, ""},
        {"dead mode: H is Up", {{"dead", "1"}}, 3, 0, 'H', 2, ""},
        {"dead mode: lower-case p is a hotkey", {{"dead", "1"}, {"k_3", "P"}}, 1, 0, 'p', 3, ""},
        {"dead mode off: P is a hotkey", {{"k_3", "P"}}, 1, 0, 'P', 3, ""},
        {"dead mode: M is Right, not the hotkey", {{"dead", "1"}}, 2, 0, 'M', 2, ""},
        {"[ A moves up with dead 0", {}, 3, '[', 'A', 2, ""},
        {"[ B moves down", {}, 1, '[', 'B', 2, ""},
        {"[ then a hotkey letter is not a hotkey", {}, 1, '[', 'g', 1, ""},
        {"[ after [ is not a hotkey", {{"k_2", "["}}, 1, '[', '[', 1, ""},
        {"[ is a hotkey candidate", {{"k_2", "["}}, 1, 'x', '[', 2, ""},
        {"Tab moves to the next", {}, 1, 0, 9, 2, ""},
        {"Tab on the last stays", {}, 4, 0, 9, 4, ""},
        {"Home does nothing", {}, 2, 0, KEY_HOME, 2, ""},
        {"End does nothing", {}, 2, 0, KEY_END, 2, ""},
        {"F1 does nothing", {}, 2, 0, KEY_F1, 2, ""},
        {"character above 127 is never a hotkey", {{"k_2", "\xe1"}}, 1, 0, -31, 1, ""},
        {"Enter hands off the hotkey", {}, 3, 0, 13, 3, "G"},
        {"Enter on an item without hotkey hands off 0", {{"k_2", ""}}, 2, 0, 13, 2, std::string(1, '\0')},
        {"no key does nothing", {}, 2, 0, 0, 2, ""},
    };
    for (const auto& c : cases) {
        fake::Host host;
        fake::add_items(host, column_menu());
        host.ini["tagcolor"] = "15";
        // Assignment replaces what add_items wrote, so a case can give item 4 the hotkey M or take
        // the hotkey of item 2 away. It must come before start_menu, which loads the values.
        for (const auto& [k, v] : c.settings) host.ini[k] = v;
        fake::start_menu(host);
        // The state is set after start_menu because install resets the plug-in and would undo it.
        menu_state.selected = c.selected;
        menu_state.previous_key = c.previous_key;
        fake::dispatch(host, c.key);
        EXPECT_EQ(menu_state.selected, c.expected_selected) << c.name;
        // At most one key may be stored per dispatch. The hand-off of a zero byte is a string of
        // length 1, so it is not taken for the empty "nothing handed off".
        EXPECT_EQ(host.stuffed.size(), c.stuffed.empty() ? 0u : 1u) << c.name;
        // EXPECT_EQ does not stop the test, so the size is tested again before element 0 is read.
        if (!c.stuffed.empty() && !host.stuffed.empty()) {
            EXPECT_EQ(host.stuffed[0], c.stuffed) << c.name;
        }
        // In these cases the menu ends exactly when a key is handed off; a move or an ignored key
        // keeps it running.
        EXPECT_EQ(menu_finished, !c.stuffed.empty()) << c.name;
    }
}

// A tag colour is set, so a move would draw and show up in the log. KEY_LEFT is in the list
// because item 1 has no left neighbour: an arrow without a target must not even redraw the old
// item.
TEST(DispatchKey, NothingHandledSendsNothing) {
    for (int16_t key : {int16_t{0}, KEY_HOME, KEY_END, KEY_F1, int16_t{'z'}, int16_t{-31}, KEY_LEFT}) {
        fake::Host host;
        fake::add_items(host, column_menu());
        host.ini["tagcolor"] = "15";
        fake::start_menu(host);
        fake::dispatch(host, key);
        EXPECT_TRUE(host.log.empty()) << key;
    }
}

// The "[" counts for one following key only. If it stayed in previous_key, the next hotkey letter
// would be ignored, as in the "[ then a hotkey letter" case.
TEST(DispatchKey, SquareBracketFormClearsThePreviousKey) {
    fake::Host host;
    fake::add_items(host, column_menu());
    fake::start_menu(host);
    menu_state.selected = 3;
    menu_state.previous_key = '[';
    fake::dispatch(host, 'A');
    EXPECT_EQ(menu_state.previous_key, 0);
}

// With a tag colour, one move draws three items in this order: the old one in normcolor, fade_item
// in normcolor, then the new one in tagcolor. Colour 7 becomes 0;37 and colour 14 becomes 1;33, as
// 14 is 8 for bright plus 6 for yellow. The cursor sequence has the row first, so item 4 at column
// 20, row 9 gives 9;20.
TEST(MoveSelection, TagModeRedrawsOldFadingAndNew) {
    fake::Host host;
    fake::add_items(host, column_menu());
    host.ini.insert({{"tagcolor", "14"}, {"normcolor", "7"}, {"fade", "3"}});
    fake::start_menu(host);
    fake::dispatch(host, KEY_DOWN);
    EXPECT_EQ(host.log, (Lines{"out \\e[5;10H", "out \\e[0;37m", "out \\e[40m", "out Mail",      // old
                               "out \\e[9;20H", "out \\e[0;37m", "out \\e[40m", "out Eight",     // fade_item
                               "out \\e[6;10H", "out \\e[1;33m", "out \\e[40m", "out Files"}));  // new
    // A move in tag mode leaves fade_step one past the number of fade colours, here 3 + 1.
    EXPECT_EQ(menu_state.fade_step, 4);
}

// Without tagcolor the highlight is not drawn by the move itself: only the old item goes back to
// normcolor, and fade_step stands at 1, the first fade colour, instead of one past the last.
TEST(MoveSelection, FadeHighlightModeDrawsOnlyTheOldItem) {
    fake::Host host;
    fake::add_items(host, column_menu());
    host.ini.insert({{"normcolor", "7"}, {"fade", "3"}});
    fake::start_menu(host);
    fake::dispatch(host, KEY_DOWN);
    EXPECT_EQ(host.log, (Lines{"out \\e[5;10H", "out \\e[0;37m", "out \\e[40m", "out Mail"}));
    EXPECT_EQ(menu_state.fade_step, 1);
}

// Record 0 is blank, so every group has position 0;0 and an empty text, and only the colours tell
// them apart: 0;30 twice for the old item and fade_item, as normcolor is unset, then 1;33 for the
// new one. With two fade colours the step ends at 3.
TEST(Tab, TagModeDrawsFadeItemWithoutTheZeroTest) {
    fake::Host host;
    host.ini.insert({{"tagcolor", "14"}, {"fade", "2"}});
    fake::start_menu(host);  // no items: Tab lands on record 0
    fake::dispatch(host, 9);
    EXPECT_EQ(menu_state.selected, 0);
    EXPECT_EQ(host.log, (Lines{"out \\e[0;0H", "out \\e[0;30m", "out \\e[40m", "out ", "out \\e[0;0H", "out \\e[0;30m",
                               "out \\e[40m", "out ", "out \\e[0;0H", "out \\e[1;33m", "out \\e[40m", "out "}));
    EXPECT_EQ(menu_state.fade_step, 3);
}

// Escape makes a read of its own. If that read brings a key, here 'q', the key is used up and no
// redraw is asked for.
TEST(Escape, AloneRedrawsAndWithAKeyAfterItDoesNot) {
    struct Case {
        std::vector<fake::KeyEvent> after;
        bool redraw;
    } cases[] = {
        {{}, true},
        {{fake::ch('q')}, false},
    };
    for (const auto& c : cases) {
        fake::Host host;
        fake::add_items(host, column_menu());
        fake::start_menu(host);
        // The script can be filled after start_menu because start-up without the loop reads no
        // keys.
        host.keys = c.after;
        fake::dispatch(host, 27);
        EXPECT_EQ(redraw_requested, c.redraw);
        EXPECT_EQ(menu_state.selected, 1);
        // Escape only sets redraw_requested; the drawing is left to the loop, so no output may
        // appear here.
        EXPECT_TRUE(fake::calls(host, {"out"}).empty());
    }
}

struct ExitCase {
    const char* name;
    std::map<std::string, std::string> settings;
    Lines expected;  // out, delay, clear_eol and stuff_key lines
};

// The lines of a wipe over the rows from..to, both ends included, in either direction: wipe(1, 24)
// counts up and wipe(24, 1) counts down. The delay of 5 is the infdelay that ExitEffects sets, so
// the two must change together.
Lines wipe(int from, int to) {
    Lines l;
    for (int row = from; from <= to ? row <= to : row >= to; row += from <= to ? 1 : -1) {
        l.push_back("out \\e[" + std::to_string(row) + ";1H");
        l.push_back("clear_eol");
        l.push_back("delay 5");
    }
    return l;
}

// Lines is a std::vector, so argument-dependent lookup searches only std. The operator is found
// because it stands in the same namespace as the tests and before them.
Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each effect runs first and the common ending follows: the aftercol colour, the clear, then the
// key. Colour 3 gives 0;36, and 65 is 'A', the hotkey "a" as a capital.
TEST(LeaveMenu, ExitEffects) {
    const Lines ending = {"out \\e[0;36m", CLEAR, "stuff_key 65 scan 0"};
    Lines scroll = {"out \\e[24;1H"};
    // The cursor goes to row 24 once; after that each of the 24 line feeds is followed by its own
    // delay.
    for (int n = 0; n < 24; ++n) scroll = scroll + Lines{"out \\n", "delay 5"};
    Lines fade_out;
    // The fade-out takes the items in order and runs through all colours of one before the next.
    // The inf colours are used from the last to the first: inf_2 = 15 gives 1;37, then inf_1 = 8
    // gives 1;30. Background 41 comes from normback 4.
    for (const auto& [row, text] : {std::pair{"3", "Alpha"}, std::pair{"4", "Beta"}}) {
        for (const char* colour : {"\\e[1;37m", "\\e[1;30m"}) {
            fade_out = fade_out + Lines{std::string("out \\e[") + row + ";2H", std::string("out ") + colour,
                                        "out \\e[41m", std::string("out ") + text, "delay 5"};
        }
    }
    const ExitCase cases[] = {
        {"no effects", {}, ending},
        {"wipe from the top", {{"away", "1"}}, wipe(1, 24) + ending},
        {"wipe from the bottom", {{"away", "3"}}, wipe(24, 1) + ending},
        {"scroll off", {{"away", "2"}}, scroll + ending},
        {"unknown away", {{"away", "4"}}, ending},
        {"fade-out needs inf", {{"fadeout", "1"}, {"inf", "0"}}, ending},
        {"fade-out backwards through inf colours", {{"fadeout", "1"}}, fade_out + ending},
        {"fade-out value other than 1 is off", {{"fadeout", "2"}}, ending},
    };
    for (const auto& c : cases) {
        fake::Host host;
        fake::add_items(host, {{2, 3, "a", "Alpha"}, {2, 4, "b", "Beta"}});
        // insert keeps a key that is already there, so the defaults go in first and the case's own
        // settings are assigned over them, such as inf 0 in place of 2.
        host.ini.insert(
            {{"aftercol", "3"}, {"infdelay", "5"}, {"inf", "2"}, {"inf_1", "8"}, {"inf_2", "15"}, {"normback", "4"}});
        for (const auto& [k, v] : c.settings) host.ini[k] = v;
        fake::start_menu(host);
        fake::dispatch(host, 13);
        EXPECT_EQ(fake::calls(host, {"out", "delay", "clear_eol", "stuff_key"}), c.expected) << c.name;
        EXPECT_TRUE(menu_finished);
    }
}

// With no items there is no record to take a hotkey from, so nothing is stored, not even the zero
// that an item without a hotkey hands off. The colour, the clear and the end of the menu still
// happen.
TEST(LeaveMenu, MenuWithoutItemsHandsOffNothing) {
    fake::Host host;
    host.ini["aftercol"] = "7";
    fake::start_menu(host);
    fake::dispatch(host, 13);
    EXPECT_EQ(host.log, (Lines{"out \\e[0;37m", CLEAR}));
    EXPECT_TRUE(host.stuffed.empty());
    EXPECT_TRUE(menu_finished);
}

// Both exit effects are switched on and must be skipped for a key from fkeys. 'G' is also the
// hotkey of item 3, yet no move is drawn. Colour 12 is 8 for bright plus 4 for red, hence 1;31,
// and 71 is 'G'.
TEST(PassKeyThrough, NoEffectsJustClearAndHandOff) {
    fake::Host host;
    fake::add_items(host, column_menu());
    host.ini.insert({{"fkeys", "G"}, {"away", "1"}, {"fadeout", "1"}, {"inf", "1"}, {"aftercol", "12"}});
    fake::start_menu(host);
    fake::dispatch(host, 'G');
    EXPECT_EQ(host.log, (Lines{"out \\e[1;31m", CLEAR, "stuff_key 71 scan 0"}));
}

// Whole calls of menu_main with scripted keys.
struct SessionCase {
    const char* name;
    std::vector<fake::KeyEvent> keys;
    std::vector<std::string> stuffed;
    size_t file_reads;  // times the definition file was read ("ini ansi")
};

// In the Escape case 'g' selects item 3, then 1000 empty reads use up the ESC wait and one more
// answers Escape's own read. The redraw loads the file again and goes back to item 1, so Enter
// hands off M and not G. With an empty script nothing is stored, and the host ends the plug-in
// once its idle reads are used up.
TEST(MenuLoop, WholeCallsFromEntryToHandOff) {
    using fake::ch;
    const SessionCase cases[] = {
        {"down down enter", {ch(27), ch('['), ch('B'), ch(27), ch('['), ch('B'), ch(13)}, {"G"}, 1},
        {"hotkey then enter", {ch('f'), ch(13)}, {"F"}, 1},
        {"hooked arrow then enter", {fake::hook(KEY_DOWN), fake::empty(), ch(13)}, {"F"}, 1},
        {"escape alone redraws and highlights item 1", {ch('g'), ch(27), fake::empty(1001), ch(13)}, {"M"}, 2},
        {"[ B without ESC then enter", {ch('['), ch('B'), ch(13)}, {"F"}, 1},
        {"fkeys key", {ch('Q')}, {"Q"}, 1},
        {"no key: runs until the host ends it", {}, {}, 1},
    };
    for (const auto& c : cases) {
        fake::Host host;
        fake::add_items(host, column_menu());
        host.ini.insert(
            {{"tagcolor", "14"}, {"fkeys", "Q"}, {"fade", "2"}, {"fade_1", "9"}, {"fade_2", "1"}, {"l_delay", "3"}});
        host.keys = c.keys;
        fake::install(host);
        fake::run_menu(host);
        EXPECT_EQ(host.stuffed, c.stuffed) << c.name;
        EXPECT_EQ(fake::calls(host, {"ini ansi"}).size(), c.file_reads) << c.name;
        // A redraw must not register the hook again, even where the file is read twice.
        EXPECT_EQ(fake::calls(host, {"install_handler"}).size(), 1u) << c.name << ": the hook is registered once";
        EXPECT_EQ(host.ended_by_end_plugin, c.stuffed.empty()) << c.name;
        if (!c.stuffed.empty()) {
            // rfind from position 0 tests for a prefix: the stored key must be the last service
            // call, after all output.
            EXPECT_EQ(host.log.back().rfind("stuff_key", 0), 0u) << c.name;
        }
    }
}

// Each of the 300 Escapes causes a full redraw, so a redraw that called the menu from within
// itself would nest 300 deep. quiet keeps the log from growing, while stuffed is still filled for
// the final check.
TEST(MenuLoop, ManyEscapesRedrawWithoutGrowingTheStack) {
    fake::Host host;
    fake::add_items(host, column_menu());
    for (int n = 0; n < 300; ++n) {
        host.keys.push_back(fake::ch(27));
        host.keys.push_back(fake::empty(1001));  // the ESC wait and Escape's own read
    }
    host.keys.push_back(fake::ch(13));
    host.quiet = true;
    fake::install(host);
    fake::run_menu(host);
    EXPECT_EQ(host.stuffed, std::vector<std::string>{"M"});
}

TEST(MenuLoop, RedrawKeepsKeysCountAndFadeStep) {
    fake::Host host;
    fake::add_items(host, column_menu());
    host.ini.insert({{"tagcolor", "14"}, {"fade", "2"}, {"l_delay", "30000"}});
    host.keys = {fake::ch('g'), fake::ch(27)};
    // Of the 1010 empty reads, 1000 go to the ESC wait and one to Escape's own read, which leaves
    // a few passes after the redraw before the host ends the plug-in.
    host.idle_reads_before_end = 1010;
    fake::install(host);
    fake::run_menu(host);
    EXPECT_EQ(fake::calls(host, {"ini ansi"}).size(), 2u);
    // The redraw selects item 1 again although 'g' had moved to item 3, while previous_key and
    // fade_step keep their values.
    EXPECT_EQ(menu_state.selected, 1);
    EXPECT_EQ(menu_state.fade_item, 4);
    EXPECT_EQ(menu_state.previous_key, 27);
    EXPECT_EQ(menu_state.fade_step, 3);  // set by the move to g, kept by the redraw
    EXPECT_GT(menu_state.poll_count, 2);
}

}  // namespace
