/*
 * Puts the DOS prompt lines on the emulated screen and turns that screen into a string for a real
 * terminal. The prompts go through the BIOS teletype, so the cursor moves along with them. The
 * conversion only reads text memory: it finds the last row worth showing, emits each row with a
 * colour sequence where the attribute changes, and finally moves the terminal's cursor to match.
 */
#include "dos/text_console.h"

#include "cp437_table.h"

namespace pc {

namespace {

constexpr const char* kPrompt = "C:\\>";
constexpr const char* kChangeDirectory = "cd RELEASE";
constexpr const char* kReleasePrompt = "C:\\RELEASE>";

// ANSI colour numbers of the PC's colours 0..7 (the PC has blue as bit 0,
// ANSI has red).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kAnsiForeground = 30, kAnsiBrightForeground = 90;
constexpr int kAnsiBackground = 40, kAnsiBrightBackground = 100;
constexpr uint8_t kDefaultAttribute = 0x07;

// The leading 0 resets earlier colours and blink, so each sequence stands alone. Attribute 0x9F
// gives 97;44;5 with blink enabled and 97;104 without.
std::string sgr(uint8_t attribute, bool blink_enabled) {
    const int fg = attribute & vga::kTextForegroundMask, bg = attribute >> vga::kTextBackgroundShift;
    std::string s = "\x1b[0;";
    s += std::to_string((fg & 8 ? kAnsiBrightForeground : kAnsiForeground) + kAnsiColour[fg & 7]);
    s += ';';
    if (blink_enabled) {
        s += std::to_string(kAnsiBackground + kAnsiColour[bg & 7]);
        if (attribute & vga::kTextBlink) s += ";5";
    } else {
        s += std::to_string((bg & 8 ? kAnsiBrightBackground : kAnsiBackground) + kAnsiColour[bg & 7]);
    }
    return s + "m";
}

// The foreground does not matter for a blank glyph, but any background or blink bit makes the cell
// count as content.
bool is_blank(uint8_t ch, uint8_t attribute) {
    return (ch == ' ' || ch == 0 || ch == 0xFF) && (attribute >> vga::kTextBackgroundShift) == 0;
}

}  // namespace

void type_dos_command(VideoBios& bios, const std::string& command_line) {
    auto type = [&](const std::string& text) {
        for (char c : text) bios.teletype(static_cast<uint8_t>(c));
    };
    type(std::string(kPrompt) + kChangeDirectory + "\r\n\r\n");
    type(std::string(kReleasePrompt) + command_line + "\r\n");
}

void type_dos_return_prompt(VideoBios& bios) {
    for (const char c : std::string("\r\n") + kReleasePrompt) bios.teletype(static_cast<uint8_t>(c));
}

std::string screen_as_ansi(const uint8_t* text, uint16_t start_address, int cursor_row, int cursor_column,
                           bool blink_enabled) {
    using video_bios::kColumns;
    using video_bios::kRows;
    auto cell = [&](int row, int column) {
        // The mask wraps the cell number, so a screen that starts near the end of text memory
        // continues at its beginning.
        return &text[((start_address + row * kColumns + column) & vga::kCellMask) * 2];
    };
    int last = cursor_row;
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column)
            if (!is_blank(cell(row, column)[0], cell(row, column)[1]) && row > last) last = row;
    std::string out;
    for (int row = 0; row <= last; ++row) {
        // Trailing default blanks are left to the terminal.
        int end = kColumns;
        while (end > 0 && cell(row, end - 1)[0] == ' ' && cell(row, end - 1)[1] == kDefaultAttribute) --end;
        // Matches no attribute byte, so the first cell of a row emits its colours.
        int current = -1;
        for (int column = 0; column < end; ++column) {
            const uint8_t* c = cell(row, column);
            if (c[1] != current) {
                out += sgr(c[1], blink_enabled);
                current = c[1];
            }
            append_utf8(out, c[0] == 0 ? ' ' : kCp437Unicode[c[0]]);
        }
        out += "\x1b[0m";
        // No line break follows the last row, which leaves the terminal's cursor on it for the
        // upward move below.
        if (row < last) out += "\r\n";
    }
    if (last > cursor_row) out += "\x1b[" + std::to_string(last - cursor_row) + "A";
    out += "\r";
    // Zero moves are skipped because terminals take a count of 0 as 1.
    if (cursor_column > 0) out += "\x1b[" + std::to_string(cursor_column) + "C";
    return out;
}

}  // namespace pc
