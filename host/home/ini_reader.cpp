#include "home/ini_reader.h"

#include <cstring>

#include "home/file_lookup.h"
#include "home/trim.h"

namespace pexhost {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t\r\f\v";

bool same_key(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// A value in double quotes keeps every character between them, so a sysop
// can give blanks at its ends; one without its closing quote stays as it is.
std::string_view unquote(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
    return value;
}

// Takes the next line of text that is a key line or a line without '='
// (blank lines, comments and section headers are passed over).
bool next_line(std::string_view& text, int& number, std::string_view& line, size_t& equals) {
    while (!text.empty()) {
        ++number;
        const size_t eol = text.find('\n');
        line = trim(text.substr(0, eol), kBlanks);
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[') continue;
        equals = line.find('=');
        return true;
    }
    return false;
}

std::string_view without_bom(std::string_view text) {
    if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
    return text;
}

}  // namespace

bool ini_find(std::string_view text, std::string_view key, std::string& value) {
    text = without_bom(text);
    key = trim(key, kBlanks);
    if (key.empty()) return false;
    int number = 0;
    std::string_view line;
    size_t equals;
    while (next_line(text, number, line, equals)) {
        if (equals == std::string_view::npos) continue;
        if (!same_key(trim(line.substr(0, equals), kBlanks), key)) continue;
        value.assign(unquote(trim(line.substr(equals + 1), kBlanks)));
        return true;
    }
    return false;
}

std::vector<IniKeyLine> ini_key_lines(std::string_view text) {
    text = without_bom(text);
    std::vector<IniKeyLine> lines;
    int number = 0;
    std::string_view line;
    size_t equals;
    while (next_line(text, number, line, equals)) {
        if (equals == std::string_view::npos)
            lines.push_back({std::string(line), number, false});
        else
            lines.push_back({std::string(trim(line.substr(0, equals), kBlanks)), number, true});
    }
    return lines;
}

bool ini_get(const char* path, const char* key, char* buffer, int size) {
    if (buffer && size >= 1) buffer[0] = '\0';
    std::string text;
    if (!path || !read_file(path, text, kMaxIniBytes)) return false;  // absent, a folder, unreadable
    std::string value;
    if (!buffer || size < 1 || !key || !ini_find(text, key, value)) return true;
    const size_t n = std::min(value.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return true;
}

}  // namespace pexhost
