// The services a 16-bit PEX calls, served by the native service table:
// each slot's arguments read as 32-bit words from the PEX's stack, its
// pointers checked against the data segment, its result put in EAX.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "pex/dos_pex_handlers.h"
#include "pex/dos_pex_machine.h"
#include "pex/stack_printf.h"

namespace pexhost {
namespace {

using dos_pex::kSegmentBytes;
using dos_pex::kWordBytes;
using x86::Reg;
using x86::Seg;

class StackArguments final : public PexFormatArguments {
public:
    StackArguments(DosPex::Machine& m, x86::Cpu& c, int first) : m_(m), c_(c), next_(first) {}
    uint32_t next_word() override { return m_.argument(c_, next_++); }
    const char* text(uint32_t pointer) override {
        bool ok;
        const char* t = m_.text_at(pointer, ok);
        return ok ? t : nullptr;
    }

private:
    DosPex::Machine& m_;
    x86::Cpu& c_;
    int next_;
};

}  // namespace

uint32_t DosPex::Machine::argument(Cpu& c, int i) {
    return peek32(c.linear(Seg::ss, 0) + (c.reg(Reg::esp) & 0xFFFF) + kWordBytes * static_cast<uint32_t>(1 + i));
}

uint8_t* DosPex::Machine::data_bytes(uint32_t offset, uint32_t bytes) {
    if (offset >= kSegmentBytes || bytes > kSegmentBytes - offset) return nullptr;
    return ram() + data_linear(offset);
}

const char* DosPex::Machine::text_at(uint32_t offset, bool& ok) {
    ok = true;
    if (offset == 0) return nullptr;
    const uint8_t* start = data_bytes(offset, 1);
    if (start && std::memchr(start, 0, kSegmentBytes - offset)) return reinterpret_cast<const char*>(start);
    ok = false;
    report("passed a text that does not end inside its data segment: the call is ignored");
    return nullptr;
}

void DosPex::Machine::bios(Cpu& c) {
    uint8_t* block = data_bytes(argument(c, 1), sizeof(PexBiosRegs));
    if (!block) {
        report("passed the BIOS stand-in registers outside its data segment: the call is ignored");
        return;
    }
    PexBiosRegs regs;
    std::memcpy(&regs, block, sizeof regs);
    host->bios(static_cast<uint8_t>(argument(c, 0)), &regs);
    std::memcpy(block, &regs, sizeof regs);
}

// Formats the PEX's format and arguments (from argument `first`) into text.
bool DosPex::Machine::format(Cpu& c, int first) {
    bool ok;
    const char* pattern = text_at(argument(c, first - 1), ok);
    if (!ok || !pattern) return false;
    StackArguments args(*this, c, first);
    text.clear();
    format_pex_text(pattern, args, text);
    return true;
}

void DosPex::Machine::print(Cpu& c) {
    if (!format(c, 1)) return;
    // A character 0 (from %c) cannot pass through "%s": it goes as host_putc(0).
    const auto printf_fn = reinterpret_cast<PexPrintfFn>(host->services[PEX_SLOT_PRINTF]);
    const auto putc_fn = reinterpret_cast<PexPutcFn>(host->services[PEX_SLOT_PUTC]);
    for (size_t at_char = 0; at_char <= text.size();) {
        const size_t zero = std::min(text.find('\0', at_char), text.size());
        if (zero > at_char || at_char == 0) printf_fn("%s", text.c_str() + at_char);  // an empty text is a call too
        if (zero == text.size()) break;
        putc_fn(0);
        at_char = zero + 1;
    }
}

void DosPex::Machine::sprint(Cpu& c) {
    const uint32_t buffer = argument(c, 0);
    if (!format(c, 2)) return;
    const uint32_t room = buffer && buffer < kSegmentBytes ? kSegmentBytes - buffer : 0;
    if (room == 0) {
        report("passed host_sprintf a buffer outside its data segment: the call is ignored");
        return;
    }
    if (text.size() >= room) {
        report("host_sprintf's text runs past the end of its data segment: cut there");
        text.resize(room - 1);
    }
    char* out = reinterpret_cast<char*>(data_bytes(buffer, static_cast<uint32_t>(text.size()) + 1));
    reinterpret_cast<PexSprintfFn>(host->services[PEX_SLOT_SPRINTF])(out, "%s", text.c_str());
    if (std::strlen(out) != text.size()) std::memcpy(out, text.data(), text.size() + 1);  // characters 0 in it
}

namespace {

// One argument of a plain-shaped service from its stack word; ok goes false
// when a text does not end inside the data segment.
template <typename T>
T from_word(DosPex::Machine& m, uint32_t word, bool& ok) {
    if constexpr (std::is_same_v<T, const char*>) {
        bool good;
        const char* t = m.text_at(word, good);
        ok = ok && good;
        return t;
    } else if constexpr (std::is_same_v<T, PexKeyHandler>) {
        return dos_pex::native_handler(m, word);
    } else {
        static_assert(std::is_integral_v<T>, "a plain service takes integers, texts and key handlers");
        return static_cast<T>(word);
    }
}

template <typename R>
uint32_t to_eax(R value) {
    static_assert(std::is_integral_v<R> && sizeof(R) <= sizeof(uint32_t));
    if constexpr (std::is_signed_v<R>)
        return static_cast<uint32_t>(int32_t{value});
    else
        return uint32_t{value};
}

// Every argument is read (each bad text reported) before the service is
// called, and it is not called when one is bad. The tuple holds only
// scalars: nothing with a destructor waits on the stack while it runs.
template <typename R, typename... A, size_t... I>
uint32_t serve_plain(DosPex::Machine& m, x86::Cpu& c, R (*fn)(A...), std::index_sequence<I...>) {
    bool ok = true;
    const std::tuple<A...> args{from_word<A>(m, m.argument(c, static_cast<int>(I)), ok)...};
    if (!ok) return 0;
    if constexpr (std::is_void_v<R>) {
        fn(std::get<I>(args)...);
        return 0;
    } else {
        return to_eax(fn(std::get<I>(args)...));
    }
}

template <typename Fn>
uint32_t serve_plain(DosPex::Machine& m, x86::Cpu& c, PexService service) {
    return [&]<typename R, typename... A>(R (*)(A...)) {
        return serve_plain(m, c, reinterpret_cast<R (*)(A...)>(service), std::index_sequence_for<A...>());
    }(Fn{});
}
template <typename Fn>
uint32_t serve_format(DosPex::Machine& m, x86::Cpu& c, PexService) {
    m.print(c);
    return 0;
}
template <typename Fn>
uint32_t serve_format_into(DosPex::Machine& m, x86::Cpu& c, PexService) {
    m.sprint(c);
    return 0;
}
template <typename Fn>
uint32_t serve_ini_buffer(DosPex::Machine& m, x86::Cpu& c, PexService service) {
    m.get_ini(c, reinterpret_cast<Fn>(service));
    return 0;
}

}  // namespace

void DosPex::Machine::get_ini(Cpu& c, PexGetIniFn service) {
    bool ok = true, ok2 = true;
    const char* path = text_at(argument(c, 0), ok);
    const char* key = text_at(argument(c, 1), ok2);
    const uint32_t buffer = argument(c, 2);
    int16_t size = static_cast<int16_t>(argument(c, 3));
    if (!ok || !ok2) return;
    // The buffer is never written past the data segment's end.
    const uint32_t room = buffer && buffer < kSegmentBytes ? kSegmentBytes - buffer : 0;
    if (size > 0 && static_cast<uint32_t>(size) > room) {
        report("passed host_get_ini a buffer that runs past its data segment: the size is cut");
        size = static_cast<int16_t>(std::min<uint32_t>(room, INT16_MAX));
    }
    char* out = size > 0 ? reinterpret_cast<char*>(data_bytes(buffer, static_cast<uint32_t>(size))) : nullptr;
    if (size <= 0 || out) service(path, key, out, size);
}

// One service call from the PEX, read as its row in PEX_OFFERED_SERVICES
// says. Nothing here has a destructor: the service may longjmp.
void DosPex::Machine::serve(Cpu& c, uint16_t slot) {
    const PexService service = host->services[slot];
    uint32_t result = 0;
    switch (slot) {
#define PEXHOST_SERVE(slot_, type, name, shape) \
    case slot_: result = serve_##shape<type>(*this, c, service); break;
        PEX_OFFERED_SERVICES(PEXHOST_SERVE)
#undef PEXHOST_SERVE
    default: {
        // No row says how to read this slot's arguments: calling its native
        // function blind could pass it anything, so the run ends at the call.
        char line[96];
        std::snprintf(line, sizeof line,
                      "slot %u is not offered to the 16-bit form (its call returns to %04X:%04X): the run is ended",
                      unsigned{slot}, c.seg(Seg::cs), peek32(c.linear(Seg::ss, c.reg(Reg::esp) & 0xFFFF)) & 0xFFFF);
        report(line);
        faulted = true;
        c.stop();
        return;
    }
    }
    c.set_reg(Reg::eax, result);
}

}  // namespace pexhost
