// The five assets as the viewer receives them, and copy_release_screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assets.h"
#include "core/machine.h"

namespace {

constexpr int kColumns = 80;
constexpr int kRowBytes = 160;
constexpr uint8_t kBlankAttribute = 0x07;

// A cell is a character byte followed by its attribute byte, so row 7, column 3 has its character
// at 7 * 160 + 6 = 1126 and its attribute at 1127.
uint8_t ch_at(const uint8_t* rows, int row, int col) { return rows[row * kRowBytes + 2 * col]; }
uint8_t attr_at(const uint8_t* rows, int row, int col) { return rows[row * kRowBytes + 2 * col + 1]; }
bool is_blank(uint8_t ch) { return ch == 0 || ch == 32 || ch == 255; }

// ---- status bar: the bottom line, cell by cell ----

struct BarRun {
    // Both ends are inclusive. A text has to hold last - first + 1 characters, because it is
    // indexed by column without a length check.
    int first, last;
    const char* text;  // nullptr: blanks (character 32)
    uint8_t attribute;
};

const BarRun kStatusBar[] = {
    {0, 12, nullptr, 0x1C},       {13, 16, nullptr, 0x1F}, {17, 17, "-", 0x13},      {18, 18, nullptr, 0x1F},
    {19, 28, "KESTRALINE", 0x18}, {29, 29, nullptr, 0x1F}, {30, 33, "v1.1", 0x18},   {34, 35, nullptr, 0x1F},
    {36, 36, "[", 0x18},          {37, 37, "\x1e", 0x13},  {38, 38, ",", 0x18},      {39, 39, "\x1f", 0x13},
    {40, 40, "]", 0x18},          {41, 41, nullptr, 0x1F}, {42, 47, "MOVES,", 0x18}, {48, 48, nullptr, 0x1F},
    {49, 49, "[", 0x18},          {50, 52, "ESC", 0x13},   {53, 53, "]", 0x18},      {54, 54, nullptr, 0x1F},
    {55, 59, "EXiTS", 0x18},      {60, 60, nullptr, 0x1F}, {61, 61, "-", 0x13},      {62, 79, nullptr, 0x1F},
};

TEST(StatusBar, EveryCellIsAsTheLayoutSays) {
    int col = 0;
    for (const BarRun& run : kStatusBar) {
        // col carries over from run to run, so a gap or an overlap in the table ends the test
        // here, before run.text is indexed with a wrong column.
        ASSERT_EQ(run.first, col);
        for (; col <= run.last; ++col) {
            const uint8_t want = run.text ? static_cast<uint8_t>(run.text[col - run.first]) : ' ';
            EXPECT_EQ(ch_at(status_bar, 0, col), want) << "column " << col;
            EXPECT_EQ(attr_at(status_bar, 0, col), run.attribute) << "column " << col;
        }
    }
    EXPECT_EQ(col, kColumns);
}

TEST(StatusBar, ActivityBarColumnsAreBlueBlanks) {
    for (int col : {1, 2, 3, 4, 5, 6, 7, 8, 9, 70, 71, 72, 73, 74, 75, 76, 77, 78}) {
        EXPECT_EQ(ch_at(status_bar, 0, col), ' ') << "column " << col;
        EXPECT_EQ(attr_at(status_bar, 0, col) >> 4, 1) << "column " << col;
    }
}

// ---- viewer font ----

struct ExactGlyph {
    uint8_t code;
    int first_line, last_line, first_column, last_column;
};

const ExactGlyph kExactGlyphs[] = {
    {0xFA, 7, 7, 3, 4}, {0xF9, 6, 7, 3, 4}, {0x2D, 6, 6, 0, 7}, {0x07, 5, 8, 2, 5},
    {0x04, 3, 9, 1, 7}, {0xFE, 4, 9, 2, 6}, {0x1E, 3, 9, 1, 7}, {0x1F, 3, 9, 1, 7},
};

TEST(ViewerFont, ListedGlyphsFillExactlyTheirLinesAndColumns) {
    for (const ExactGlyph& g : kExactGlyphs) {
        const uint8_t* glyph = viewer_font + 16 * g.code;
        uint8_t columns = 0;
        for (int line = 0; line < 16; ++line) {
            const bool inside = line >= g.first_line && line <= g.last_line;
            EXPECT_EQ(glyph[line] != 0, inside) << "glyph " << std::hex << int(g.code) << " line " << line;
            // The lines are OR-ed together, so the test fixes a glyph's extent and not its single
            // dots: a diamond passes as long as every column of its range is lit on some line.
            columns |= glyph[line];
        }
        uint8_t want = 0;
        // Column 0 is the leftmost dot, bit 7. Columns 3 to 4 give 0x10 | 0x08 = 0x18, and columns
        // 1 to 7 give 0x7F.
        for (int c = g.first_column; c <= g.last_column; ++c) want = static_cast<uint8_t>(want | 0x80 >> c);
        EXPECT_EQ(columns, want) << "glyph " << std::hex << int(g.code);
    }
}

TEST(ViewerFont, ActivityScaleGlyphsGrowStepByStep) {
    // The order of the codes is part of the check: each must light strictly more dots than the one
    // before it, so equal neighbours fail too.
    const uint8_t scale[] = {0xFA, 0xF9, 0x2D, 0x07, 0x04, 0xFE};
    int previous = 0;
    for (uint8_t code : scale) {
        int lit = 0;
        for (int line = 0; line < 16; ++line) lit += __builtin_popcount(viewer_font[16 * code + line]);
        EXPECT_GT(lit, previous) << "glyph " << std::hex << int(code);
        previous = lit;
    }
}

TEST(ViewerFont, BlankCodesAreEmptyAndTheRestDrawSomething) {
    for (int code = 0; code < 256; ++code) {
        int lit = 0;
        for (int line = 0; line < 16; ++line) lit |= viewer_font[16 * code + line];
        EXPECT_EQ(lit == 0, code == 0 || code == 32 || code == 255) << "glyph " << code;
    }
    for (int line = 0; line < 16; ++line) EXPECT_EQ(viewer_font[16 * 0xDB + line], 0xFF);  // full block
}

// ---- HSC module ----

constexpr size_t kInstrumentTable = 128 * 12;
constexpr size_t kOrderList = 51;
constexpr size_t kPatternBytes = 64 * 9 * 2;

TEST(HscModule, LayoutSizeAndOrderList) {
    EXPECT_EQ(sizeof hsc_module, 1536u + 51u + 12u * 1152u);
    const uint8_t* order = hsc_module + kInstrumentTable;
    for (int pos = 0; pos < 28; ++pos) EXPECT_LT(order[pos], 12) << "position " << pos;
    // 0x80 is the marker bit with position 0 in the low bits. The scan in hsc_module_bytes stops
    // at it, so the 0xFF entries checked below add nothing to the module's length.
    EXPECT_EQ(order[28], 0x80) << "jump back to position 0";
    for (size_t pos = 29; pos < kOrderList; ++pos) EXPECT_EQ(order[pos], 0xFF) << "position " << pos;
}

TEST(HscModule, InstrumentsOfTheNineChannelsAreSet) {
    for (int i = 0; i < 9; ++i) {
        const uint8_t* ins = hsc_module + 12 * i;
        EXPECT_NE(ins[0] | ins[1], 0) << "instrument " << i << " has no multiplier set";
        EXPECT_LE(ins[8], 0x0F) << "instrument " << i;
        EXPECT_LE(ins[9], 3) << "instrument " << i;
        EXPECT_LE(ins[10], 3) << "instrument " << i;
    }
}

TEST(HscModule, EveryPatternSetsItsSpeedAndHoldsOnlyNotesOrReleases) {
    const uint8_t* patterns = hsc_module + kInstrumentTable + kOrderList;
    int notes_per_channel[9] = {};
    for (int p = 0; p < 12; ++p) {
        const uint8_t* pat = patterns + static_cast<size_t>(p) * kPatternBytes;
        bool speed = false;
        // Row 0 is the first 18 bytes of the pattern, and the odd byte of each cell is the effect.
        // One channel with an effect from 0xF0 to 0xFF is enough.
        for (int ch = 0; ch < 9; ++ch) speed |= (pat[2 * ch + 1] & 0xF0) == 0xF0;
        EXPECT_TRUE(speed) << "pattern " << p << " row 0 sets no speed";
        for (int cell = 0; cell < 64 * 9; ++cell) {
            const uint8_t note = pat[2 * cell];
            EXPECT_TRUE(note <= 96 || note == 0x7F) << "pattern " << p << " cell " << cell;
            // Cells are stored row by row, nine to a row, so cell 20 is row 2, channel index 2.
            // The values 0 and 0x7F pass the check above but do not count as notes.
            if (note >= 1 && note <= 96) ++notes_per_channel[cell % 9];
        }
    }
    for (int ch = 0; ch < 9; ++ch) EXPECT_GT(notes_per_channel[ch], 0) << "channel " << ch + 1;
}

// ---- release screen and end screen ----

TEST(ReleaseScreen, RowsOfForegroundColoursAndTheTerminator) {
    EXPECT_EQ(release_screen[RELEASE_SCREEN_BYTES - 2], 0);
    EXPECT_EQ(release_screen[RELEASE_SCREEN_BYTES - 1], 0);
    int blank = 0, stored_blank = 0;
    for (int row = 0; row < 133; ++row) {
        for (int col = 0; col < kColumns; ++col) {
            const uint8_t attr = attr_at(release_screen, row, col);
            // The copy ends when attribute 0 is followed by character 0, and blanks here may be
            // stored as character 0, so a zero attribute inside the picture could cut it short.
            ASSERT_NE(attr, 0) << "row " << row << " column " << col;
            ASSERT_LT(attr, 0x10) << "row " << row << " column " << col;
            if (is_blank(ch_at(release_screen, row, col))) {
                ++blank;
                stored_blank += ch_at(release_screen, row, col) == 0 && attr == kBlankAttribute;
            }
        }
    }
    EXPECT_GT(stored_blank * 2, blank);
    // The explicit length is needed because the image holds zero bytes. The search runs over
    // attributes as well, but those were held below 0x10 above, so a match can only be a
    // character.
    EXPECT_NE(std::string(reinterpret_cast<const char*>(release_screen), RELEASE_SCREEN_BYTES).find('\xC4'),
              std::string::npos)
        << "line-drawing frames";
}

TEST(EndScreen, LogoCreditLineAndBlankRows) {
    for (int row : {0, 6, 8, 9, 10, 11})
        for (int col = 0; col < kColumns; ++col) {
            EXPECT_EQ(ch_at(end_screen, row, col), 0) << "row " << row << " column " << col;
            EXPECT_EQ(attr_at(end_screen, row, col), kBlankAttribute) << "row " << row << " column " << col;
        }
    const std::string logo_characters("\xB0\xB1\xB2\xDB\xDC\xDF", 6);
    int blocks = 0;
    for (int row = 1; row <= 5; ++row)
        for (int col = 0; col < kColumns; ++col) {
            const uint8_t ch = ch_at(end_screen, row, col);
            EXPECT_TRUE(is_blank(ch) || logo_characters.find(static_cast<char>(ch)) != std::string::npos)
                << "row " << row << " column " << col;
            blocks += !is_blank(ch);
            EXPECT_LT(attr_at(end_screen, row, col), 0x80) << "no blinking";
        }
    EXPECT_GT(blocks, 100);
    std::string credit;
    int first = -1, last = -1;
    for (int col = 0; col < kColumns; ++col) {
        const uint8_t ch = ch_at(end_screen, 7, col);
        credit += is_blank(ch) ? ' ' : static_cast<char>(ch);
        if (!is_blank(ch)) {
            if (first < 0) first = col;
            last = col;
        }
    }
    // Compares the left margin with the right one. A difference of one is allowed because a text
    // of odd width cannot be centred exactly in 80 columns: 39 characters leave 20 and 21. A blank
    // row leaves first and last at -1, which gives a difference of 81 and fails.
    EXPECT_LE(std::abs(first - (kColumns - 1 - last)), 1) << credit;
    for (const char* word : {"KESTRALINE", "v1.1", "2026"}) EXPECT_NE(credit.find(word), std::string::npos) << word;
}

// ---- copy_release_screen ----

// A text buffer bound as the machine's text memory, with a guard zone after
// it that the copy must never reach.
class TextBuffer : public ::testing::Test {
protected:
    static constexpr uint8_t kUntouched = 0xAA;
    static constexpr size_t kGuard = 256;
    // The buffer is filled before its address is handed over, since assign may allocate. The
    // framework calls this once per test; tests that loop over images call it again for each one,
    // to wipe what the previous copy wrote.
    void SetUp() override {
        memory_.assign(TEXT_MEMORY_BYTES + kGuard, kUntouched);
        machine_.attach_text_memory(memory_.data());
        pc::bind_machine(&machine_);
    }
    // machine_ is destroyed with the fixture, so the binding made in SetUp has to be dropped
    // first.
    void TearDown() override { pc::bind_machine(nullptr); }
    uint8_t at(size_t offset) const { return memory_[offset]; }
    // Returns end itself when nothing below it was written, which is why the tests compare the
    // result with 160.
    size_t first_written_below(size_t end) const {
        for (size_t i = 0; i < end; ++i)
            if (memory_[i] != kUntouched) return i;
        return end;
    }
    bool guard_untouched() const {
        for (size_t i = TEXT_MEMORY_BYTES; i < memory_.size(); ++i)
            if (memory_[i] != kUntouched) return false;
        return true;
    }
    pc::Machine machine_;
    std::vector<uint8_t> memory_;
};

TEST_F(TextBuffer, ShippedImageGivesRow132AndTheTerminatorInRow134) {
    // The image is 133 rows and a two-byte terminator, 21282 bytes, and (21282 - 3) / 160 = 132.
    // That number counts rows of the image: the copy starts at screen row 1, so the last picture
    // row lands in row 133 and the terminator in row 134.
    EXPECT_EQ(copy_release_screen(), 132);
    EXPECT_EQ(first_written_below(160), 160u) << "row 0, the status bar, is left alone";
    EXPECT_EQ(std::memcmp(memory_.data() + 160, release_screen, RELEASE_SCREEN_BYTES), 0);
    EXPECT_EQ(at(160 * 134), 0);
    EXPECT_EQ(at(160 * 134 + 1), 0);
    EXPECT_EQ(at(160 * 134 + 2), kUntouched) << "nothing after the terminator";
}

// The pc_io.h accessors the copy writes through: what falls past the 32 KB
// window is dropped, a block that runs over it is cut at its end; a cell
// (two bytes, the PC's own quick case) too.
TEST_F(TextBuffer, AccessorsWriteInsideTheTextWindowOnly) {
    struct Case {
        uint16_t offset;
        uint16_t count;
        size_t written;
    };
    // None of these values equals kUntouched, so counting changed bytes over the whole buffer,
    // guard zone included, finds each byte written there.
    const uint8_t bytes[4] = {1, 2, 3, 4};
    auto written = [&] {
        size_t n = 0;
        for (uint8_t b : memory_) n += b != kUntouched;
        return n;
    };
    // The offsets sit on both sides of the window's end. 0xFFFF adds the 16-bit edge: an address
    // that wrapped there would put the second byte at offset 0, where written() would count it.
    for (const Case c : {Case{0, 4, 4}, Case{TEXT_MEMORY_BYTES - 2, 4, 2}, Case{TEXT_MEMORY_BYTES, 4, 0},
                         Case{0xFFFF, 1, 0}, Case{0, 2, 2}, Case{TEXT_MEMORY_BYTES - 2, 2, 2},
                         Case{TEXT_MEMORY_BYTES - 1, 2, 1}, Case{TEXT_MEMORY_BYTES, 2, 0}, Case{0xFFFF, 2, 0}}) {
        std::fill(memory_.begin(), memory_.end(), kUntouched);
        text_write_block(c.offset, bytes, c.count);
        EXPECT_EQ(written(), c.written) << "block at " << c.offset;
        if (c.written) {
            EXPECT_EQ(std::memcmp(memory_.data() + c.offset, bytes, c.written), 0);
        }
        EXPECT_TRUE(guard_untouched());

        std::fill(memory_.begin(), memory_.end(), kUntouched);
        text_write(c.offset, bytes[0]);
        EXPECT_EQ(written(), c.written ? 1u : 0u) << "byte at " << c.offset;
        if (c.written) {
            EXPECT_EQ(at(c.offset), bytes[0]);
        }
        EXPECT_TRUE(guard_untouched());
    }
}

// Builds an image of `cells` cells (character 'A' + n, attribute 7), then the
// given tail bytes, in a buffer long enough for any read the copy may do.
std::vector<uint8_t> image_of(size_t cells, std::vector<uint8_t> tail = {0, 0}) {
    std::vector<uint8_t> image;
    for (size_t i = 0; i < cells; ++i) {
        image.push_back(static_cast<uint8_t>('A' + i % 26));
        image.push_back(kBlankAttribute);
    }
    image.insert(image.end(), tail.begin(), tail.end());
    // The padding is 0x41 for characters and attributes alike, so it holds no zero that could stop
    // the copy. 64 KB covers everything a 16-bit read index can reach.
    image.resize(TEXT_MEMORY_BYTES * 2, 0x41);
    return image;
}

struct CopyCase {
    const char* name;
    std::vector<uint8_t> image;
    // Equals (bytes_copied - 3) / 160, truncated: 162 bytes give row 0 and 164 give row 1.
    int16_t last_row;
    size_t bytes_copied;  // including the terminator when there is one
};

TEST_F(TextBuffer, ImagesOfKnownShape) {
    // The tails decide the last two cases. The pair 0x00, 0x07 is an ordinary cell, so two built
    // cells, two tail cells and the terminator make 10 bytes. In the broken image the X with
    // attribute 0 is still copied, then the character 0 after it stops the loop at 4 bytes, before
    // the closing (0, 0) is reached.
    const std::vector<CopyCase> cases = {
        {"only a terminator", image_of(0), 0, 2},
        {"one cell", image_of(1), 0, 4},
        {"one full row", image_of(80), 0, 162},
        {"one row and one cell", image_of(81), 1, 164},
        {"133 full rows", image_of(133 * 80), 132, 133 * 160 + 2},
        {"133 full rows and one cell", image_of(133 * 80 + 1), 133, 133 * 160 + 4},
        {"203 rows, the most that fit", image_of(203 * 80), 202, 203 * 160 + 2},
        {"character 0 after a non-zero attribute does not end it", image_of(2, {0x00, 0x07, 'Z', 0x07, 0, 0}), 0, 10},
        {"attribute 0 then character 0 ends it early (a broken image)",
         image_of(1, {'X', 0x00, 0x00, 0x07, 'Y', 0x07, 0, 0}), 0, 4},
    };
    for (const CopyCase& c : cases) {
        SetUp();
        EXPECT_EQ(copy_release_image(c.image.data()), c.last_row) << c.name;
        EXPECT_EQ(std::memcmp(memory_.data() + 160, c.image.data(), c.bytes_copied), 0) << c.name;
        EXPECT_EQ(at(160 + c.bytes_copied), kUntouched) << c.name << ": copied more than its cells";
        EXPECT_EQ(first_written_below(160), 160u) << c.name;
    }
}

TEST_F(TextBuffer, ImageThatWouldOverrunStopsAtTheEndOfTheTextBuffer) {
    const struct {
        const char* name;
        std::vector<uint8_t> image;
    } cases[] = {
        {"no terminator", image_of(TEXT_MEMORY_BYTES, {})},
        {"204 rows", image_of(204 * 80)},
    };
    for (const auto& c : cases) {
        SetUp();
        // The copy has 32768 - 160 = 32608 bytes of room, while 204 rows need 32640 before their
        // terminator. Both images therefore end at the limit, and (32608 - 3) / 160 = 203.
        EXPECT_EQ(copy_release_image(c.image.data()), 203) << c.name;
        EXPECT_TRUE(guard_untouched()) << c.name;
        // The window's last byte has an odd offset and so holds an attribute; finding it written
        // shows that the copy used its room to the end.
        EXPECT_EQ(at(TEXT_MEMORY_BYTES - 1), kBlankAttribute) << c.name << ": filled to the end";
    }
}

}  // namespace
