// Our HSC player against libadplug's (ChscPlayer), tick by tick: the OPL
// register writes (address and value, in order) of music_start and of every
// tick, on the shipped module over two passes and on small modules made
// from the scores in scores/ with the score tool, each showing one
// behaviour of the format.
#include <adplug/opl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "assets.h"
#include "hsc_module.h"
#include "libadplug_hsc.h"
#include "music.h"
#include "music_fixture.h"
#include "opl2.h"

namespace {

using Writes = std::vector<std::pair<uint8_t, uint8_t>>;  // (register, value)

// A Copl that records; its reset is the chip reset that music_start makes.
class RecordingOpl : public Copl {
public:
    RecordingOpl() { currType = TYPE_OPL2; }
    void write(int reg, int val) override { log.emplace_back(static_cast<uint8_t>(reg), static_cast<uint8_t>(val)); }
    void init() override {
        for (int reg = OPL_FIRST_REGISTER; reg <= OPL_LAST_REGISTER; ++reg) write(reg, 0);
    }
    Writes log;
};

// libadplug's player with the register writes of each update().
struct Reference {
    explicit Reference(const std::vector<uint8_t>& module) : player(opl, module.data(), module.size()) {}
    Writes tick() {
        opl.log.clear();
        player.update();
        return opl.log;
    }
    RecordingOpl opl;
    music_test::LibadplugHsc player;
};

std::string describe(const Writes& writes) {
    std::ostringstream out;
    char item[16];
    for (const auto& [reg, value] : writes) {
        std::snprintf(item, sizeof item, " %02X=%02X", reg, value);
        out << item;
    }
    return out.str();
}

// Where ours follows the format and libadplug does not (docs/music.md).
enum class Difference {
    none,
    // A slide past the F-number's ten bits: libadplug carries into the block
    // and key bits. Same registers in the same order; 0xB0..0xB8 values may differ.
    key_block_values,
    // Instrument numbers 128..255: libadplug reads past its table; ours plays
    // number & 0x7F, which is what libadplug plays from a module saying so.
    instrument_within_128,
};

bool same_writes(const Writes& ours, const Writes& theirs, Difference difference) {
    if (difference != Difference::key_block_values) return ours == theirs;
    if (ours.size() != theirs.size()) return false;
    for (size_t i = 0; i < ours.size(); ++i) {
        if (ours[i].first != theirs[i].first) return false;
        const bool key_block = ours[i].first >= OPL_KEY_BLOCK && ours[i].first < OPL_KEY_BLOCK + OPL_CHANNELS;
        if (!key_block && ours[i].second != theirs[i].second) return false;
    }
    return true;
}

std::vector<uint8_t> instruments_within_128(std::vector<uint8_t> module) {
    for (size_t at = HSC_PATTERNS_OFFSET; at + 1 < module.size(); at += HSC_CELL_BYTES)
        if (module[at] & 0x80) module[at + 1] &= 0x7F;
    return module;
}

// The writes of music_start and of each of `ticks` ticks on both players;
// the first tick whose writes differ, or -1.
struct Comparison {
    int first_difference = -1;
    Writes ours, theirs;  // of that tick (or of the start, tick 0)
    int position = 0, row = 0;
    size_t writes = 0;  // compared in all
    int restarts = 0;   // times the song came back to position 0
};

Comparison compare(const std::vector<uint8_t>& module, int ticks, Difference difference = Difference::none) {
    Comparison result;
    Reference reference(difference == Difference::instrument_within_128 ? instruments_within_128(module) : module);
    EXPECT_TRUE(reference.player.loaded());
    music_test::MusicMachine m;
    music_start(module.data(), module.size());
    Writes ours = m.opl.log, theirs = reference.opl.log;
    for (int t = 0; t <= ticks; ++t) {
        if (t > 0) {
            const size_t from = m.opl.log.size();
            m.tick();
            ours.assign(m.opl.log.begin() + static_cast<std::ptrdiff_t>(from), m.opl.log.end());
            theirs = reference.tick();
            music_read_levels();
            if (player_status[PLAYER_STATUS_POSITION] == 0 && result.position != 0) ++result.restarts;
            result.position = player_status[PLAYER_STATUS_POSITION];
        }
        result.writes += ours.size();
        if (!same_writes(ours, theirs, difference)) {
            result.first_difference = t;
            result.ours = ours;
            result.theirs = theirs;
            music_read_levels();
            result.position = player_status[PLAYER_STATUS_POSITION];
            result.row = player_status[PLAYER_STATUS_ROW];
            break;
        }
    }
    music_stop();
    return result;
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void expect_equal(const Comparison& c, const std::string& name) {
    EXPECT_EQ(c.first_difference, -1) << name << ": tick " << c.first_difference << " (after it: position "
                                      << c.position << ", row " << c.row << ")\n  ours:     " << describe(c.ours)
                                      << "\n  libadplug:" << describe(c.theirs);
}

// 2048 ticks a pass (112.5 s), then the jump back and the second pass.
constexpr int SHIPPED_TWO_PASSES_TICKS = 2 * 2048 + 64;

TEST(HscAgainstLibadplug, ShippedModuleOverTwoPassesWritesTheSameRegisters) {
    const std::vector<uint8_t> module(hsc_module, hsc_module + HSC_MODULE_BYTES);
    const Comparison c = compare(module, SHIPPED_TWO_PASSES_TICKS);
    expect_equal(c, "kestraline.score");
    EXPECT_EQ(c.restarts, 2) << "both jumps back to the start were compared";
    EXPECT_GT(c.writes, 20000u);
}

struct ScoreCase {
    const char* score;  // scores/NAME.score, made into NAME.hsc by the build
    int ticks;
    Difference difference;
};

TEST(HscAgainstLibadplug, SmallModulesWriteTheSameRegisters) {
    const ScoreCase cases[] = {
        {"empty", 40, Difference::none},
        {"notes", 20, Difference::none},
        {"instruments", 20, Difference::none},
        {"slides", 24, Difference::none},
        {"volumes", 20, Difference::none},
        {"feedback", 20, Difference::none},
        {"speed", 60, Difference::none},
        {"global_effects", 140, Difference::none},
        {"order_markers", 80, Difference::none},
        {"end_marker", 20, Difference::none},
        {"position_jump", 300, Difference::none},
        {"last_position", 120, Difference::none},
        {"nine_channels", 12, Difference::none},
        {"slide_wrap", 60, Difference::key_block_values},
        {"instrument_wrap", 12, Difference::instrument_within_128},
    };
    for (const ScoreCase& c : cases)
        expect_equal(compare(read_file(std::string(SCORE_MODULE_DIR) + "/" + c.score + ".hsc"), c.ticks, c.difference),
                     c.score);
}

}  // namespace
