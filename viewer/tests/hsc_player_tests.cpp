// The HSC player behind viewer/music.h on a small PC: INT 1Ch hooking, the
// OPL2 through the AdLib ports, the status block and its levels, the fade.
#include <gtest/gtest.h>

#include "core/timer_tick.h"
#include "hsc_module.h"
#include "hsc_player.h"
#include "music.h"
#include "music_fixture.h"
#include "opl2.h"

namespace {

using music_test::HscModule;
using music_test::MusicMachine;

constexpr uint8_t kNoteC4 = 49;
constexpr uint8_t kSilent = CHANNEL_SILENT;

std::vector<uint8_t> status() {
    music_read_levels();
    return std::vector<uint8_t>(player_status, player_status + PLAYER_STATUS_BYTES);
}
uint8_t level(int channel) { return status()[static_cast<size_t>(PLAYER_STATUS_LEVELS + channel)]; }

uint8_t attenuation(const MusicMachine& m, int reg) { return m.opl.regs[reg] & OPL_ATTENUATION_MASK; }

// Every instrument its own loudness, so a register tells which was loaded.
HscModule module_with_instruments(int patterns = 1) {
    HscModule m(patterns);
    for (int i = 0; i < 9; ++i) m.instrument(i, static_cast<uint8_t>(i), static_cast<uint8_t>(2 * i));
    return m;
}

TEST(HscPlayer, StartResetsTheChipLoadsInstrumentsAndHooksTheTick) {
    MusicMachine m;
    HscModule mod = module_with_instruments();
    music_start(mod.data(), mod.size());

    std::vector<uint8_t> s = status();
    for (int c = 0; c < MUSIC_CHANNELS; ++c) {
        EXPECT_EQ(s[static_cast<size_t>(PLAYER_STATUS_NOTES + c)], 0) << c;
        EXPECT_EQ(s[static_cast<size_t>(PLAYER_STATUS_INSTRUMENTS + c)], c) << c;
        EXPECT_EQ(s[static_cast<size_t>(PLAYER_STATUS_LEVELS + c)], kSilent) << c;
        EXPECT_EQ(s[static_cast<size_t>(PLAYER_STATUS_NEW_NOTES + c)], 0) << c;
        const uint8_t op = OPL_OPERATOR_OFFSET[c];
        EXPECT_EQ(m.opl.regs[OPL_CARRIER_LEVEL + op], c) << "carrier of channel " << c + 1;
        EXPECT_EQ(m.opl.regs[OPL_MODULATOR_LEVEL + op], 2 * c) << "modulator of channel " << c + 1;
        EXPECT_EQ(m.opl.regs[0xB0 + c] & 0x20, 0) << "no key on at start, channel " << c + 1;
    }
    EXPECT_EQ(s[PLAYER_STATUS_POSITION], 0);
    EXPECT_EQ(s[PLAYER_STATUS_ROW], 0);
    EXPECT_EQ(s[PLAYER_STATUS_PLAYING], 0xFF);

    // The reset wrote every register of the chip before anything else.
    std::vector<bool> zeroed(256, false);
    for (size_t i = 0; i < 0xF5; ++i) {
        ASSERT_EQ(m.opl.log[i].second, 0) << i;
        zeroed[m.opl.log[i].first] = true;
    }
    for (int reg = 0x01; reg <= 0xF5; ++reg) EXPECT_TRUE(zeroed[static_cast<size_t>(reg)]) << std::hex << reg;

    EXPECT_NE(m.machine.vector(pc::kUserTickVector), &music_test::previous_tick_handler);
    m.ticks(5);
    EXPECT_EQ(music_test::previous_tick_calls, 0) << "the player does not chain";
}

TEST(HscPlayer, StopRestoresTheVectorAndSilencesTheChip) {
    MusicMachine m;
    HscModule mod = module_with_instruments();
    mod.cell(0, 0, 0, kNoteC4);
    music_start(mod.data(), mod.size());
    m.ticks(3);
    ASSERT_NE(m.opl.regs[0xB0] & 0x20, 0) << "a note sounds";
    const size_t stop_from = m.opl.log.size();

    music_stop();
    EXPECT_EQ(status()[PLAYER_STATUS_PLAYING], 0);
    EXPECT_EQ(m.machine.vector(pc::kUserTickVector), &music_test::previous_tick_handler);
    for (int reg = 0x20; reg <= 0xDF; ++reg) EXPECT_EQ(m.opl.regs[reg], 0) << std::hex << reg;
    // Every note is keyed off before an output level goes to 0 (loudest), and
    // the frequencies stop last, after release rates and levels.
    int keyed_off_before_loud = 0;
    bool loud = false;
    size_t last_rate_or_level = 0, first_frequency_zero = 0;
    for (size_t i = stop_from; i < m.opl.log.size(); ++i) {
        const auto [reg, value] = m.opl.log[i];
        if (reg >= 0xB0 && reg <= 0xB8 && !(value & 0x20) && !loud) ++keyed_off_before_loud;
        if (reg >= 0x40 && reg <= 0x55 && value == 0) loud = true;
        if (reg >= 0x40 && reg <= 0x95) last_rate_or_level = i;
        if (reg >= 0xA0 && reg <= 0xA8 && !first_frequency_zero) first_frequency_zero = i;
    }
    EXPECT_EQ(keyed_off_before_loud, 9);
    EXPECT_LT(last_rate_or_level, first_frequency_zero);

    m.tick();
    EXPECT_EQ(music_test::previous_tick_calls, 1) << "ticks go to the old handler again";
    EXPECT_EQ(m.opl.log.size(), stop_from + 18 + 9 + 192) << "release rates, key-offs, 0x20..0xDF";

    const int writes = m.opl.writes;
    music_stop();  // stopped: nothing at all
    EXPECT_EQ(m.opl.writes, writes);
    EXPECT_EQ(m.machine.vector(pc::kUserTickVector), &music_test::previous_tick_handler);
}

TEST(HscPlayer, StopBeforeAnyStartDoesNothing) {
    MusicMachine m;
    music_stop();
    EXPECT_EQ(m.opl.writes, 0);
    EXPECT_EQ(m.machine.vector(pc::kUserTickVector), &music_test::previous_tick_handler);
}

// A note's level from the two operator attenuations after its row's effects.
struct LevelCase {
    const char* name;
    uint8_t carrier_tl, modulator_tl;  // instrument bytes, KSL included
    uint8_t effect;
    uint8_t level;
};

TEST(HscPlayer, NoteLevelFromTheOperatorAttenuations) {
    const LevelCase cases[] = {
        {"loudest is capped at 15", 0x00, 0x00, 0x00, 15},
        {"(128 - 16 - 8) / 8", 0x10, 0x08, 0x00, 13},
        {"both at 32", 0x20, 0x20, 0x00, 8},
        {"just short of 15", 0x05, 0x04, 0x00, 14},
        {"quietest", 0x3F, 0x3F, 0x00, 0},
        {"KSL bits are no attenuation", 0xC8, 0x40, 0x00, 15},
        {"carrier volume command A4: 16", 0x00, 0x00, 0xA4, 14},
        {"carrier volume command AF: 60", 0x00, 0x00, 0xAF, 8},
        {"modulator volume command BF: 60", 0x00, 0x00, 0xBF, 8},
        {"instrument volume command C8: 32 both", 0x00, 0x00, 0xC8, 8},
    };
    for (const LevelCase& c : cases) {
        MusicMachine m;
        HscModule mod(1);
        mod.instrument(0, c.carrier_tl, c.modulator_tl);
        mod.cell(0, 0, 0, kNoteC4, c.effect);
        music_start(mod.data(), mod.size());
        m.tick();
        EXPECT_EQ(level(0), c.level) << c.name;
        EXPECT_EQ(status()[PLAYER_STATUS_NEW_NOTES], 0xFF) << c.name;
        EXPECT_EQ(status()[PLAYER_STATUS_NOTES], kNoteC4) << c.name;
    }
}

TEST(HscPlayer, LevelCountsDownOncePerTickToSilent) {
    MusicMachine m;
    HscModule mod(1);
    mod.instrument(0, 0, 0).instrument(1, 0x10, 0x08);
    mod.cell(0, 0, 0, kNoteC4).cell(0, 0, 1, kNoteC4);
    music_start(mod.data(), mod.size());
    m.tick();  // row 0: the notes start
    ASSERT_EQ(level(0), 15);
    ASSERT_EQ(level(1), 13);

    // After tick n from the note: channel 1 from 15, channel 2 from 13.
    const struct {
        int tick;
        uint8_t ch1, ch2;
    } rows[] = {{1, 14, 12},
                {2, 13, 11},
                {12, 3, 1},
                {13, 2, 0},
                {14, 1, kSilent},
                {15, 0, kSilent},
                {16, kSilent, kSilent},
                {40, kSilent, kSilent}};
    int done = 0;
    for (const auto& r : rows) {
        m.ticks(r.tick - done);
        done = r.tick;
        EXPECT_EQ(level(0), r.ch1) << "tick " << r.tick;
        EXPECT_EQ(level(1), r.ch2) << "tick " << r.tick;
        EXPECT_EQ(status()[PLAYER_STATUS_NEW_NOTES], 0) << "tick " << r.tick;
    }
}

TEST(HscPlayer, ChannelsWithoutNotesStaySilent) {
    MusicMachine m;
    HscModule mod(1);
    mod.instrument(0, 0, 0);
    for (int row = 0; row < 64; ++row) mod.cell(0, row, 0, kNoteC4);
    // Cells that start no note.
    mod.cell(0, 0, 1, 0x7F);        // pause
    mod.cell(0, 0, 2, 0x80, 0x05);  // instrument change
    mod.cell(0, 0, 3, 97);          // past the eighth octave: a pause too
    mod.cell(0, 0, 4, 0, 0xA0);     // effect alone
    music_start(mod.data(), mod.size());
    for (int t = 0; t < 300; ++t) {
        m.tick();
        std::vector<uint8_t> s = status();
        for (int c = 1; c < MUSIC_CHANNELS; ++c) {
            ASSERT_EQ(s[static_cast<size_t>(PLAYER_STATUS_LEVELS + c)], kSilent)
                << "channel " << c + 1 << " tick " << t;
            ASSERT_EQ(s[static_cast<size_t>(PLAYER_STATUS_NEW_NOTES + c)], 0) << "channel " << c + 1 << " tick " << t;
        }
    }
    EXPECT_EQ(status()[PLAYER_STATUS_INSTRUMENTS + 2], 5) << "the change shows as the channel's instrument";
}

// Rows at 2 ticks each until the module sets a speed (Fx: x + 1 ticks a row).
TEST(HscPlayer, RowsFollowTheSpeed) {
    const struct {
        uint8_t effect;
        int ticks_per_row;
    } cases[] = {{0x00, 2}, {0xF3, 4}, {0xF5, 6}};
    for (const auto& c : cases) {
        MusicMachine m;
        HscModule mod(1);
        mod.instrument(0, 0, 0);
        for (int row = 0; row < 64; ++row) mod.cell(0, row, 0, kNoteC4);
        mod.cell(0, 0, 1, 0, c.effect);
        music_start(mod.data(), mod.size());
        std::vector<int> note_ticks;
        for (int t = 0; t < 30; ++t) {
            m.tick();
            if (status()[PLAYER_STATUS_NEW_NOTES] == 0xFF) note_ticks.push_back(t);
        }
        ASSERT_GE(note_ticks.size(), 3u) << int(c.effect);
        for (size_t i = 0; i < note_ticks.size(); ++i)
            EXPECT_EQ(note_ticks[i], static_cast<int>(i) * c.ticks_per_row) << int(c.effect) << " note " << i;
    }
}

TEST(HscPlayer, PositionPatternAndNextRowFollowTheOrderList) {
    MusicMachine m;
    HscModule mod(2);
    mod.order({1, 0, 0x80});
    music_start(mod.data(), mod.size());
    EXPECT_EQ(status()[PLAYER_STATUS_PATTERN], 1);

    const struct {
        int ticks;  // from the start
        uint8_t position, pattern, row;
    } rows[] = {
        {1, 0, 1, 1},                    // row 0 played
        {3, 0, 1, 2},   {127, 1, 0, 0},  // row 63 played: on to position 1
        {129, 1, 0, 1}, {255, 2, 1, 0},  // the jump entry, resolved to position 0's pattern
        {257, 0, 1, 1},                  // and played from there
    };
    int done = 0;
    for (const auto& r : rows) {
        m.ticks(r.ticks - done);
        done = r.ticks;
        std::vector<uint8_t> s = status();
        EXPECT_EQ(s[PLAYER_STATUS_POSITION], r.position) << "after " << r.ticks;
        EXPECT_EQ(s[PLAYER_STATUS_PATTERN], r.pattern) << "after " << r.ticks;
        EXPECT_EQ(s[PLAYER_STATUS_ROW], r.row) << "after " << r.ticks;
        EXPECT_EQ(s[PLAYER_STATUS_PLAYING], 0xFF);
    }
}

TEST(HscPlayer, RestartHooksOnceAndOneStopRestoresTheFirstVector) {
    MusicMachine m;
    HscModule mod = module_with_instruments();
    mod.cell(0, 0, 0, kNoteC4);
    music_start(mod.data(), mod.size());
    m.ticks(20);
    music_start(mod.data(), mod.size());
    EXPECT_EQ(status()[PLAYER_STATUS_ROW], 0);
    EXPECT_EQ(level(0), kSilent);
    music_start(mod.data(), mod.size());

    m.tick();
    EXPECT_EQ(status()[PLAYER_STATUS_ROW], 1) << "one row per tick pair: the handler runs once a tick";
    EXPECT_EQ(level(0), 15);
    EXPECT_EQ(music_test::previous_tick_calls, 0);

    music_stop();
    EXPECT_EQ(m.machine.vector(pc::kUserTickVector), &music_test::previous_tick_handler);
    m.tick();
    EXPECT_EQ(music_test::previous_tick_calls, 1);
}

// The module's output levels go down one step a tick; the song plays on.
std::vector<std::pair<uint8_t, uint8_t>> run_fade(int fade_calls, std::vector<std::vector<uint8_t>>& statuses) {
    MusicMachine m;
    HscModule mod = module_with_instruments();
    for (int row = 0; row < 64; row += 4) mod.cell(0, row, 0, kNoteC4).cell(0, row, 3, kNoteC4 + 3);
    music_start(mod.data(), mod.size());
    m.ticks(10);
    for (int i = 0; i < fade_calls; ++i) music_fade_out();
    for (int t = 0; t < 80; ++t) {
        m.tick();
        statuses.push_back(status());
    }
    return m.opl.log;
}

TEST(HscPlayer, FadeTwiceIsFadeOnce) {
    std::vector<std::vector<uint8_t>> once_status, twice_status;
    const auto once = run_fade(1, once_status);
    const auto twice = run_fade(2, twice_status);
    EXPECT_EQ(once, twice);
    EXPECT_EQ(once_status, twice_status);
}

TEST(HscPlayer, FadeLowersEveryOperatorOverSixtyThreeTicksWhilePlayingGoesOn) {
    MusicMachine m;
    HscModule mod = module_with_instruments();
    for (int row = 0; row < 64; row += 4) mod.cell(0, row, 0, kNoteC4);
    music_start(mod.data(), mod.size());
    m.ticks(10);
    music_fade_out();
    EXPECT_EQ(attenuation(m, OPL_CARRIER_LEVEL + OPL_OPERATOR_OFFSET[8]), 8) << "not before the next tick";

    for (int t = 1; t <= 63; ++t) {
        m.tick();
        for (int c = 0; c < MUSIC_CHANNELS; ++c) {
            const uint8_t op = OPL_OPERATOR_OFFSET[c];
            const int carrier = std::min(63, c + t), modulator = std::min(63, 2 * c + t);
            ASSERT_EQ(attenuation(m, OPL_CARRIER_LEVEL + op), carrier) << "channel " << c + 1 << " tick " << t;
            ASSERT_EQ(attenuation(m, OPL_MODULATOR_LEVEL + op), modulator) << "channel " << c + 1 << " tick " << t;
        }
    }
    // Silent from here on, new notes included; rows and levels move on.
    std::vector<uint8_t> before = status();
    bool level_seen = false;
    for (int t = 0; t < 40; ++t) {
        m.tick();
        for (uint8_t op : OPL_OPERATOR_OFFSET) {
            ASSERT_EQ(attenuation(m, OPL_MODULATOR_LEVEL + op), 63) << int(op);
            ASSERT_EQ(attenuation(m, OPL_CARRIER_LEVEL + op), 63) << int(op);
        }
        level_seen |= level(0) == 15;
    }
    EXPECT_TRUE(level_seen) << "notes still give their levels";
    EXPECT_NE(status()[PLAYER_STATUS_ROW], before[PLAYER_STATUS_ROW]);
    EXPECT_EQ(status()[PLAYER_STATUS_PLAYING], 0xFF);

    // Only a new start clears it.
    music_start(mod.data(), mod.size());
    m.ticks(3);
    EXPECT_EQ(attenuation(m, OPL_CARRIER_LEVEL + OPL_OPERATOR_OFFSET[8]), 8);
}

TEST(HscPlayer, CreditLineOnlyForATrailingSwitch) {
    const struct {
        std::vector<const char*> argv;
        bool credit;
    } cases[] = {
        {{"KESTRAL.EXE"}, false},           {{"KESTRAL.EXE", "/#"}, true},
        {{"KESTRAL.EXE", "x", "/#"}, true}, {{"KESTRAL.EXE", "/#", "x"}, false},
        {{"KESTRAL.EXE", "/# "}, false},    {{"KESTRAL.EXE", "/"}, false},
        {{"KESTRAL.EXE", "#/"}, false},     {{"/#"}, false},  // the program's own name is no argument
    };
    for (const auto& c : cases) {
        MusicMachine m;
        std::vector<char*> argv;
        for (const char* a : c.argv) argv.push_back(const_cast<char*>(a));
        music_startup(static_cast<int>(argv.size()), argv.data());
        const std::string expected = c.credit ? std::string("- ") + PLAYER_CREDIT + "\r\n" : "";
        EXPECT_EQ(m.console, expected) << c.argv.back();
        EXPECT_EQ(m.opl.writes, 0);
    }
}

TEST(HscPlayer, UnplayableModuleStaysQuietAndKeepsItsStatus) {
    MusicMachine m;
    HscModule mod(1);
    mod.order({0x80});
    music_start(mod.data(), mod.size());
    m.ticks(50);
    std::vector<uint8_t> s = status();
    for (int c = 0; c < MUSIC_CHANNELS; ++c) EXPECT_EQ(s[static_cast<size_t>(PLAYER_STATUS_LEVELS + c)], kSilent);
    EXPECT_EQ(s[PLAYER_STATUS_PLAYING], 0xFF);
    music_stop();
    EXPECT_EQ(status()[PLAYER_STATUS_PLAYING], 0);
}

}  // namespace

namespace {

// A module that does not fit the format is refused: the chip is reset and
// stays silent, the status shows the refusal, nothing past its end is read
// (each module below is exactly as long as it says).
TEST(HscPlayer, ModulesThatDoNotFitTheFormatAreRefused) {
    auto ordered = [](int patterns, std::vector<uint8_t> order) {
        HscModule m(patterns);
        m.order(order);
        return m.bytes;
    };
    const struct {
        const char* name;
        std::vector<uint8_t> module;
    } cases[] = {
        {"shorter than instruments and order list", std::vector<uint8_t>(HSC_PATTERNS_OFFSET - 1, 0)},
        {"order list but no whole pattern", std::vector<uint8_t>(HSC_PATTERNS_OFFSET + HSC_PATTERN_BYTES - 1, 0)},
        {"order names a pattern the module lacks", ordered(1, {0, 1, 0x80})},
        {"pattern past the format's 50", ordered(50, {50, 0x80})},
        {"position 0 is a jump", ordered(1, {0x80})},
        {"position 0 ends the song", ordered(1, {0xFF})},
        {"jump loop with no rows", ordered(1, {0x81, 0x80})},
        {"jump to itself", ordered(1, {0, 0x81})},
        {"jump past the marker", ordered(1, {0, 0x83, 0, 0})},
    };
    for (const auto& c : cases) {
        MusicMachine m;
        music_start(c.module.data(), c.module.size());
        const int writes = m.opl.writes;
        EXPECT_EQ(writes, OPL_LAST_REGISTER) << c.name << ": only the chip reset";
        m.ticks(40);
        EXPECT_EQ(m.opl.writes, writes) << c.name;
        std::vector<uint8_t> s = status();
        EXPECT_EQ(s[PLAYER_STATUS_POSITION], MODULE_REFUSED) << c.name;
        EXPECT_EQ(s[PLAYER_STATUS_PATTERN], MODULE_REFUSED) << c.name;
        EXPECT_EQ(s[PLAYER_STATUS_ROW], MODULE_REFUSED) << c.name;
        EXPECT_EQ(s[PLAYER_STATUS_PLAYING], 0xFF) << c.name;
        for (int ch = 0; ch < MUSIC_CHANNELS; ++ch)
            EXPECT_EQ(s[static_cast<size_t>(PLAYER_STATUS_LEVELS + ch)], kSilent) << c.name;
        music_stop();
        EXPECT_EQ(status()[PLAYER_STATUS_PLAYING], 0) << c.name;
        EXPECT_EQ(m.machine.vector(pc::kUserTickVector), &music_test::previous_tick_handler) << c.name;
    }
    // One pattern more and the same order list plays.
    MusicMachine m;
    const std::vector<uint8_t> fits = ordered(2, {0, 1, 0x80});
    music_start(fits.data(), fits.size());
    EXPECT_EQ(status()[PLAYER_STATUS_PATTERN], 0);
    EXPECT_EQ(status()[PLAYER_STATUS_ROW], 0);
}

// A position jump (Dx: on at position x + 1) into the order list's filler,
// past its jump marker, finds no pattern there: the song starts again.
TEST(HscPlayer, PositionJumpToNoPatternStartsTheSongAgain) {
    MusicMachine m;
    HscModule mod(1);
    mod.instrument(0, 0, 0);
    mod.order({0, 0x80, 0x80, 7});  // position 3: pattern 7, which the module lacks
    mod.cell(0, 0, 0, kNoteC4, 0xD2);
    music_start(mod.data(), mod.size());
    m.tick();
    EXPECT_EQ(status()[PLAYER_STATUS_POSITION], 3);
    EXPECT_EQ(status()[PLAYER_STATUS_PATTERN], 0) << "what plays next: the start";
    m.ticks(2);
    EXPECT_EQ(level(0), 15) << "row 0 of position 0 again, its note included";
    EXPECT_EQ(status()[PLAYER_STATUS_POSITION], 3) << "and its jump again";
}

// A slide carries the F-number past its ten bits only within them: the key
// and block bits of 0xB0 stay the note's (or off, on a silent channel).
TEST(HscPlayer, SlidesStayWithinTheFNumber) {
    MusicMachine m;
    HscModule mod(1);
    mod.instrument(0, 0, 0).instrument(1, 0, 0);
    mod.cell(0, 0, 0, 0, 0x21);                                       // channel 1 never played: down from 0
    mod.cell(0, 0, 1, 96);                                            // channel 2: B-7, block 7
    for (int row = 1; row < 40; ++row) mod.cell(0, row, 1, 0, 0x1F);  // up past 1023
    music_start(mod.data(), mod.size());
    const size_t from = m.opl.log.size();
    m.ticks(80);
    int slides_seen = 0;
    for (size_t i = from; i < m.opl.log.size(); ++i) {
        const auto [reg, value] = m.opl.log[i];
        if (reg == OPL_KEY_BLOCK) {
            EXPECT_EQ(value & ~OPL_FREQUENCY_HIGH_MASK, 0) << "channel 1 stays keyed off";
        }
        if (reg == OPL_KEY_BLOCK + 1 && value != 0) {
            EXPECT_EQ(value & ~OPL_FREQUENCY_HIGH_MASK, OPL_KEY_ON | 7 << 2) << "channel 2 keeps key and block 7";
            ++slides_seen;
        }
    }
    EXPECT_GT(slides_seen, 30);
}

// Every register gets the AdLib guide's waits: 6 status reads between the
// select and the data, 35 between the data and the next select. The last
// write of a tick owes none (the next tick is 55 ms later); the last of
// music_start and music_stop make theirs, as a tick or another program may
// follow at once.
TEST(HscPlayer, EveryWriteWaitsAsTheCardNeeds) {
    MusicMachine m;
    HscModule mod = module_with_instruments();
    for (int row = 0; row < 64; row += 2) mod.cell(0, row, 0, kNoteC4).cell(0, row, 4, kNoteC4 + 7, 0xA3);
    music_start(mod.data(), mod.size());
    m.machine.interrupt_from_hardware(0x1C);  // a tick at once after the start
    m.ticks(20);
    music_fade_out();
    m.ticks(70);
    music_stop();
    music_start(mod.data(), mod.size());  // and a start at once after a stop
    m.ticks(3);
    EXPECT_GT(m.opl.writes, 2 * 0xF5 + 100);
    EXPECT_EQ(m.opl.fewest_reads_after_select, ADLIB_SELECT_WAIT_READS);
    EXPECT_EQ(m.opl.fewest_reads_after_data, ADLIB_DATA_WAIT_READS);
}

}  // namespace
