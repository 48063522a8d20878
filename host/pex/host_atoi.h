// host_atoi as pexhost serves it (slot 73), for the service table and for
// the home check, which tells a sysop what a PEX reads from a value.
#pragma once

#include <cstdint>

namespace pexhost {

// Decimal with optional blanks and sign; wraps in 16 bits as a 16-bit
// atoi would; stops at the first non-digit; null or "" gives 0.
int16_t host_atoi(const char* text);

}  // namespace pexhost
