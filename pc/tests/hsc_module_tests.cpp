// The module's length and playability from its order list.
#include <gtest/gtest.h>

#include "music/hsc_module.h"
#include "music_fixture.h"

namespace {

using music_test::HscModule;

// One order list with the pattern count and playability expected of it. The count is the highest
// pattern number before the first byte with the top bit set, plus one, and not the number of
// entries: {3, 1, 0x80} gives 4. It is capped at 50, as {60, 0x80} shows.
struct OrderCase {
    const char* name;
    std::vector<uint8_t> order;
    size_t patterns;   // that the length counts
    bool playable;
};

std::vector<uint8_t> shipped_order() {
    // 12 patterns over 28 positions, then the jump back to position 0.
    std::vector<uint8_t> o;
    for (int i = 0; i < 28; ++i) o.push_back(static_cast<uint8_t>(i % 12));
    o.push_back(0x80);
    return o;
}

TEST(HscModule, LengthAndPlayabilityFromTheOrderList) {
    // All 51 entries are taken, so the list ends without a marker, and pattern 49 gives 49 + 1 =
    // 50, the most that is counted.
    std::vector<uint8_t> full(51, 49);   // no marker at all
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
        // For 12 patterns this is 1587 + 12 * 1152 = 15411 bytes; for none it is 1587.
        EXPECT_EQ(pc::hsc_module_bytes(m.data()), 1587 + c.patterns * 1152) << c.name;
        EXPECT_EQ(pc::hsc_module_playable(m.data()), c.playable) << c.name;
    }
}

}  // namespace
