// Key=value files as sysops write them, read the way host_get_ini promises:
// CR LF or LF lines, blanks around keys and values, whole-line comments
// (';' or '#'), section headers ignored, a UTF-8 byte order mark skipped,
// keys compared without regard to case, the first of repeated keys wins.
// There are no inline comments: a ';' inside a value belongs to the value.
// A value in double quotes keeps everything between them ("  Mail  ").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pexhost {

// Finds key in the text of an INI file; false when it is not there.
bool ini_find(std::string_view text, std::string_view key, std::string& value);

// Far above any definition file; a larger one is refused.
inline constexpr size_t kMaxIniBytes = 1 << 20;

// The lines of an INI file that the reader looks at, with their numbers
// (from 1): each key line's key, and lines without '=' (which it skips)
// whole, with has_equals false.
struct IniKeyLine {
    std::string key;
    int line = 0;
    bool has_equals = true;
};
std::vector<IniKeyLine> ini_key_lines(std::string_view text);

// host_get_ini: stores at most size-1 characters of the value and a zero;
// an absent file or key stores the empty text; size < 1 stores nothing.
// false when the file cannot be read (the caller reports it).
bool ini_get(const char* path, const char* key, char* buffer, int size);

}  // namespace pexhost
