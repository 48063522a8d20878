#include "nodes/log_text.h"

namespace pexhost {

std::string logged_text(std::string_view text, size_t limit) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string shown;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i == limit) return shown + "...";
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\\') {
            shown += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7f) {
            shown += static_cast<char>(byte);
        } else {
            shown += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
        }
    }
    return shown;
}

}  // namespace pexhost
