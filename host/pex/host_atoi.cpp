/*
 * Reads decimal text left to right in one pass.
 */
#include "pex/host_atoi.h"

namespace pexhost {

int16_t host_atoi(const char* text) {
    if (!text) return 0;
    while (*text == ' ' || *text == '\t') ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    // Unsigned, so a long number wraps: "40000" is held as 40000 and returned as -25536.
    uint16_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) value = static_cast<uint16_t>(value * 10 + (*text - '0'));
    return static_cast<int16_t>(negative ? static_cast<uint16_t>(0u - value) : value);
}

}  // namespace pexhost
