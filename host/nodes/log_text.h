// Text from a caller (terminal type, subsystem name, a client's words in a
// libssh error) as the sysop's log shows it: one line, nothing raw.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pexhost {

// A caller's text is cut to this many bytes in a log line.
inline constexpr size_t kLoggedTextLimit = 64;

// text with every byte outside printable ASCII, and the backslash, written
// as \xNN (\\ for the backslash), cut after limit bytes of text with "...".
std::string logged_text(std::string_view text, size_t limit = kLoggedTextLimit);

}  // namespace pexhost
