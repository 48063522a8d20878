// The host service table: one C function per slot, each a thin call into
// the current Session. The functions that may end the PEX run (a lost
// line inside read_key, delay or a nested run) jump out only after the
// Session's own frames have returned, so no C++ object is skipped.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "pex/host_atoi.h"
#include "session/session_core.h"

namespace pexhost {
namespace {

Session& session() { return *Session::current(); }

constexpr size_t kPrintfStackBytes = 1024;

extern "C" {

void service_unused() {}

void service_end_plugin() { session().end_plugin(); }

void service_putc(int c) {
    const char byte = static_cast<char>(c);
    session().send(&byte, 1);
}

void service_printf(const char* format, ...) {
    if (!format) return;
    char small[kPrintfStackBytes];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
        session().send(small, static_cast<size_t>(n));
    } else if (n > 0) {
        std::string large(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(large.data(), large.size(), format, again);
        session().send(large.data(), static_cast<size_t>(n));
    }
    va_end(again);
}

void service_sprintf(char* buffer, const char* format, ...) {
    if (!buffer || !format) return;
    va_list args;
    va_start(args, format);
    std::vsprintf(buffer, format, args);  // as the C library: the caller sizes the buffer
    va_end(args);
}

int16_t service_toupper(int16_t c) { return c >= 'a' && c <= 'z' ? static_cast<int16_t>(c - 'a' + 'A') : c; }

int16_t service_atoi(const char* text) { return host_atoi(text); }

int16_t service_rand() { return session().next_random(); }

uint16_t service_strlen(const char* text) { return text ? static_cast<uint16_t>(std::strlen(text)) : 0; }

void service_delay(int32_t ms) {
    session().delay(ms);
    session().end_plugin_if_line_lost();
}

void service_menu_function(int16_t type, const char* data) {
    session().menu_function(type, data);
    session().end_plugin_if_line_lost();
}

void service_install_handler(int16_t kind, PexKeyHandler handler) { session().install_handler(kind, handler); }

signed char service_read_key() {
    const signed char c = session().read_key();
    session().end_plugin_if_line_lost();
    return c;
}

void service_clear_eol() {
    static const char kClearToEndOfLine[] = "\x1b[K";  // ANSI EL 0
    if (session().ansi()) session().send(kClearToEndOfLine, sizeof kClearToEndOfLine - 1);
}

void service_get_ini(const char* path, const char* key, char* buffer, int16_t size) {
    session().get_ini(path, key, buffer, size);
}

}  // extern "C"

template <typename F>
PexService slot(F* function) {
    return reinterpret_cast<PexService>(function);
}

// Each offered slot's service_NAME, checked against its type in pex.h.
#define PEXHOST_CHECK_TYPE(slot_, type, name, shape) \
    static_assert(std::is_same_v<decltype(&service_##name), type>, "service_" #name " is no " #type);
PEX_OFFERED_SERVICES(PEXHOST_CHECK_TYPE)
#undef PEXHOST_CHECK_TYPE

struct ServiceTable {
    PexService slots[PEX_SERVICE_SLOTS];
    ServiceTable() {
        for (PexService& s : slots) s = service_unused;
#define PEXHOST_FILL_SLOT(slot_, type, name, shape) slots[slot_] = slot(service_##name);
        PEX_OFFERED_SERVICES(PEXHOST_FILL_SLOT)
#undef PEXHOST_FILL_SLOT
    }
};

}  // namespace

const PexService* host_service_table() {
    static const ServiceTable table;
    return table.slots;
}

void host_bios_interrupt(uint8_t number, PexBiosRegs* regs) { session().bios_interrupt(number, regs); }

}  // namespace pexhost
