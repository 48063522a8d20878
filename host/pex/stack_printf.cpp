/*
 * Formats printf-style text whose arguments come as 32-bit words from a PexFormatArguments. Each
 * conversion is taken apart and rebuilt as a format for the host's own snprintf, with its value
 * converted to the matching host type. Words must be drawn in the order of the format: a star
 * width, a star precision, then the value. One word too many or too few would shift every argument
 * after it.
 */
#include "pex/stack_printf.h"

#include <cstdio>
#include <cstring>

namespace pexhost {
namespace {

constexpr char kFlags[] = "-+ #0'";
constexpr char kNullText[] = "(null)";    // glibc's text for a null %s
constexpr char kNullPointer[] = "(nil)";  // and for a null %p

// Runs snprintf twice, first to measure and then to write in place. The string is grown by one
// byte more than the text, for the NUL that snprintf writes, and then cut back. An empty result or
// an error adds nothing.
template <typename T>
void append_formatted(std::string& out, const std::string& form, T value) {
    const int n = std::snprintf(nullptr, 0, form.c_str(), value);
    if (n <= 0) return;
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(n) + 1);
    std::snprintf(out.data() + at, static_cast<size_t>(n) + 1, form.c_str(), value);
    // The length comes from n, so a %c of 0 keeps its NUL byte in out.
    out.resize(at + static_cast<size_t>(n));
}

uint64_t two_words(PexFormatArguments& arguments) {
    // Low word first. It is drawn in a statement of its own because the operands of | have no
    // fixed order of evaluation.
    const uint64_t low = arguments.next_word();
    return low | uint64_t{arguments.next_word()} << 32;
}

}  // namespace

void format_pex_text(const char* format, PexFormatArguments& arguments, std::string& out) {
    for (const char* p = format; *p;) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        const char* start = p++;
        std::string form = "%";
        while (*p && std::strchr(kFlags, *p)) form += *p++;
        if (*p == '*') {
            // A negative width becomes a minus flag, as in printf: -8 for "%*d" builds "%-8d".
            form += std::to_string(static_cast<int32_t>(arguments.next_word()));
            ++p;
        } else {
            while (*p >= '0' && *p <= '9') form += *p++;
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                const int32_t precision = static_cast<int32_t>(arguments.next_word());
                if (precision >= 0) form += "." + std::to_string(precision);  // a negative one is as if none
                ++p;
            } else {
                // A dot without digits is kept, since it means a precision of 0.
                form += '.';
                while (*p >= '0' && *p <= '9') form += *p++;
            }
        }
        // Lengths: h and hh change what is printed; ll, j and q take two
        // words; l, z, t and L are one word wide (or a double) at -m16.
        std::string narrow;
        bool wide = false;
        while (*p && std::strchr("hljztLq", *p)) {
            if (*p == 'h') narrow += 'h';
            if (*p == 'j' || *p == 'q' || (p[0] == 'l' && p[1] == 'l')) wide = true;
            // Steps over the second l, so that "ll" is taken as a pair. The letters are not copied
            // to form: "%ld" is printed as an int from one word, and "%lld" gets its "ll" back
            // below.
            if (p[0] == 'l' && p[1] == 'l') ++p;
            ++p;
        }
        const char conversion = *p;
        if (!conversion) {
            // The format ended inside a conversion, so the unfinished piece is printed as it
            // stands.
            out.append(start, p);
            break;
        }
        ++p;
        switch (conversion) {
        case 'd':
        case 'i':
            // The h letters stay in the form, so snprintf does the narrowing: 300 under "%hhd"
            // prints 44.
            if (wide)
                append_formatted(out, form + "ll" + conversion, static_cast<long long>(two_words(arguments)));
            else
                append_formatted(out, form + narrow + conversion, static_cast<int>(arguments.next_word()));
            break;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            if (wide)
                append_formatted(out, form + "ll" + conversion, static_cast<unsigned long long>(two_words(arguments)));
            else
                append_formatted(out, form + narrow + conversion, static_cast<unsigned>(arguments.next_word()));
            break;
        case 'c': append_formatted(out, form + 'c', static_cast<int>(arguments.next_word())); break;
        case 's': {
            const uint32_t pointer = arguments.next_word();
            const char* text = pointer ? arguments.text(pointer) : kNullText;
            // When text() yields null for a pointer that is not 0, an empty string is formatted,
            // and the width still applies.
            append_formatted(out, form + 's', text ? text : "");
            break;
        }
        case 'p': {
            const uint32_t pointer = arguments.next_word();
            if (pointer)
                append_formatted(out, form + "#x", static_cast<unsigned>(pointer));
            else
                append_formatted(out, form + 's', kNullPointer);
            break;
        }
        // The pointer's word is drawn to keep later arguments in step, but no count is stored
        // through it.
        case 'n': arguments.next_word(); break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A': {
            // A double takes two words, and memcpy turns their bits back into the value without a
            // numeric conversion.
            const uint64_t bits = two_words(arguments);
            double value;
            std::memcpy(&value, &bits, sizeof value);
            append_formatted(out, form + conversion, value);
            break;
        }
        case '%': out += '%'; break;
        // No word is drawn for the unknown letter itself.
        default: out.append(start, p);  // as glibc: an unknown conversion is printed as written
        }
    }
}

}  // namespace pexhost
