/*
 * Stands in for the host that the plug-in calls: install() fills a table of service functions and
 * points the plug-in's globals at it, and run_guarded() then runs plug-in code against it. The
 * services work on one shared Host, reached through current, taking their input from its scripts
 * and appending what happened to its log. install() must therefore come before any run, and the
 * Host must outlive its use. Script positions and the log live in the Host, so a second run
 * carries on where the first stopped.
 */
#include "fake_host.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host_api.h"
#include "menu.h"

namespace fake {
namespace {

Host* current = nullptr;
PexService table[PEX_SERVICE_SLOTS];
PexHostData data;

void record(const std::string& line) {
    if (!current->quiet) current->log.push_back(line);
}

// Bytes are counted before the quiet check, so output_bytes stays right when nothing is kept.
void send(const std::string& bytes) {
    current->output_bytes += static_cast<long>(bytes.size());
    if (current->quiet) return;
    current->output += bytes;
    record("out " + visible(bytes));
}

void svc_nothing() {}

// With no trap set this returns to its caller like an ordinary function. With one, the jump skips
// the rest of the plug-in's frames, so their destructors must have nothing to do.
void svc_end_plugin() {
    record("end_plugin");
    current->ended_by_end_plugin = true;
    if (current->end_target) std::longjmp(*current->end_target, 1);
}

void svc_putc(int c) { send(std::string(1, static_cast<char>(c))); }

// Output is cut at 4095 characters, and an embedded zero ends it early, because send() receives
// the buffer as a C string.
void svc_printf(const char* format, ...) {
    char buffer[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    send(buffer);
}

void svc_sprintf(char* out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsprintf(out, format, args);
    va_end(args);
}

int16_t svc_toupper(int16_t c) { return (c >= 'a' && c <= 'z') ? static_cast<int16_t>(c - 32) : c; }

// Leading blanks are not skipped: "-12x" gives -12, while " 12" gives 0.
int16_t svc_atoi(const char* text) {
    int sign = 1, value = 0;
    const char* p = text;
    if (*p == '-' || *p == '+') sign = (*p++ == '-') ? -1 : 1;
    while (*p >= '0' && *p <= '9') value = value * 10 + (*p++ - '0');
    return static_cast<int16_t>(sign * value);
}

int16_t svc_rand() {
    record("rand");
    if (current->rand_index < current->rands.size()) return current->rands[current->rand_index++];
    // After the script: a plain counter, so that repeated draws move on.
    return static_cast<int16_t>(current->rand_index++ & 0x7FFF);
}

uint16_t svc_strlen(const char* text) { return static_cast<uint16_t>(std::strlen(text)); }

void svc_delay(int32_t ms) { record("delay " + std::to_string(ms)); }

void svc_menu_function(int16_t type, const char* text) { record("menu " + std::to_string(type) + " " + text); }

void svc_install_handler(int16_t kind, PexKeyHandler handler) {
    record("install_handler " + std::to_string(kind));
    current->handler = handler;
}

// Hook events are consumed inside a read: the handler runs and the loop goes on to the next event.
// An Empty event of 2 makes this read and the next return 0.
signed char svc_read_key() {
    Host& h = *current;
    ++h.read_calls;
    for (;;) {
        if (h.empty_left > 0) {
            --h.empty_left;
            if (h.log_reads) record("read 0");
            return 0;
        }
        if (h.key_index >= h.keys.size()) break;
        const KeyEvent e = h.keys[h.key_index++];
        if (e.kind == KeyEvent::Empty) {
            h.empty_left = e.value;
        } else if (e.kind == KeyEvent::Hook) {
            if (h.handler) h.handler(static_cast<int16_t>(e.value));
        } else {
            if (h.log_reads) record("read " + std::to_string(e.value));
            // Characters above 127 come back negative: 0xE4 is logged as 228 but returned as -28.
            return static_cast<signed char>(e.value);
        }
    }
    // Reached only once the script is used up. With the default limit of 3000, the 3001st such
    // read ends the plug-in, which stops a loop that waits for a key forever.
    if (++h.idle_reads > h.idle_reads_before_end) svc_end_plugin();
    if (h.log_reads) record("read 0");
    return 0;
}

void svc_clear_eol() { record("clear_eol"); }

void svc_get_ini(const char* path, const char* key, char* buffer, int16_t size) {
    record(std::string("ini ") + key);
    (void)path;
    std::string value;
    auto it = current->ini.find(key);
    if (it != current->ini.end()) value = it->second;
    // Must precede the subtraction below, since there is no room even for the terminator. With
    // size 4, "abcdef" is stored as "abc"; a missing key gives an empty string.
    if (size <= 0) return;
    size_t n = std::min(value.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, value.data(), n);
    buffer[n] = 0;
}

void bios(uint8_t number, PexBiosRegs* regs) {
    // The function number is in the high byte of AX. CX holds the scan code high and the character
    // low, so 0x1C0D is stored as character 13, scan 28. Other requests leave the registers
    // untouched.
    if (number == PEX_BIOS_KEYBOARD && (regs->ax >> 8) == PEX_BIOS_STORE_KEYSTROKE) {
        char c = static_cast<char>(regs->cx & 0xFF);
        int scan = regs->cx >> 8;
        current->stuffed.push_back(std::string(1, c));
        record("stuff_key " + std::to_string(static_cast<unsigned char>(c)) + " scan " + std::to_string(scan));
        regs->ax = 0;
    }
}

// A service function of exactly its slot's type in pex.h, as a table entry.
template <typename Type>
PexService slot(Type f) {
    return reinterpret_cast<PexService>(f);
}

}  // namespace

KeyEvent ch(int c) { return {KeyEvent::Char, c & 0xFF}; }
KeyEvent empty(int reads) { return {KeyEvent::Empty, reads}; }
KeyEvent hook(int16_t code) { return {KeyEvent::Hook, code}; }
std::vector<KeyEvent> text(const std::string& s) {
    std::vector<KeyEvent> out;
    for (const char c : s) out.push_back(ch(static_cast<unsigned char>(c)));
    return out;
}

void install(Host& host) {
    current = &host;
    // Every slot gets a do-nothing function first, so slots that the list below does not fill are
    // still callable.
    for (auto& s : table) s = slot(svc_nothing);
// The parameter is named slot_ so that slot in the body still means the template.
#define FAKE_FILL_SLOT(slot_, type, name, shape) table[slot_] = slot<type>(svc_##name);
    PEX_OFFERED_SERVICES(FAKE_FILL_SLOT)
#undef FAKE_FILL_SLOT
    data.user_flags = host.user_flags;
    data.connection_speed = host.connection_speed;
    lumette_services = table;
    lumette_host_data = &data;
    lumette_bios = bios;
    // Comes last, when the table, data and BIOS pointers are already in place.
    reset_loaded_plugin();
}

const PexService* service_table() { return table; }
const PexHostData* host_data() { return &data; }
PexBiosInterrupt bios_interrupt() { return bios; }

// Expects the Host last given to install(), because end_plugin looks for the trap in current.
// Flags and speed are copied again so that changes made since install() take effect.
void run_guarded(Host& host, void (*fn)()) {
    data.user_flags = host.user_flags;
    data.connection_speed = host.connection_speed;
    std::jmp_buf target;
    host.end_target = &target;
    if (setjmp(target) == 0) fn();
    // Reached both on a normal return and after the jump; target dies with this frame, so the
    // pointer must not outlive it.
    host.end_target = nullptr;
}

namespace {
// run_guarded() takes a function without parameters, so the arguments travel through these two
// variables.
int16_t pending_argc;
char** pending_argv;
void call_menu_main() { menu_main(pending_argc, pending_argv); }
}  // namespace

void run_menu_argv(Host& host, int16_t argc, char** argv) {
    pending_argc = argc;
    pending_argv = argv;
    run_guarded(host, call_menu_main);
}

void run_menu(Host& host, const char* path) {
    static char name[] = "LUMETTE";
    // Static and writable, as argv is passed as char**; a path longer than 255 characters is cut.
    static char path_buffer[256];
    std::snprintf(path_buffer, sizeof path_buffer, "%s", path);
    static char* argv[3];
    argv[0] = name;
    argv[1] = path_buffer;
    argv[2] = nullptr;
    run_menu_argv(host, 2, argv);
}

std::vector<std::string> calls(const Host& host, std::vector<std::string> prefixes) {
    std::vector<std::string> out;
    for (const auto& line : host.log) {
        for (const auto& p : prefixes) {
            if (line.rfind(p, 0) == 0) {
                out.push_back(line);
                // Keeps a line from being listed twice when several prefixes match it.
                break;
            }
        }
    }
    return out;
}

std::string visible(const std::string& bytes) {
    std::string out;
    for (const char byte : bytes) {
        // Without the unsigned cast, bytes from 0x80 up could be negative and print as more than
        // two hex digits.
        const auto c = static_cast<unsigned char>(byte);
        if (c == 27)
            out += "\\e";
        else if (c == '\n')
            out += "\\n";
        else if (c < 32 || c >= 127) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02x", c);
            out += b;
        } else
            out += static_cast<char>(c);
    }
    return out;
}

}  // namespace fake
