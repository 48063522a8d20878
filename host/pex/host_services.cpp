// The host service table: one C function per slot, each a thin call into
// the current Session. The functions that may end the PEX run (a lost
// line inside read_key, delay or a nested run) jump out only after the
// Session's own frames have returned, so no C++ object is skipped.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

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

struct ServiceTable {
    PexService slots[PEX_SERVICE_SLOTS];
    ServiceTable() {
        for (PexService& s : slots) s = service_unused;
        slots[PEX_SLOT_END_PLUGIN] = slot(service_end_plugin);
        slots[PEX_SLOT_PUTC] = slot(service_putc);
        slots[PEX_SLOT_PRINTF] = slot(service_printf);
        slots[PEX_SLOT_SPRINTF] = slot(service_sprintf);
        slots[PEX_SLOT_TOUPPER] = slot(service_toupper);
        slots[PEX_SLOT_ATOI] = slot(service_atoi);
        slots[PEX_SLOT_RAND] = slot(service_rand);
        slots[PEX_SLOT_STRLEN] = slot(service_strlen);
        slots[PEX_SLOT_DELAY] = slot(service_delay);
        slots[PEX_SLOT_MENU_FUNCTION] = slot(service_menu_function);
        slots[PEX_SLOT_INSTALL_HANDLER] = slot(service_install_handler);
        slots[PEX_SLOT_READ_KEY] = slot(service_read_key);
        slots[PEX_SLOT_CLEAR_EOL] = slot(service_clear_eol);
        slots[PEX_SLOT_GET_INI] = slot(service_get_ini);
    }
};

// Each slot checked against its type in pex.h.
static_assert(std::is_same_v<decltype(&service_putc), PexPutcFn>);
static_assert(std::is_same_v<decltype(&service_printf), PexPrintfFn>);
static_assert(std::is_same_v<decltype(&service_sprintf), PexSprintfFn>);
static_assert(std::is_same_v<decltype(&service_toupper), PexToupperFn>);
static_assert(std::is_same_v<decltype(&service_atoi), PexAtoiFn>);
static_assert(std::is_same_v<decltype(&service_rand), PexRandFn>);
static_assert(std::is_same_v<decltype(&service_strlen), PexStrlenFn>);
static_assert(std::is_same_v<decltype(&service_delay), PexDelayFn>);
static_assert(std::is_same_v<decltype(&service_menu_function), PexMenuFunctionFn>);
static_assert(std::is_same_v<decltype(&service_install_handler), PexInstallHandlerFn>);
static_assert(std::is_same_v<decltype(&service_read_key), PexReadKeyFn>);
static_assert(std::is_same_v<decltype(&service_clear_eol), PexClearEolFn>);
static_assert(std::is_same_v<decltype(&service_get_ini), PexGetIniFn>);

}  // namespace

const PexService* host_service_table() {
    static const ServiceTable table;
    return table.slots;
}

void host_bios_interrupt(uint8_t number, PexBiosRegs* regs) { session().bios_interrupt(number, regs); }

}  // namespace pexhost
