// Fuzz target: one whole call of the plug-in over a menu definition file
// and a stream of caller input, through the fake host.
//
// Input: the first byte chooses the call (bit 0: remote call, bit 1: no
// ANSI, bits 2..3: how many empty reads follow each caller byte, bit 4: a
// byte 0xFE and the byte after it are a key of the host's own keyboard
// offered to the hook instead), then the
// definition file as key=value lines, then, after a line "%%", the bytes
// the caller types. The fake host ends the call when the input is used up.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fake_host.h"
#include "menu_fuzz.h"

namespace {

constexpr size_t MAX_INPUT = 16384;
constexpr long IDLE_READS_AT_END = 1100;  // past one ESC wait and the redraw's read

void parse_definition(const std::string& text, fake::Host& host) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        const size_t eq = line.find('=');
        if (eq != std::string::npos) host.ini[line.substr(0, eq)] = line.substr(eq + 1);
        start = end + 1;
    }
}

}  // namespace

bool call_from_fuzz_input(const uint8_t* data, size_t size, fake::Host& host) {
    if (size == 0 || size > MAX_INPUT) return false;
    const uint8_t mode = data[0];
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t split = rest.find("\n%%\n");
    const std::string definition = rest.substr(0, split);
    const std::string typed = split == std::string::npos ? std::string() : rest.substr(split + 4);

    host.connection_speed = (mode & 1) ? 33600 : 0;
    host.user_flags = (mode & 2) ? 0 : PEX_USER_FLAG_ANSI;
    host.idle_reads_before_end = IDLE_READS_AT_END;
    parse_definition(definition, host);
    const int gap = (mode >> 2) & 3;
    const bool hook_keys = (mode & 0x10) != 0;
    for (size_t k = 0; k < typed.size(); ++k) {
        const unsigned char c = static_cast<unsigned char>(typed[k]);
        if (hook_keys && c == 0xFE && k + 1 < typed.size()) {
            // Scan codes of the seven special keys and one the hook must refuse (F2).
            static const int16_t scan_codes[8] = {0x3B, 0x47, 0x48, 0x4B, 0x4D, 0x4F, 0x50, 0x3C};
            host.keys.push_back(fake::hook(static_cast<int16_t>(scan_codes[typed[++k] & 7] << 8)));
        } else {
            host.keys.push_back(fake::ch(c));
        }
        if (gap) host.keys.push_back(fake::empty(gap));
    }
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fake::Host host;
    host.quiet = true;
    if (!call_from_fuzz_input(data, size, host)) return 0;
    fake::install(host);
    fake::run_menu(host);
    // One call hands off at most one key.
    if (host.stuffed.size() > 1) __builtin_trap();
    return 0;
}
