/*
 * Checks row by row that CP437 high bytes become UTF-8 characters while ASCII, ESC, CR, LF and
 * 0x7F pass unchanged.
 */
#include <gtest/gtest.h>

#include "session/cp437.h"

namespace pexhost {
namespace {

TEST(Cp437, ConvertsTheHighHalfAndKeepsControls) {
    // One byte can grow to three: 0xB0 becomes U+2591, stored as E2 96 91.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"\x1b[0mA\r\n", "\x1b[0mA\r\n"},
        {"\x80", "\u00C7"},  // C cedilla
        {"\x82", "\u00E9"},
        {"\xB0\xB1\xB2\xDB", "\u2591\u2592\u2593\u2588"},
        {"\xC9\xCD\xBB", "\u2554\u2550\u2557"},
        {"\xE1", "\u00DF"},
        {"\xFE", "\u25A0"},
        {"\xFF", "\u00A0"},
        {"\x7f", "\x7f"},
    };
    for (const auto& c : cases) {
        std::string out;
        cp437_to_utf8({reinterpret_cast<const uint8_t*>(c.in.data()), c.in.size()}, out);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

}  // namespace
}  // namespace pexhost
