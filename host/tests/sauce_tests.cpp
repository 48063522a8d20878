/*
 * Checks how many leading bytes of a screen file screen_length counts as picture, using files put
 * together from art, an EOF byte, comment lines and a SAUCE record.
 */
#include <gtest/gtest.h>

#include <string>

#include "home/sauce.h"

namespace pexhost {
namespace {

// Only the parts these cases need are filled in: the seven-byte mark at the start and the comment
// count as a raw byte at offset 104. With no comments that byte is NUL.
std::string sauce_record(int comments) {
    std::string record = "SAUCE00";
    record.resize(128, ' ');
    record[104] = static_cast<char>(comments);
    return record;
}

// Five bytes of mark plus 64 per line, so two lines make 133 bytes.
std::string comment_block(int lines) { return "COMNT" + std::string(64 * static_cast<size_t>(lines), 'c'); }

struct Case {
    const char* what;
    std::string file;
    size_t shown;
};

TEST(Sauce, SendsOnlyThePicture) {
    const std::string art = "\x1b[1;37mHello\r\n";
    // With 14 bytes of art, the row with two comments is 14 + 1 + 133 + 128 = 276 bytes long, of
    // which 14 are shown.
    const Case cases[] = {
        {"plain file", art, art.size()},
        {"EOF byte", art + "\x1a", art.size()},
        {"EOF and SAUCE", art + "\x1a" + sauce_record(0), art.size()},
        {"SAUCE without EOF", art + sauce_record(0), art.size()},
        {"EOF, comments, SAUCE", art + "\x1a" + comment_block(2) + sauce_record(2), art.size()},
        {"comment count without block", art + "\x1a" + sauce_record(3), art.size()},
        {"bytes after EOF without SAUCE",
         art + "\x1a"
               "junk",
         art.size()},
        {"SAUCE00 inside the picture is no record", "SAUCE00" + std::string(10, 'x'), 17},
        {"record one byte short", art + sauce_record(0).substr(0, 127), art.size() + 127},
        {"other SAUCE version", art + "SAUCE01" + std::string(121, ' '), art.size() + 128},
        {"only a record", sauce_record(0), 0},
        {"empty", "", 0},
        {"EOF first", "\x1a" + art, 0},
    };
    for (const Case& c : cases) {
        // The length comes from size(), since a record may hold a NUL.
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.file.data());
        EXPECT_EQ(screen_length({bytes, c.file.size()}), c.shown) << c.what;
    }
}

}  // namespace
}  // namespace pexhost
