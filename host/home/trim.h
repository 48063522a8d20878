// Text as sysops write it, with blanks around: each file format names its
// own blanks (an INI file's form feed, a menu line's tab), the cutting is
// one.
#pragma once

#include <string_view>

namespace pexhost {

// text without the leading and trailing characters of blanks.
inline std::string_view trim(std::string_view text, std::string_view blanks) {
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace pexhost
