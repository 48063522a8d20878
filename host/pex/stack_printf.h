// printf formatting for a PEX whose arguments are not native varargs: a
// 16-bit PEX pushes every argument as 32-bit words (cdecl), so the format
// is walked conversion by conversion and each argument taken as it asks.
#pragma once

#include <cstdint>
#include <string>

namespace pexhost {

class PexFormatArguments {
public:
    // The next 32-bit word the caller pushed.
    virtual uint32_t next_word() = 0;
    // The text a %s argument points at; nullptr when it is unusable.
    virtual const char* text(uint32_t pointer) = 0;

protected:
    ~PexFormatArguments() = default;
};

// Appends what the C library's printf makes of format to out: each
// conversion is formatted by snprintf with its argument read as the
// 16-bit form passes it (int, unsigned, char and pointers one word; long
// long, intmax_t and double two). A null %s pointer gives "(null)", an
// unusable one nothing; %n takes its argument and stores nothing.
void format_pex_text(const char* format, PexFormatArguments& arguments, std::string& out);

}  // namespace pexhost
