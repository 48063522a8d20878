// The services a 16-bit PEX calls, served by the native service table:
// each slot's arguments read as 32-bit words from the PEX's stack, its
// pointers checked against the data segment, its result put in EAX.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "dos_pex_handlers.h"
#include "dos_pex_machine.h"
#include "pex_format.h"

namespace pexhost {
namespace {

using dos_pex::kSegmentBytes;
using dos_pex::kWordBytes;
using x86::Reg;
using x86::Seg;

// The sign fills the upper half: -1 goes back as 0xFFFFFFFF and not 0x0000FFFF, so a PEX that
// tests the whole of EAX still sees a negative number.
uint32_t sign_extend16(int16_t value) { return static_cast<uint32_t>(int32_t{value}); }

// Feeds format_pex_text from the PEX's stack. Words are taken strictly in order, one stack word
// per next_word, and text only translates a pointer that was already taken, so it does not
// advance.
class StackArguments final : public PexFormatArguments {
public:
    StackArguments(DosPex::Machine& m, x86::Cpu& c, int first) : m_(m), c_(c), next_(first) {}
    uint32_t next_word() override { return m_.argument(c_, next_++); }
    const char* text(uint32_t pointer) override {
        bool ok;
        const char* t = m_.text_at(pointer, ok);
        // A pointer of 0 and a bad pointer both come out as null here; for the bad one text_at has
        // already made its report.
        return ok ? t : nullptr;
    }

private:
    DosPex::Machine& m_;
    x86::Cpu& c_;
    int next_;
};

}  // namespace

uint32_t DosPex::Machine::argument(Cpu& c, int i) {
    // The word at SS:SP is the return address of the call, so argument 0 lies one word above it,
    // hence 1 + i. Only the low 16 bits of ESP count as the stack offset.
    return peek32(c.linear(Seg::ss, 0) + (c.reg(Reg::esp) & 0xFFFF) + kWordBytes * static_cast<uint32_t>(1 + i));
}

// Returns a pointer straight into the PEX's memory, or null unless the whole range fits. The size
// is compared with what is left after offset, as offset + bytes could wrap round: with 16 bytes
// left, a request for 16 passes and one for 17 fails. The first test keeps the subtraction from
// going below zero.
uint8_t* DosPex::Machine::data_bytes(uint32_t offset, uint32_t bytes) {
    if (offset >= kSegmentBytes || bytes > kSegmentBytes - offset) return nullptr;
    return ram() + data_linear(offset);
}

// There are three outcomes: offset 0 gives null with ok true, a terminated text gives its address
// with ok true, and anything else gives null with ok false. Callers must therefore test ok, since
// null alone does not mean failure.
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
    // The registers go through a local copy because the PEX may name any offset, which need not be
    // aligned for PexBiosRegs. The copy back afterwards is what lets the PEX see the results.
    PexBiosRegs regs;
    std::memcpy(&regs, block, sizeof regs);
    host->bios(static_cast<uint8_t>(argument(c, 0)), &regs);
    std::memcpy(block, &regs, sizeof regs);
}

// Formats the PEX's format and arguments (from argument `first`) into text.
bool DosPex::Machine::format(Cpu& c, int first) {
    bool ok;
    // The pattern is the argument just before first: print passes 1 and finds it in argument 0,
    // sprint passes 2 and finds it in argument 1, after its buffer.
    const char* pattern = text_at(argument(c, first - 1), ok);
    if (!ok || !pattern) return false;
    StackArguments args(*this, c, first);
    // The result is left in the machine's own text, which print and sprint read next. A local
    // string there would lose its destructor call if the service jumped out.
    text.clear();
    format_pex_text(pattern, args, text);
    return true;
}

void DosPex::Machine::print(Cpu& c) {
    if (!format(c, 1)) return;
    // A character 0 (from %c) cannot pass through "%s": it goes as host_putc(0).
    const auto printf_fn = reinterpret_cast<PexPrintfFn>(host->services[PEX_SLOT_PRINTF]);
    const auto putc_fn = reinterpret_cast<PexPutcFn>(host->services[PEX_SLOT_PUTC]);
    // The text a, 0, b goes out as printf "a", putc 0, printf "b". The test is <= so that an empty
    // text enters the loop once. After a final 0, at_char equals the size, nothing more is printed
    // and the break ends the loop.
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
    // The bytes from buffer to the segment's end, or 0 for a null or outside buffer. The zero case
    // must leave before room - 1 is computed below.
    const uint32_t room = buffer && buffer < kSegmentBytes ? kSegmentBytes - buffer : 0;
    if (room == 0) {
        report("passed host_sprintf a buffer outside its data segment: the call is ignored");
        return;
    }
    // One byte is kept for the terminator: with a room of 10, a text of 10 characters is cut to 9.
    if (text.size() >= room) {
        report("host_sprintf's text runs past the end of its data segment: cut there");
        text.resize(room - 1);
    }
    // This cannot be null: the text and its terminator fit in room by now.
    char* out = reinterpret_cast<char*>(data_bytes(buffer, static_cast<uint32_t>(text.size()) + 1));
    reinterpret_cast<PexSprintfFn>(host->services[PEX_SLOT_SPRINTF])(out, "%s", text.c_str());
    // "%s" stops at the first character 0. For a, 0, b the length found is 1 and not 3, so all
    // four bytes, terminator included, are copied over.
    if (std::strlen(out) != text.size()) std::memcpy(out, text.data(), text.size() + 1);  // characters 0 in it
}

// One service call from the PEX. Nothing here has a destructor: the
// service may longjmp.
void DosPex::Machine::serve(Cpu& c, uint16_t slot) {
    const PexService service = host->services[slot];
    // Services without a result, and calls that are ignored, leave 0 in EAX.
    uint32_t result = 0;
    // text_at sets its flag anew on each call, so host_get_ini's two texts need one each; with a
    // single flag a good key would hide a bad path.
    bool ok = true, ok2 = true;
    switch (slot) {
    case PEX_SLOT_END_PLUGIN: reinterpret_cast<PexEndPluginFn>(service)(); break;
    case PEX_SLOT_PUTC: reinterpret_cast<PexPutcFn>(service)(static_cast<int>(argument(c, 0))); break;
    case PEX_SLOT_PRINTF: print(c); break;
    case PEX_SLOT_SPRINTF: sprint(c); break;
    case PEX_SLOT_TOUPPER:
        result = sign_extend16(reinterpret_cast<PexToupperFn>(service)(static_cast<int16_t>(argument(c, 0))));
        break;
    case PEX_SLOT_ATOI: {
        const char* t = text_at(argument(c, 0), ok);
        if (ok) result = sign_extend16(reinterpret_cast<PexAtoiFn>(service)(t));
        break;
    }
    case PEX_SLOT_RAND: result = sign_extend16(reinterpret_cast<PexRandFn>(service)()); break;
    case PEX_SLOT_STRLEN: {
        const char* t = text_at(argument(c, 0), ok);
        if (ok) result = reinterpret_cast<PexStrlenFn>(service)(t);
        break;
    }
    case PEX_SLOT_DELAY: reinterpret_cast<PexDelayFn>(service)(static_cast<int32_t>(argument(c, 0))); break;
    case PEX_SLOT_MENU_FUNCTION: {
        const char* data = text_at(argument(c, 1), ok);
        if (ok) reinterpret_cast<PexMenuFunctionFn>(service)(static_cast<int16_t>(argument(c, 0)), data);
        break;
    }
    case PEX_SLOT_INSTALL_HANDLER:
        // Argument 1 is the PEX's own value for its handler, which native_handler turns into
        // something the native service can be given.
        reinterpret_cast<PexInstallHandlerFn>(service)(static_cast<int16_t>(argument(c, 0)),
                                                       dos_pex::native_handler(*this, argument(c, 1)));
        break;
    case PEX_SLOT_READ_KEY: result = static_cast<uint32_t>(int32_t{reinterpret_cast<PexReadKeyFn>(service)()}); break;
    case PEX_SLOT_CLEAR_EOL: reinterpret_cast<PexClearEolFn>(service)(); break;
    case PEX_SLOT_GET_INI: {
        const char* path = text_at(argument(c, 0), ok);
        const char* key = text_at(argument(c, 1), ok2);
        const uint32_t buffer = argument(c, 2);
        int16_t size = static_cast<int16_t>(argument(c, 3));
        if (!ok || !ok2) break;
        // The buffer is never written past the data segment's end.
        const uint32_t room = buffer && buffer < kSegmentBytes ? kSegmentBytes - buffer : 0;
        // A size of 100 with 40 bytes left becomes 40. A null or outside buffer has no room, so
        // its size becomes 0.
        if (size > 0 && static_cast<uint32_t>(size) > room) {
            report("passed host_get_ini a buffer that runs past its data segment: the size is cut");
            size = static_cast<int16_t>(std::min<uint32_t>(room, INT16_MAX));
        }
        char* out = size > 0 ? reinterpret_cast<char*>(data_bytes(buffer, static_cast<uint32_t>(size))) : nullptr;
        // With a size of 0 or less the service is still called, with a null buffer, so its result
        // for that case stays its own.
        if (size <= 0 || out) reinterpret_cast<PexGetIniFn>(service)(path, key, out, size);
        break;
    }
    default: {
        // No case reads this slot's arguments: calling its native function
        // blind could pass it anything, so the run ends here, at the call.
        char line[96];
        std::snprintf(line, sizeof line,
                      "slot %u is not offered to the 16-bit form (its call returns to %04X:%04X): the run is ended",
                      unsigned{slot}, c.seg(Seg::cs), peek32(c.linear(Seg::ss, c.reg(Reg::esp) & 0xFFFF)) & 0xFFFF);
        report(line);
        faulted = true;
        c.stop();
        // Returning here skips set_reg, so EAX keeps the value it had at the call.
        return;
    }
    }
    c.set_reg(Reg::eax, result);
}

}  // namespace pexhost
