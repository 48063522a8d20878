/*
 * Builds each log line in full, prefix and line end included, before handing it to a single
 * write().
 */
#include "sysop_log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace pexhost {

void write_log_line(int fd, std::string_view text, std::string_view end) {
    std::string line = kLogPrefix;
    line.append(text).append(end);
    [[maybe_unused]] ssize_t written = ::write(fd, line.data(), line.size());
}

void log_line(const char* format, ...) {
    char text[kLogLineBytes];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text needed, so 600 is brought down to the 511 bytes
    // the buffer holds; a negative result logs an empty text.
    write_log_line(STDERR_FILENO, {text, n < 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), sizeof text - 1)});
}

}  // namespace pexhost
