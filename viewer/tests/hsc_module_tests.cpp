// The module's length and playability from its order list.
#include <gtest/gtest.h>

#include "hsc_module.h"
#include "music_fixture.h"

namespace {

using music_test::HscModule;

struct OrderCase {
    const char* name;
    std::vector<uint8_t> order;
    // One more than the highest pattern number before the marker, capped at 50: {3, 1, 0x80} gives
    // 4 although it names two patterns.
    size_t patterns;  // that the length counts
    bool playable;
};

std::vector<uint8_t> shipped_order() {
    // 12 patterns over 28 positions, then the jump back to position 0.
    std::vector<uint8_t> o;
    // Patterns 0 to 11 twice, then 0 to 3; the highest is 11, so 12 count.
    for (int i = 0; i < 28; ++i) o.push_back(static_cast<uint8_t>(i % 12));
    o.push_back(0x80);
    return o;
}

TEST(HscModule, LengthAndPlayabilityFromTheOrderList) {
    // All 51 entries name pattern 49, the highest allowed, so the list ends by its length alone.
    std::vector<uint8_t> full(51, 49);  // no marker at all
    const OrderCase cases[] = {
        {"one pattern, jump back", {0, 0x80}, 1, true},
        {"shipped shape", shipped_order(), 12, true},
        {"end marker", {0, 1, 0xFF}, 2, true},
        {"highest pattern counts", {3, 1, 0x80}, 4, true},
        {"entries after the marker ignored", {3, 0x80, 9}, 4, true},
        {"jump back into the list", {0, 1, 2, 0x82}, 3, true},
        {"no marker, 51 positions", full, 50, true},
        {"marker first", {0x80}, 0, false},
        {"end marker first", {0xFF}, 0, false},
        {"jump onto itself", {0, 0x81}, 1, false},
        {"jump past the marker", {0, 0x85, 1, 1, 1, 1}, 1, false},
        {"pattern number past the format's 50", {60, 0x80}, 50, false},
    };
    for (const OrderCase& c : cases) {
        HscModule m(static_cast<int>(c.patterns));
        m.order(c.order);
        // Instruments and order list take 1587 bytes and each pattern 1152; the shipped shape
        // comes to 1587 + 12 * 1152 = 15411.
        EXPECT_EQ(hsc_module_bytes(m.data()), 1587 + c.patterns * 1152) << c.name;
        EXPECT_EQ(hsc_module_playable(m.data()), c.playable) << c.name;
    }
}

// A module fits when it is playable and holds every pattern its order list
// names in full; the patterns counted from its length, at most 50.
TEST(HscModule, FitsWhenEveryNamedPatternIsThereInFull) {
    const struct {
        const char* name;
        std::vector<uint8_t> order;
        size_t bytes;
        // Whole patterns after the first 1587 bytes: 1152 + 600 bytes count as 1, and a module
        // shorter than 1587 as 0.
        uint8_t patterns_in;
        bool fits;
    } cases[] = {
        {"one pattern, exact", {0, 0x80}, 1587 + 1152, 1, true},
        {"one byte short of its pattern", {0, 0x80}, 1587 + 1151, 0, false},
        {"shorter than the order list", {0, 0x80}, 1586, 0, false},
        {"a partial pattern after the named one", {0, 0x80}, 1587 + 1152 + 600, 1, true},
        {"names pattern 2 of 2", {0, 2, 0x80}, 1587 + 2 * 1152, 2, false},
        {"names pattern 2 of 3", {0, 2, 0x80}, 1587 + 3 * 1152, 3, true},
        {"more than 50 patterns of bytes", {49, 0x80}, 1587 + 60 * 1152, 50, true},
        {"unplayable however long", {0x80}, 1587 + 2 * 1152, 2, false},
    };
    for (const auto& c : cases) {
        // The buffer is sized from the counted patterns plus one, so a pattern missing by c.bytes
        // can still be in memory: 1587 + 1151 counts 0 but gets one. The length passed must
        // decide, not what lies behind it.
        HscModule m(static_cast<int>(hsc_patterns_in(c.bytes > 1587 ? c.bytes : 1587) + 1));
        m.order(c.order);
        EXPECT_EQ(hsc_patterns_in(c.bytes), c.patterns_in) << c.name;
        EXPECT_EQ(hsc_module_fits(m.data(), c.bytes), c.fits) << c.name;
    }
}

}  // namespace
