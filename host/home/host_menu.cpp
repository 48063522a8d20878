/*
 * Reads a menu's text into entries, one per line: a key or "auto", a function number, and the rest
 * of the line as data. A line that cannot be read adds an error and is left out, while the others
 * are kept, so the caller gets a usable menu and the list of errors together. entry_matches later
 * compares a pressed key with such an entry.
 */
#include "home/host_menu.h"

#include <charconv>

#include "home/trim.h"

namespace pexhost {
namespace {

// CR counts as a blank, so files with CR LF line ends parse like those with LF.
constexpr std::string_view kBlanks = " \t\r";
constexpr std::string_view kAutoWord = "auto";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Splits off the first word of s.
std::string_view take_word(std::string_view& s) {
    // From "P  60 lumette" this returns "P" and leaves "60 lumette" in s. When no word is left it
    // returns an empty one, which split_words uses as its end.
    s = trim(s, kBlanks);
    const size_t end = s.find_first_of(kBlanks);
    const std::string_view word = s.substr(0, end);
    s = end == std::string_view::npos ? std::string_view{} : trim(s.substr(end), kBlanks);
    return word;
}

// Only a to z change; other bytes, those above 127 included, must match exactly.
uint8_t fold(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c; }

bool same_word(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(static_cast<uint8_t>(a[i])) != fold(static_cast<uint8_t>(b[i]))) return false;
    return true;
}

}  // namespace

HostMenu parse_menu(std::string_view name, std::string_view text, std::vector<MenuLineError>& errors) {
    HostMenu menu;
    menu.name = std::string(name);
    // A byte order mark, as some editors put before a file's first line.
    if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
    int number = 0;
    while (!text.empty()) {
        // Blank and comment lines are counted too, so the numbers in errors agree with an
        // editor's.
        ++number;
        const size_t eol = text.find('\n');
        std::string_view line = trim(text.substr(0, eol), kBlanks);
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        // This comes before the key is read, so '#' and ';' cannot serve as keys.
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        const std::string_view key = take_word(line);
        const std::string_view function = take_word(line);
        MenuEntry entry;
        entry.line = number;
        if (same_word(key, kAutoWord)) {
            entry.autoexec = true;
        } else if (key.size() == 1) {
            // A key is a single byte: a letter that takes two bytes in UTF-8 fails the size test
            // and is reported as an error.
            entry.key = static_cast<uint8_t>(key[0]);
        } else {
            errors.push_back({number, "the key '" + std::string(key) + "' is neither one character nor \"auto\""});
            continue;
        }
        const auto [end, ec] = std::from_chars(function.data(), function.data() + function.size(), entry.function);
        // The whole word must be a number that fits: "60x" stops at the x and is refused, and an
        // overflow sets ec.
        if (function.empty() || ec != std::errc{} || end != function.data() + function.size()) {
            errors.push_back({number, "no menu function number after the key"});
            continue;
        }
        entry.data = std::string(line);
        menu.entries.push_back(std::move(entry));
    }
    return menu;
}

const char* menu_function_name(int function) {
    switch (function) {
    case kMenuGotoMenu: return "go to menu";
    case kMenuLogOff: return "log off";
    case kMenuExternal: return "external program";
    case kMenuPause: return "pause";
    case kMenuShowScreen: return "show screen";
    case kMenuRunPex: return "run PEX";
    // parse_menu accepts any number, so callers must be ready for null here.
    default: return nullptr;
    }
}

std::vector<std::string> split_words(std::string_view data) {
    std::vector<std::string> words;
    for (std::string_view word = take_word(data); !word.empty(); word = take_word(data)) words.emplace_back(word);
    return words;
}

bool entry_matches(const MenuEntry& entry, uint8_t key) {
    // Key 0 matches no entry, and auto entries answer to no key.
    return !entry.autoexec && key != 0 && fold(entry.key) == fold(key);
}

}  // namespace pexhost
