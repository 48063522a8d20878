// The sysop's log: what pexhost tells the one who runs it, on stderr (or a
// call's message channel). Every line is "pexhost: TEXT", written in one
// write() so that the lines of the listener and its nodes never mix.
#pragma once

#include <cstddef>
#include <string_view>

namespace pexhost {

inline constexpr char kLogPrefix[] = "pexhost: ";
// A formatted line longer than this is cut.
inline constexpr size_t kLogLineBytes = 512;

// "pexhost: TEXT" and end (a terminal in raw mode needs "\r\n") on fd.
void write_log_line(int fd, std::string_view text, std::string_view end = "\n");

// "pexhost: " and the formatted text on stderr.
void log_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace pexhost
