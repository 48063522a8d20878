/*
 * Tells code pages apart by the bytes above 127 and, for Latin-1, by the letters beside them. The
 * strict UTF-8 test and the UTF-8 line lister share one sequence matcher: the first rejects the
 * text at a single failure, the second steps over failures. The Latin-1 lister has to weigh
 * neighbours instead, as no byte pattern marks that code page. Both listers give at most one spot
 * a line, holding raw bytes that the conversion functions at the end can turn into hex or UTF-8.
 */
#include "check/text_coding.h"

#include <cstdint>

#include "cp437_table.h"
#include "session/cp437.h"

namespace pexhost {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Plain char may be signed, and an uncast 0xE9 would then be negative and miss the range tests.
uint8_t byte_at(std::string_view s, size_t i) { return static_cast<uint8_t>(s[i]); }

// A byte sequence of UTF-8 that starts at s[i]: its length, 0 when none
// (a byte below 128, or a byte that starts no well-formed sequence).
size_t utf8_sequence(std::string_view s, size_t i) {
    const uint8_t lead = byte_at(s, i);
    // 80-BF only continue a sequence, C0 and C1 could only start overlong forms, and F5 and up
    // would pass U+10FFFF.
    const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 0;
    // A sequence cut off by the end of the text counts as none, which also keeps the loop below
    // inside s.
    if (length == 0 || i + length > s.size()) return 0;
    for (size_t k = 1; k < length; ++k)
        if ((byte_at(s, i + k) & 0xC0) != 0x80) return 0;
    return length;
}

bool ascii_letter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Latin-1's lower-case letters, E0-FF, but those CP437 shows as signs a
// word may touch: E1 sharp s, E6 mu, F8 degree, FD squared (and F7, the
// division sign in both).
bool latin1_small_letter(uint8_t c) {
    return c >= 0xE0 && c != 0xE1 && c != 0xE6 && c != 0xF7 && c != 0xF8 && c != 0xFD;
}
// Latin-1's capitals, C0-DF, are CP437's box parts: counted only inside a word.
bool latin1_capital(uint8_t c) { return c >= 0xC0 && c < 0xE0 && c != 0xD7; }

}  // namespace

bool saved_as_utf8(std::string_view text) {
    if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
    bool any = false;
    for (size_t i = 0; i < text.size();) {
        if (byte_at(text, i) < 0x80) {
            ++i;
            continue;
        }
        const size_t n = utf8_sequence(text, i);
        // Latin-1 "\xE9t" ends here: E9 asks for two continuation bytes.
        if (n == 0) return false;
        any = true;
        i += n;
    }
    return any;
}

std::vector<CodingSpot> utf8_lines(std::string_view text) {
    std::vector<CodingSpot> spots;
    int line = 1;
    bool reported = false;
    for (size_t i = text.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0; i < text.size();) {
        if (text[i] == '\n') {
            ++line, ++i, reported = false;
            continue;
        }
        const size_t n = byte_at(text, i) < 0x80 ? 0 : utf8_sequence(text, i);
        if (n > 0 && !reported) {
            spots.push_back({line, std::string(text.substr(i, n)), ""});
            reported = true;
        }
        // After a failed byte only one is skipped, so a sequence that starts right behind it is
        // still found.
        i += n > 0 ? n : 1;
    }
    return spots;
}

std::vector<CodingSpot> latin1_lines(std::string_view text) {
    constexpr size_t kWordMost = 20;  // characters of the word shown on each side
    std::vector<CodingSpot> spots;
    int line = 1;
    bool reported = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line, reported = false;
            continue;
        }
        // The rest of a reported line is still walked, to count its line end.
        if (reported) continue;
        const uint8_t c = byte_at(text, i);
        const bool before = i > 0 && ascii_letter(byte_at(text, i - 1));
        const bool after = i + 1 < text.size() && ascii_letter(byte_at(text, i + 1));
        // "caf\xE9" counts through its f alone, but a box part C4 in front of a name does not,
        // having a letter on one side only.
        if (!(latin1_small_letter(c) && (before || after)) && !(latin1_capital(c) && before && after)) continue;
        const auto in_word = [&](size_t k) { return ascii_letter(byte_at(text, k)) || byte_at(text, k) >= 0x80; };
        // The word grows over high bytes too, so neighbouring accents stay in it, up to 41 bytes
        // in all.
        size_t first = i, last = i;
        while (first > 0 && i - first < kWordMost && in_word(first - 1)) --first;
        while (last + 1 < text.size() && last - i < kWordMost && in_word(last + 1)) ++last;
        spots.push_back({line, std::string(1, text[i]), std::string(text.substr(first, last - first + 1))});
        reported = true;
    }
    return spots;
}

std::string hex_bytes(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        if (!out.empty()) out += ' ';
        out += kDigits[static_cast<uint8_t>(c) >> 4];
        out += kDigits[static_cast<uint8_t>(c) & 0xF];
    }
    return out;
}

std::string as_cp437(std::string_view bytes) {
    std::string out;
    cp437_to_utf8({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, out);
    return out;
}

// Latin-1 values from A0 up equal their Unicode code points, so E9 goes out as U+00E9 without a
// table.
std::string as_latin1(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        if (b < 0x80)
            out += c;
        else if (b < 0xA0)
            out += '?';
        else
            pc::append_utf8(out, b);
    }
    return out;
}

int cp437_byte_of_latin1(unsigned char byte) {
    // The search starts at 0x80, so a result of 0 can't be mistaken for a match; E9 gives 0x82.
    for (int b = 0x80; b < 256; ++b)
        if (pc::kCp437Unicode[b] == byte) return b;
    return 0;
}

}  // namespace pexhost
