// Build tool: makes the adapter's built-in 8x16 code page 437 font from the
// console fonts of Debian's console-setup-linux (PSF1 files with a Unicode
// table). Each of the 256 CP437 characters is looked up by its Unicode code
// point in the fonts in the order given; the first font that has it supplies
// the glyph; the block and shade glyphs are drawn here. Writes a C++ source that defines pc::kBuiltinFont8x16, and the
// same 4,096 bytes raw (for the pictures of the docs, drawn in this font).
//
//   font_from_psf OUT.cpp OUT.bin FONT.psf.gz [FONT.psf.gz ...]
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cp437_table.h"

namespace {

constexpr int kGlyphHeight = 16;
constexpr uint8_t kPsf1Magic0 = 0x36, kPsf1Magic1 = 0x04;
constexpr uint8_t kPsf1Mode512 = 0x01, kPsf1ModeHasTable = 0x02;
constexpr uint16_t kPsf1Separator = 0xFFFF, kPsf1StartSequence = 0xFFFE;

// Look-alikes for code points that the console fonts lack.
const std::map<uint16_t, uint16_t> kFallback = {
    {0x25BA, 0x25B6},  // black right-pointing pointer -> triangle
    {0x25C4, 0x25C0},  // black left-pointing pointer -> triangle
    {0x00A0, 0x0020},  // no-break space -> space
    {0x2219, 0x00B7},  // bullet operator -> middle dot
};

// The block and shade glyphs are drawn here from the VGA's cell geometry
// rather than taken from the console fonts, whose lower half block starts a
// line late: on the VGA the upper half (0xDF) is lines 0-6 and the lower half
// (0xDC) lines 7-15, so the two together fill the cell, as art stacked of
// them expects. The shades set one dot in four, every other dot and three in
// four, each line shifted against the one above. (The console fonts' digits
// and letters already stand where the VGA's do: capitals and digits on lines
// 2-11, the x-height from line 5, descenders to line 14, columns 0-6.)
constexpr int kUpperHalfLines = 7;
constexpr uint8_t kFullLine = 0xFF, kLeftHalf = 0xF0, kRightHalf = 0x0F;
constexpr uint8_t kLightShade[2] = {0x11, 0x44};   // dots 3 and 7, then 1 and 5
constexpr uint8_t kMediumShade[2] = {0x55, 0xAA};  // odd dots, then even dots
constexpr uint8_t kDarkShade[2] = {0xDD, 0x77};    // all but dots 2 and 6, then 0 and 4

void draw_block_glyphs(uint8_t (&out)[256][kGlyphHeight]) {
    for (int y = 0; y < kGlyphHeight; ++y) {
        out[0xB0][y] = kLightShade[y % 2];
        out[0xB1][y] = kMediumShade[y % 2];
        out[0xB2][y] = kDarkShade[y % 2];
        out[0xDB][y] = kFullLine;
        out[0xDC][y] = y >= kUpperHalfLines ? kFullLine : 0;
        out[0xDD][y] = kLeftHalf;
        out[0xDE][y] = kRightHalf;
        out[0xDF][y] = y < kUpperHalfLines ? kFullLine : 0;
    }
}

struct Font {
    std::string path;
    std::vector<uint8_t> glyphs;       // count * kGlyphHeight bytes
    std::map<uint16_t, int> glyph_of;  // Unicode -> glyph index
};

bool load_psf1(const std::string& path, Font& font) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> data;
    uint8_t buffer[65536];
    int n;
    while ((n = gzread(f, buffer, sizeof buffer)) > 0) data.insert(data.end(), buffer, buffer + n);
    gzclose(f);
    if (data.size() < 4 || data[0] != kPsf1Magic0 || data[1] != kPsf1Magic1) return false;
    const uint8_t mode = data[2];
    const int height = data[3];
    const int count = (mode & kPsf1Mode512) ? 512 : 256;
    if (height != kGlyphHeight || !(mode & kPsf1ModeHasTable)) return false;
    const size_t table = 4 + static_cast<size_t>(count) * static_cast<size_t>(height);
    if (data.size() < table) return false;
    font.path = path;
    font.glyphs.assign(data.begin() + 4, data.begin() + static_cast<long>(table));
    int glyph = 0;
    bool in_sequence = false;  // combining sequences name no single code point
    for (size_t i = table; i + 1 < data.size() && glyph < count; i += 2) {
        const uint16_t code = static_cast<uint16_t>(data[i] | data[i + 1] << 8);
        if (code == kPsf1Separator) {
            ++glyph;
            in_sequence = false;
        } else if (code == kPsf1StartSequence) {
            in_sequence = true;
        } else if (!in_sequence) {
            font.glyph_of.emplace(code, glyph);
        }
    }
    return true;
}

const uint8_t* find_glyph(const std::vector<Font>& fonts, uint16_t code) {
    for (const Font& font : fonts) {
        auto it = font.glyph_of.find(code);
        if (it != font.glyph_of.end()) return &font.glyphs[static_cast<size_t>(it->second) * kGlyphHeight];
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s OUT.cpp OUT.bin FONT.psf.gz...\n", argv[0]);
        return 2;
    }
    std::vector<Font> fonts;
    for (int i = 3; i < argc; ++i) {
        Font font;
        if (!load_psf1(argv[i], font)) {
            std::fprintf(stderr, "%s: not a PSF1 8x16 font with a Unicode table\n", argv[i]);
            return 1;
        }
        fonts.push_back(std::move(font));
    }
    static const uint8_t kBlank[kGlyphHeight] = {};
    uint8_t out[256][kGlyphHeight];
    for (int c = 0; c < 256; ++c) {
        const uint8_t* glyph = c == 0 ? kBlank : find_glyph(fonts, pc::kCp437Unicode[c]);
        if (!glyph) {
            auto alt = kFallback.find(pc::kCp437Unicode[c]);
            if (alt != kFallback.end()) glyph = find_glyph(fonts, alt->second);
        }
        if (!glyph) {
            std::fprintf(stderr, "font_from_psf: no glyph for CP437 0x%02X (U+%04X), left blank\n", c,
                         pc::kCp437Unicode[c]);
            glyph = kBlank;
        }
        for (int y = 0; y < kGlyphHeight; ++y) out[c][y] = glyph[y];
    }
    draw_block_glyphs(out);
    FILE* f = std::fopen(argv[1], "w");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(f, "// Generated by font_from_psf from console-setup-linux fonts; do not edit.\n");
    std::fprintf(f,
                 "#include \"video/vga_font.h\"\n\nnamespace pc {\n\nconst uint8_t kBuiltinFont8x16[kFontBytes] = {\n");
    for (int c = 0; c < 256; ++c) {
        std::fprintf(f, "   ");
        for (int y = 0; y < kGlyphHeight; ++y) std::fprintf(f, " 0x%02X,", out[c][y]);
        std::fprintf(f, "  // 0x%02X\n", c);
    }
    std::fprintf(f, "};\n\n}  // namespace pc\n");
    if (std::fclose(f) != 0) return 1;
    FILE* raw = std::fopen(argv[2], "wb");
    if (!raw) {
        std::perror(argv[2]);
        return 1;
    }
    const bool written = std::fwrite(out, sizeof out, 1, raw) == 1;
    return std::fclose(raw) == 0 && written ? 0 : 1;
}
