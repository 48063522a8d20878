// Draws rows of text cells as a VGA text screen would show them and writes a
// PNG: 9-dot cells (columns 0xC0-0xDF repeat their eighth pixel so line
// drawing joins), the adapter's default 16-colour palette, no blinking.
//
// usage: render_cells FONT.bin CELLS.bin OUT.png [ROWS [SCALE]]
//   FONT.bin   256 glyphs of 16 scan lines
//   CELLS.bin  character/attribute pairs, 80 to a row (a trailing odd
//              terminator is ignored); ROWS limits the rows drawn
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kColumns = 80;
constexpr int kCellBytes = 2;
constexpr int kGlyphLines = 16;
constexpr int kDotsPerCell = 9;               // VGA text mode at 720 dots across
constexpr uint8_t kLineGraphicsFirst = 0xC0;  // these repeat dot 8 into dot 9
constexpr uint8_t kLineGraphicsLast = 0xDF;

// The default colour registers of a VGA in text mode, as 8-bit RGB.
constexpr uint8_t kPalette[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

std::vector<uint8_t> read_file(const char* path) {
    std::vector<uint8_t> data;
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "render_cells: cannot read %s\n", path);
        std::exit(1);
    }
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    std::fclose(f);
    return data;
}

bool glyph_dot(const std::vector<uint8_t>& font, uint8_t ch, int line, int dot) {
    if (dot == 8) {
        if (ch < kLineGraphicsFirst || ch > kLineGraphicsLast) return false;
        dot = 7;
    }
    return (font[static_cast<size_t>(ch * kGlyphLines + line)] >> (7 - dot)) & 1;
}

bool write_png(const char* path, int width, int height, const std::vector<uint8_t>& rgb) {
    FILE* out = std::fopen(path, "wb");
    if (!out) {
        std::fprintf(stderr, "render_cells: cannot write %s\n", path);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        std::fprintf(stderr, "render_cells: libpng failed on %s\n", path);
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: render_cells FONT.bin CELLS.bin OUT.png [ROWS [SCALE]]\n");
        return 2;
    }
    const std::vector<uint8_t> font = read_file(argv[1]);
    const std::vector<uint8_t> cells = read_file(argv[2]);
    if (font.size() != 256 * kGlyphLines) {
        std::fprintf(stderr, "render_cells: %s is not a 4,096-byte font\n", argv[1]);
        return 1;
    }
    int rows = static_cast<int>(cells.size() / (kColumns * kCellBytes));
    if (argc > 4) rows = std::min(rows, std::atoi(argv[4]));
    const int scale = argc > 5 ? std::max(1, std::atoi(argv[5])) : 1;
    const int width = kColumns * kDotsPerCell * scale;
    const int height = rows * kGlyphLines * scale;

    std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (int y = 0; y < height; ++y) {
        const int row = y / scale / kGlyphLines;
        const int scan = y / scale % kGlyphLines;
        for (int x = 0; x < width; ++x) {
            const int col = x / scale / kDotsPerCell;
            const int dot = x / scale % kDotsPerCell;
            const size_t at = (static_cast<size_t>(row) * kColumns + static_cast<size_t>(col)) * kCellBytes;
            const uint8_t ch = cells[at];
            const uint8_t attr = cells[at + 1];
            const uint8_t colour = glyph_dot(font, ch, scan, dot) ? (attr & 0x0F) : (attr >> 4 & 0x07);
            for (int k = 0; k < 3; ++k)
                rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3 +
                    static_cast<size_t>(k)] = kPalette[colour][k];
        }
    }
    return write_png(argv[3], width, height, rgb) ? 0 : 1;
}
