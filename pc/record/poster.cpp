/*
 * Draws the text memory from the CRTC's start address into one picture and writes it as a PNG.
 * write_poster() asks poster_rows() for the height, and that trims trailing rows whose cells all
 * pass shows_nothing().
 */
#include "record/poster.h"

#include <vector>

#include "files/png_writer.h"

namespace pc {

namespace {

// A cell that draws as nothing on background colour 0: a glyph without
// dots on its lines, or one in the background's own colour.
bool shows_nothing(const Vga& vga, const uint8_t* cell) {
    const uint8_t attr = cell[1];
    uint8_t background = attr >> vga::kTextBackgroundShift;
    // With blinking on, the top attribute bit means blink, so it is masked off: attribute 0x87
    // then has background 0.
    if (vga.attribute(vga::kAttrModeControl) & vga::kModeBlink) background &= vga::kTextBlinkBackgroundMask;
    if (background != 0) return false;
    if ((attr & vga::kTextForegroundMask) == background) return true;
    const uint8_t* glyph = vga.glyph(cell[0]);
    for (uint8_t line = 0; line < vga.row_height(); ++line)
        if (glyph[line]) return false;
    return true;
}

}  // namespace

int poster_rows(const Vga& vga, uint16_t first_cell) {
    int rows = static_cast<int>((vga::kTextCells - first_cell) / vga::kTextColumns);
    // Goes up from the last whole row and stops at the first that shows something; row one is kept
    // untested.
    for (; rows > 1; --rows) {
        const size_t row = first_cell + static_cast<size_t>(rows - 1) * vga::kTextColumns;
        bool empty = true;
        for (size_t col = 0; col < vga::kTextColumns && empty; ++col)
            empty = shows_nothing(vga, vga.text() + (row + col) * 2);
        if (!empty) break;
    }
    // Less than one whole row left divides to 0, which becomes 1.
    return rows < 1 ? 1 : rows;
}

bool write_poster(const Vga& vga, const std::string& path, std::string& error) {
    const uint16_t first = static_cast<uint16_t>(vga.start_address() & vga::kCellMask);
    const int rows = poster_rows(vga, first);
    const int height = rows * vga.row_height();
    std::vector<uint32_t> pixels(static_cast<size_t>(kScreenWidth) * static_cast<size_t>(height));
    vga.draw_text_rows(first, rows, pixels.data());
    return write_png(path, pixels.data(), kScreenWidth, height, error);
}

}  // namespace pc
