#include "dos_pex.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

#include "file_lookup.h"
#include "mz_pex.h"
#include "pc_bios.h"
#include "pex_format.h"
#include "x86/cpu.h"

namespace pexhost {
namespace {

using x86::Cpu;
using x86::Reg;
using x86::Seg;

constexpr uint32_t kParagraphBytes = 16, kSegmentBytes = 0x10000, kWordBytes = 4;
// Low memory: the vector table at 0, a fault stub per vector after it, then the PEX.
constexpr uint32_t kVectors = 256, kVectorBytes = 4;
constexpr uint16_t kStubSegment = 0x0050;
constexpr uint16_t kLoadSegment = 0x0100;
// Trap numbers: the service slots 0..255, then the host's own.
constexpr uint16_t kBiosTrap = PEX_SERVICE_SLOTS, kReturnTrap = PEX_SERVICE_SLOTS + 1, kFaultTrap = 0x200;  // + vector
// A thunk: the trap, then o32 ret back to the near 32-bit call that came in.
constexpr uint8_t kNearReturn32[] = {0x66, 0xC3};
constexpr uint8_t kHalt = 0xF4;
constexpr uint32_t kThunkBytes = x86::kTrapBytes + sizeof kNearReturn32;
constexpr uint32_t kSliceInstructions = 1u << 20;  // between looks at the run's state
// The entry, and handlers called back while a service runs (each on a CPU
// of its own over the same memory, below the stack of the one waiting).
constexpr int kMaxCallDepth = 4;
constexpr uint32_t kEntryFlags = 0x0002;  // the always-one bit; IF and DF clear
constexpr int kHandlerSlots = 16;         // native handlers bound to a 16-bit one; more are refused

uint32_t align(uint32_t value, uint32_t to) { return (value + to - 1) / to * to; }
uint32_t sign_extend16(int16_t value) { return static_cast<uint32_t>(int32_t{value}); }

const char* vector_meaning(uint8_t vector) {
    switch (vector) {
    case 0x00: return " (a division by zero)";
    case 0x06: return " (an instruction the CPU does not know)";
    case 0x21: return " (a DOS call: there is no DOS under pexhost)";
    default: return "";
    }
}

}  // namespace

struct DosPex::Machine {
    std::unique_ptr<Cpu> cpu;
    std::unique_ptr<Cpu> callback_cpus[kMaxCallDepth];  // [k] runs call level k > 0
    // A callback CPU whose call has not come back: a longjmp left it (a
    // handler's end_plugin ending a nested run) in the middle of an
    // instruction, so it is not used again but made anew.
    bool callback_left[kMaxCallDepth] = {};
    PexDosHeader header{};
    uint16_t code_segment = 0, data_segment = 0;
    uint32_t stack_top = 0;
    // Offsets of the host's part: thunks in the code segment, the rest in the data segment.
    uint32_t return_thunk = 0, service_thunks = 0, bios_thunk = 0;
    uint32_t table = 0, host_data = 0, arguments = 0;

    const DosPexHost* host = nullptr;
    struct Level {
        Cpu* cpu;
        uint32_t return_esp;  // ESP once the called function has returned to the return thunk
        bool returned;
    };
    Level levels[kMaxCallDepth] = {};
    int depth = 0;
    bool faulted = false;
    std::string text;  // what the last host_printf or host_sprintf formatted

    uint8_t* ram() { return cpu->memory(); }
    uint32_t data_linear(uint32_t offset) const { return uint32_t{data_segment} * kParagraphBytes + offset; }
    uint32_t peek32(uint32_t linear) {
        uint32_t value = 0;
        if (linear + kWordBytes <= x86::kMemoryBytes) std::memcpy(&value, ram() + linear, kWordBytes);
        return value;
    }
    void poke32(uint32_t linear, uint32_t value) {
        if (linear + kWordBytes <= x86::kMemoryBytes) std::memcpy(ram() + linear, &value, kWordBytes);
    }
    void report(const std::string& line) {
        if (host && host->report) host->report(line);
    }

    // The i-th 32-bit argument of the near call a thunk is serving.
    uint32_t argument(Cpu& c, int i) {
        return peek32(c.linear(Seg::ss, 0) + (c.reg(Reg::esp) & 0xFFFF) + kWordBytes * static_cast<uint32_t>(1 + i));
    }
    // bytes bytes at DS:offset, inside the data segment; nullptr when not.
    uint8_t* data_bytes(uint32_t offset, uint32_t bytes) {
        if (offset >= kSegmentBytes || bytes > kSegmentBytes - offset) return nullptr;
        return ram() + data_linear(offset);
    }
    // The text at DS:offset (nullptr for 0); ok is false when it does not
    // end inside the data segment, which is then reported.
    const char* text_at(uint32_t offset, bool& ok) {
        ok = true;
        if (offset == 0) return nullptr;
        const uint8_t* start = data_bytes(offset, 1);
        if (start && std::memchr(start, 0, kSegmentBytes - offset)) return reinterpret_cast<const char*>(start);
        ok = false;
        report("passed a text that does not end inside its data segment: the call is ignored");
        return nullptr;
    }

    class StackArguments final : public PexFormatArguments {
    public:
        StackArguments(Machine& m, Cpu& c, int first) : m_(m), c_(c), next_(first) {}
        uint32_t next_word() override { return m_.argument(c_, next_++); }
        const char* text(uint32_t pointer) override {
            bool ok;
            const char* t = m_.text_at(pointer, ok);
            return ok ? t : nullptr;
        }

    private:
        Machine& m_;
        Cpu& c_;
        int next_;
    };

    void fault(Cpu& c, const std::string& what) {
        char where[32];
        std::snprintf(where, sizeof where, " at %04X:%04X", c.seg(Seg::cs), c.eip() & 0xFFFF);
        report("stopped by " + what + where + ": the run is ended");
        faulted = true;
        c.stop();
    }

    // Calls the function at CS:entry on c with 32-bit arguments, its stack
    // below esp; returns EAX. A fault ends it (and every call around it).
    uint32_t call(Cpu& c, uint32_t entry, const uint32_t* args, int count, uint32_t esp) {
        const int level = depth;
        c.set_seg(Seg::cs, code_segment);
        for (Seg s : {Seg::ds, Seg::es, Seg::ss, Seg::fs, Seg::gs}) c.set_seg(s, data_segment);
        c.set_eflags(kEntryFlags);
        for (int i = count - 1; i >= 0; --i) {
            esp -= kWordBytes;
            poke32(data_linear(esp), args[i]);
        }
        esp -= kWordBytes;
        poke32(data_linear(esp), return_thunk);
        c.set_reg(Reg::esp, esp);
        c.set_eip(entry);
        levels[level] = {&c, esp + kWordBytes, false};
        depth = level + 1;
        while (!levels[level].returned && !faulted) {
            if (c.run(kSliceInstructions) == x86::Stop::halted) fault(c, "HLT");
        }
        depth = level;
        return c.reg(Reg::eax);
    }

    // A handler the PEX installed, called back by the host while one of
    // its services runs.
    int16_t call_handler(uint32_t offset, int16_t code) {
        if (depth == 0 || faulted) return 0;
        if (depth == kMaxCallDepth) {
            report("key handler called back " + std::to_string(kMaxCallDepth - 1) + " deep: key not offered");
            return 0;
        }
        Cpu& waiting = *levels[depth - 1].cpu;
        const int level = depth;
        std::unique_ptr<Cpu>& helper = callback_cpus[level];
        if (!helper || callback_left[level]) {
            helper = std::make_unique<Cpu>(hooks());
            helper->map(0, ram(), x86::kMemoryBytes);
        }
        const uint32_t args[] = {sign_extend16(code)};
        callback_left[level] = true;
        const uint32_t result = call(*helper, offset, args, 1, waiting.reg(Reg::esp) & 0xFFFF);
        callback_left[level] = false;
        return static_cast<int16_t>(result);
    }

    x86::CpuHooks hooks() {
        x86::CpuHooks h;
        h.context = this;
        h.trap = on_trap;
        return h;
    }

    static x86::TrapResult on_trap(void* context, Cpu& c, uint16_t number) {
        Machine& m = *static_cast<Machine*>(context);
        // Calls a longjmp has left are over: the trapping CPU is the innermost.
        for (int k = m.depth - 1; k >= 0; --k) {
            if (m.levels[k].cpu == &c) {
                m.depth = k + 1;
                break;
            }
        }
        if (number < PEX_SERVICE_SLOTS)
            m.serve(c, number);
        else if (number == kBiosTrap)
            m.bios(c);
        else if (number == kReturnTrap)
            m.returned(c);
        else if (number >= kFaultTrap && number < kFaultTrap + kVectors)
            m.interrupted(c, static_cast<uint8_t>(number - kFaultTrap));
        else
            m.fault(c, "an unknown host trap");
        if (m.faulted) c.stop();
        return x86::TrapResult::resume;
    }

    void returned(Cpu& c) {
        const uint32_t esp = c.reg(Reg::esp) & 0xFFFF;
        for (int k = depth - 1; k >= 0; --k) {
            if (levels[k].cpu == &c && levels[k].return_esp == esp) {
                levels[k].returned = true;
                c.stop();
                return;
            }
        }
        fault(c, "a jump to the host's return address");
    }

    // INT 16h from the PEX's own code: served as the BIOS stand-in serves
    // it (AH = 05h stores a keystroke), from the CPU's registers; then the
    // IRET the stub stands for, with the carry the service left.
    void keyboard_interrupt(Cpu& c) {
        const uint32_t sp = c.linear(Seg::ss, c.reg(Reg::esp) & 0xFFFF);
        const uint16_t stacked_flags = c.read16(sp + 4);
        PexBiosRegs regs{static_cast<uint16_t>(c.reg(Reg::eax)), static_cast<uint16_t>(c.reg(Reg::ebx)),
                         static_cast<uint16_t>(c.reg(Reg::ecx)), static_cast<uint16_t>(c.reg(Reg::edx)), stacked_flags};
        host->bios(PEX_BIOS_KEYBOARD, &regs);
        const auto set16 = [&c](Reg r, uint16_t value) { c.set_reg(r, (c.reg(r) & 0xFFFF0000u) | value); };
        set16(Reg::eax, regs.ax);
        set16(Reg::ebx, regs.bx);
        set16(Reg::ecx, regs.cx);
        set16(Reg::edx, regs.dx);
        const uint16_t ip = c.pop16(), cs = c.pop16();
        const uint16_t flags = c.pop16();
        c.set_eip(ip);
        c.set_seg(Seg::cs, cs);
        c.set_eflags((flags & ~pc::kFlagCarry) | (regs.flags & pc::kFlagCarry));
    }

    void interrupted(Cpu& c, uint8_t vector) {
        if (vector == PEX_BIOS_KEYBOARD) {
            keyboard_interrupt(c);
            return;
        }
        // The stub was entered as an interrupt: IP, CS and FLAGS of the
        // interrupted instruction are on the stack.
        const uint32_t sp = c.linear(Seg::ss, c.reg(Reg::esp) & 0xFFFF);
        c.set_seg(Seg::cs, c.read16(sp + 2));
        c.set_eip(c.read16(sp));
        char what[24];
        std::snprintf(what, sizeof what, "interrupt %02Xh", vector);
        fault(c, what + std::string(vector_meaning(vector)));
    }

    void bios(Cpu& c) {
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
    bool format(Cpu& c, int first) {
        bool ok;
        const char* pattern = text_at(argument(c, first - 1), ok);
        if (!ok || !pattern) return false;
        StackArguments args(*this, c, first);
        text.clear();
        format_pex_text(pattern, args, text);
        return true;
    }

    void print(Cpu& c) {
        if (!format(c, 1)) return;
        // A character 0 (from %c) cannot pass through "%s": it goes as host_putc(0).
        const auto printf_fn = reinterpret_cast<PexPrintfFn>(host->services[PEX_SLOT_PRINTF]);
        const auto putc_fn = reinterpret_cast<PexPutcFn>(host->services[PEX_SLOT_PUTC]);
        for (size_t at = 0; at <= text.size();) {
            const size_t zero = std::min(text.find('\0', at), text.size());
            if (zero > at || at == 0) printf_fn("%s", text.c_str() + at);  // an empty text is a call too
            if (zero == text.size()) break;
            putc_fn(0);
            at = zero + 1;
        }
    }

    void sprint(Cpu& c) {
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

    PexKeyHandler native_handler(uint32_t offset);

    // One service call from the PEX: arguments from its stack, the
    // result in EAX. Nothing here has a destructor: the service may longjmp.
    void serve(Cpu& c, uint16_t slot) {
        const PexService service = host->services[slot];
        uint32_t result = 0;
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
            reinterpret_cast<PexInstallHandlerFn>(service)(static_cast<int16_t>(argument(c, 0)),
                                                           native_handler(argument(c, 1)));
            break;
        case PEX_SLOT_READ_KEY:
            result = static_cast<uint32_t>(int32_t{reinterpret_cast<PexReadKeyFn>(service)()});
            break;
        case PEX_SLOT_CLEAR_EOL: reinterpret_cast<PexClearEolFn>(service)(); break;
        case PEX_SLOT_GET_INI: {
            const char* path = text_at(argument(c, 0), ok);
            const char* key = text_at(argument(c, 1), ok2);
            const uint32_t buffer = argument(c, 2);
            int16_t size = static_cast<int16_t>(argument(c, 3));
            if (!ok || !ok2) break;
            // The buffer is never written past the data segment's end.
            const uint32_t room = buffer && buffer < kSegmentBytes ? kSegmentBytes - buffer : 0;
            if (size > 0 && static_cast<uint32_t>(size) > room) {
                report("passed host_get_ini a buffer that runs past its data segment: the size is cut");
                size = static_cast<int16_t>(std::min<uint32_t>(room, INT16_MAX));
            }
            char* out = size > 0 ? reinterpret_cast<char*>(data_bytes(buffer, static_cast<uint32_t>(size))) : nullptr;
            if (size <= 0 || out) reinterpret_cast<PexGetIniFn>(service)(path, key, out, size);
            break;
        }
        default: service(); break;  // a slot that does nothing
        }
        c.set_reg(Reg::eax, result);
    }
};

namespace {

// A 16-bit handler as a native PexKeyHandler the host can store: a fixed
// set of native functions, each bound to one (machine, handler offset).
struct HandlerSlot {
    DosPex::Machine* owner = nullptr;
    uint32_t offset = 0;
};
HandlerSlot g_handler_slots[kHandlerSlots];

template <size_t N>
int16_t handler_in_slot(int16_t code) {
    const HandlerSlot& slot = g_handler_slots[N];
    return slot.owner ? slot.owner->call_handler(slot.offset, code) : 0;
}
template <size_t... N>
constexpr std::array<PexKeyHandler, sizeof...(N)> handler_functions(std::index_sequence<N...>) {
    return {handler_in_slot<N>...};
}
constexpr std::array<PexKeyHandler, kHandlerSlots> kHandlerFunctions =
    handler_functions(std::make_index_sequence<kHandlerSlots>());

void release_handlers(const DosPex::Machine* owner) {
    for (HandlerSlot& slot : g_handler_slots)
        if (slot.owner == owner) slot = HandlerSlot{};
}

}  // namespace

PexKeyHandler DosPex::Machine::native_handler(uint32_t offset) {
    if (offset == 0) return nullptr;
    int free_slot = -1;
    for (int k = 0; k < kHandlerSlots; ++k) {
        if (g_handler_slots[k].owner == this && g_handler_slots[k].offset == offset)
            return kHandlerFunctions[static_cast<size_t>(k)];
        if (!g_handler_slots[k].owner && free_slot < 0) free_slot = k;
    }
    if (free_slot < 0) {
        report("installed more key handlers than pexhost keeps (" + std::to_string(kHandlerSlots) + "): ignored");
        return nullptr;
    }
    g_handler_slots[free_slot] = {this, offset};
    return kHandlerFunctions[static_cast<size_t>(free_slot)];
}

DosPex::DosPex() = default;
DosPex::~DosPex() { unload(); }

void DosPex::unload() {
    if (machine_) release_handlers(machine_.get());
    machine_.reset();
}

bool DosPex::load(const std::string& path, std::string& error) {
    std::string bytes;
    if (!read_file(path, bytes, kMaxMzPexBytes)) {
        error = "the file cannot be read (or is larger than 1 MiB)";
        return false;
    }
    return load_bytes(bytes, error);
}

bool DosPex::load_bytes(std::string_view file, std::string& error) {
    unload();
    MzPexLayout layout;
    if (!read_mz_pex(file, layout, error)) return false;
    auto m = std::make_unique<Machine>();
    m->header = layout.header;
    m->code_segment = static_cast<uint16_t>(kLoadSegment + layout.code_paragraph);
    m->data_segment = static_cast<uint16_t>(kLoadSegment + layout.data_paragraph);
    m->stack_top = layout.stack_top ? layout.stack_top : kSegmentBytes;
    const uint32_t load = uint32_t{kLoadSegment} * kParagraphBytes;
    const uint32_t code = uint32_t{m->code_segment} * kParagraphBytes;
    const uint32_t data = uint32_t{m->data_segment} * kParagraphBytes;
    // The host's part: after the image and the stack, reached from both segments.
    const uint32_t area = align(std::max(load + layout.memory_bytes, data + m->stack_top), kParagraphBytes);
    const uint32_t thunks_end = area + kThunkBytes * (2 + PEX_SERVICE_SLOTS);
    const uint32_t table = align(thunks_end, kWordBytes);
    const uint32_t arguments = table + kWordBytes * PEX_SERVICE_SLOTS + sizeof(PexHostData);
    if (area < code || thunks_end - code > kSegmentBytes || arguments - data >= kSegmentBytes ||
        arguments >= x86::kMemoryBytes) {
        error = "its segments leave no room within 64 KiB for the host's tables";
        return false;
    }
    m->return_thunk = area - code;
    m->service_thunks = m->return_thunk + kThunkBytes;
    m->bios_thunk = m->service_thunks + kThunkBytes * PEX_SERVICE_SLOTS;
    m->table = table - data;
    m->host_data = m->table + kWordBytes * PEX_SERVICE_SLOTS;
    m->arguments = arguments - data;

    m->cpu = std::make_unique<Cpu>(m->hooks());
    uint8_t* ram = m->cpu->memory();
    std::memcpy(ram + load, layout.load_module.data(), layout.load_module.size());
    const auto put_trap = [ram](uint32_t at, uint16_t number) {
        ram[at] = x86::kTrapOpcode[0];
        ram[at + 1] = x86::kTrapOpcode[1];
        ram[at + 2] = static_cast<uint8_t>(number);
        ram[at + 3] = static_cast<uint8_t>(number >> 8);
    };
    for (uint32_t v = 0; v < kVectors; ++v) {
        m->cpu->write16(v * kVectorBytes, static_cast<uint16_t>(v * x86::kTrapBytes));
        m->cpu->write16(v * kVectorBytes + 2, kStubSegment);
        put_trap(uint32_t{kStubSegment} * kParagraphBytes + v * x86::kTrapBytes, static_cast<uint16_t>(kFaultTrap + v));
    }
    const auto put_thunk = [&](uint32_t cs_offset, uint16_t number, bool returns) {
        put_trap(code + cs_offset, number);
        if (returns)
            std::memcpy(ram + code + cs_offset + x86::kTrapBytes, kNearReturn32, sizeof kNearReturn32);
        else
            ram[code + cs_offset + x86::kTrapBytes] = kHalt;
    };
    put_thunk(m->return_thunk, kReturnTrap, false);
    for (uint16_t slot = 0; slot < PEX_SERVICE_SLOTS; ++slot) {
        const uint32_t thunk = m->service_thunks + kThunkBytes * slot;
        put_thunk(thunk, slot, true);
        m->poke32(table + kWordBytes * slot, thunk);
    }
    put_thunk(m->bios_thunk, kBiosTrap, true);
    machine_ = std::move(m);
    return true;
}

void DosPex::run(const DosPexHost& host, const std::vector<std::string>& words) {
    if (!machine_) return;
    Machine& m = *machine_;
    m.host = &host;
    m.faulted = false;
    m.depth = 0;
    // argv: the pointers, then the texts, after the host data.
    uint32_t argv = m.arguments, at = argv + kWordBytes * static_cast<uint32_t>(words.size() + 1);
    for (const std::string& word : words) at += static_cast<uint32_t>(word.size()) + 1;
    if (at > kSegmentBytes) {
        m.report("its arguments do not fit its data segment: not run");
        return;
    }
    at = argv + kWordBytes * static_cast<uint32_t>(words.size() + 1);
    for (size_t k = 0; k < words.size(); ++k) {
        m.poke32(m.data_linear(argv + kWordBytes * static_cast<uint32_t>(k)), at);
        std::memcpy(m.ram() + m.data_linear(at), words[k].c_str(), words[k].size() + 1);
        at += static_cast<uint32_t>(words[k].size()) + 1;
    }
    m.poke32(m.data_linear(argv + kWordBytes * static_cast<uint32_t>(words.size())), 0);
    std::memcpy(m.ram() + m.data_linear(m.host_data), host.data, sizeof(PexHostData));
    m.poke32(m.data_linear(m.header.service_table), m.table);
    m.poke32(m.data_linear(m.header.host_data), m.host_data);
    m.poke32(m.data_linear(m.header.bios_interrupt), m.bios_thunk);
    const uint32_t args[] = {static_cast<uint32_t>(words.size()), argv};
    m.call(*m.cpu, m.header.entry, args, 2, m.stack_top);
}

}  // namespace pexhost
