// PEX files of the 16-bit form: the MZ layout and header checks, the
// printf formatting over 32-bit stack words, and runs that fault. Whole
// calls of the 16-bit probe and lumette are in session_tests.cpp,
// lumette's e2e tests and its corpus replay.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pex/dos_pex.h"
#include "pex/mz_pex.h"
#include "pex/stack_printf.h"

namespace {

using pexhost::DosPex;
using pexhost::DosPexHost;
using pexhost::MzPexLayout;

std::string probe_file() {
    std::ifstream in(std::string(PEX_TEST_DIR) + "/PROBE.PEX", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put_word(std::string& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

// Where things are in PROBE.PEX's bytes.
struct ProbeFile {
    std::string bytes = probe_file();
    MzPexLayout layout;
    size_t load_module = 0;  // file offset of the load module
    ProbeFile() {
        std::string error;
        EXPECT_TRUE(pexhost::read_mz_pex(bytes, layout, error)) << error;
        load_module = static_cast<size_t>(layout.load_module.data() - bytes.data());
    }
    size_t entry() const { return load_module + layout.code_paragraph * 16u + layout.entry_offset; }
    size_t header() const {
        return load_module + layout.data_paragraph * 16u + static_cast<uint8_t>(bytes[entry() + 2]) +
               (size_t{static_cast<uint8_t>(bytes[entry() + 3])} << 8);
    }
    size_t pex_entry() const { return load_module + layout.code_paragraph * 16u + layout.header.entry; }
};

TEST(MzPex, TheProbeIsReadAndEveryBrokenFileRefusedWithItsReason) {
    ProbeFile probe;
    EXPECT_EQ(std::memcmp(probe.layout.header.magic, PEX_DOS_MAGIC, PEX_MAGIC_SIZE), 0);
    EXPECT_EQ(probe.layout.header.version, PEX_INTERFACE_VERSION);
    const struct {
        const char* what;
        void (*change)(std::string& bytes, const ProbeFile& at);
        const char* reason;
    } cases[] = {
        {"cut short", [](std::string& b, const ProbeFile&) { b.resize(20); }, "no MZ executable"},
        {"no MZ", [](std::string& b, const ProbeFile&) { b[0] = 'Z'; }, "no MZ executable"},
        {"more pages than bytes", [](std::string& b, const ProbeFile&) { put_word(b, 4, 200); },
         "cut short (its MZ header counts"},
        {"a header past its pages", [](std::string& b, const ProbeFile&) { put_word(b, 8, 0x1000); },
         "does not describe the file"},
        {"relocations", [](std::string& b, const ProbeFile&) { put_word(b, 6, 1); }, "lists relocations"},
        {"an entry without the link", [](std::string& b, const ProbeFile& p) { b[p.entry()] = '\x90'; },
         "without a PEX header"},
        {"a link past the file", [](std::string& b, const ProbeFile& p) { put_word(b, p.entry() + 2, 0xFFF0); },
         "outside the file"},
        {"the ELF magic", [](std::string& b, const ProbeFile& p) { b.replace(p.header(), 8, PEX_MAGIC, 8); },
         "no PEX magic"},
        {"interface 3.00", [](std::string& b, const ProbeFile& p) { put_word(b, p.header() + 8, 0x0300); },
         "made for PEX interface 3.00, not 2.xx"},
        {"a short header", [](std::string& b, const ProbeFile& p) { put_word(b, p.header() + 10, 12); }, "too short"},
        {"no entry", [](std::string& b, const ProbeFile& p) { b.replace(p.header() + 12, 4, 4, '\0'); },
         "lacks the entry"},
        {"a place past the segment", [](std::string& b, const ProbeFile& p) { put_word(b, p.header() + 16, 0xFFFE); },
         "places outside its segments"},
    };
    for (const auto& c : cases) {
        std::string bytes = probe.bytes;
        c.change(bytes, probe);
        MzPexLayout layout;
        std::string error;
        EXPECT_FALSE(pexhost::read_mz_pex(bytes, layout, error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

// 32-bit words as a 16-bit PEX pushes them; texts at "addresses" 1, 2, ...
class Words final : public pexhost::PexFormatArguments {
public:
    Words(std::vector<uint32_t> words, std::vector<const char*> texts)
        : words_(std::move(words)), texts_(std::move(texts)) {}
    uint32_t next_word() override { return next_ < words_.size() ? words_[next_++] : 0; }
    const char* text(uint32_t pointer) override { return pointer <= texts_.size() ? texts_[pointer - 1] : nullptr; }

private:
    std::vector<uint32_t> words_;
    std::vector<const char*> texts_;
    size_t next_ = 0;
};

TEST(PexFormat, EachConversionTakesItsWordsAsTheCLibraryPrintsThem) {
    const uint32_t minus42 = static_cast<uint32_t>(-42);
    const struct {
        const char* format;
        std::vector<uint32_t> words;
        std::vector<const char*> texts;
        const char* expected;
    } cases[] = {
        {"%d|%s|%5d", {minus42, 1, 7}, {"x"}, "-42|x|    7"},
        {"\x1b[%d;%dH", {12, 40}, {}, "\x1b[12;40H"},
        {"[%-6s][%.2s][%6.3s]", {1, 1, 1}, {"abcd"}, "[abcd  ][ab][   abc]"},
        {"[%*d][%-*d][%.*s]", {4, 7, 3, 8, 2, 1}, {"xyz"}, "[   7][8  ][xy]"},
        {"[%.*s]", {static_cast<uint32_t>(-1), 1}, {"all"}, "[all]"},  // a negative precision is none
        {"%hd %hhu %u", {70000, 0x1FF, minus42}, {}, "4464 255 4294967254"},
        {"%x %X %o %#x %04x", {255, 255, 8, 255, 0x4800}, {}, "ff FF 10 0xff 4800"},
        {"%ld %lu %zu", {minus42, 5, 6}, {}, "-42 5 6"},
        {"%lld|%llx", {0, 1, 0xFFFFFFFFu, 0xFFFFFFFFu}, {}, "4294967296|ffffffffffffffff"},
        {"%c%c", {'o', 'k'}, {}, "ok"},
        {"%s|%p|%p", {0, 0, 0x1234}, {}, "(null)|(nil)|0x1234"},
        {"%s!", {9}, {}, "!"},  // a text the PEX cannot pass: nothing
        {"%n%d", {1, 5}, {}, "5"},
        {"100%% %y %", {}, {}, "100% %y %"},
        {"%.1f", {0, 0x3FF80000}, {}, "1.5"},
    };
    for (const auto& c : cases) {
        Words words(c.words, c.texts);
        std::string out;
        pexhost::format_pex_text(c.format, words, out);
        EXPECT_EQ(out, c.expected) << c.format;
    }
}

// A host whose every service does nothing, and the problems reported.
std::vector<std::string> g_reports;
int g_service_calls = 0;
void no_service() { ++g_service_calls; }
void no_bios(uint8_t, PexBiosRegs*) {}

// Runs the probe with its entry replaced by code, against that host with the
// given BIOS stand-in; what the run reported is in g_reports.
void run_probe_entry(const std::string& code, PexBiosInterrupt bios,
                     std::vector<PexService> services = std::vector<PexService>(PEX_SERVICE_SLOTS, no_service)) {
    const PexHostData data{};
    DosPexHost host;
    host.services = services.data();
    host.data = &data;
    host.bios = bios;
    host.report = [](const std::string& line) { g_reports.push_back(line); };
    ProbeFile probe;
    std::string bytes = probe.bytes;
    bytes.replace(probe.pex_entry(), code.size(), code);
    DosPex pex;
    std::string error;
    ASSERT_TRUE(pex.load_bytes(bytes, error)) << error;
    g_reports.clear();
    g_service_calls = 0;
    pex.run(host, {"probe", "all"});
}

TEST(DosPex, AFaultInThePexEndsItsRunWithAMessage) {
    // The probe's entry replaced by code that faults at once.
    const struct {
        const char* what;
        std::string code;
        const char* report;
    } cases[] = {
        {"a DOS call", "\xCD\x21", "stopped by interrupt 21h (a DOS call: there is no DOS under pexhost)"},
        {"a division by zero", std::string("\x66\x31\xC9\x66\xF7\xF1", 6), "interrupt 00h (a division by zero)"},
        {"an unknown instruction", "\x0F\xFF", "interrupt 06h (an instruction the CPU does not know)"},
        {"HLT", "\xF4", "stopped by HLT"},
    };
    for (const auto& c : cases) {
        run_probe_entry(c.code, no_bios);
        ASSERT_EQ(g_reports.size(), 1u) << c.what;
        EXPECT_NE(g_reports[0].find(c.report), std::string::npos) << c.what << ": " << g_reports[0];
        EXPECT_NE(g_reports[0].find(": the run is ended"), std::string::npos) << g_reports[0];
    }
}

// Code that pushes args (the last first), calls slot through the service
// table as a 16-bit PEX does, and ends at INT 21h when EAX is then
// expected, at HLT when not.
std::string call_slot_code(uint16_t slot, const std::vector<uint32_t>& args, uint32_t expected) {
    const auto put32 = [](std::string& code, uint32_t value) {
        for (int k = 0; k < 4; ++k) code += static_cast<char>((value >> (8 * k)) & 0xFF);
    };
    const auto table_place = static_cast<uint16_t>(ProbeFile().layout.header.service_table);
    const auto entry = static_cast<uint16_t>(slot * 4);
    std::string code;
    for (auto a = args.rbegin(); a != args.rend(); ++a) {
        code += "\x66\x68";  // push dword imm32
        put32(code, *a);
    }
    code += "\x8B\x1E";  // mov bx,[table_place]
    code += static_cast<char>(table_place & 0xFF);
    code += static_cast<char>(table_place >> 8);
    code += "\x66\xFF\x97";  // call dword [bx+4*slot]
    code += static_cast<char>(entry & 0xFF);
    code += static_cast<char>(entry >> 8);
    code += "\x66\x3D";  // cmp eax,imm32
    put32(code, expected);
    code += "\x75\x02\xCD\x21\xF4";  // jne hlt; int 21h; hlt
    return code;
}

// A call through the service table to a slot the 16-bit form does not
// marshal ends the run with one line naming the slot, without calling the
// native function with whatever is on the stack.
TEST(DosPex, ASlotNotOfferedToThe16BitFormEndsTheRun) {
    const struct {
        uint16_t slot;
        const char* report;
    } cases[] = {
        {1, "slot 1 is not offered to the 16-bit form"},
        {PEX_SLOT_GET_INI + 1, "slot 194 is not offered to the 16-bit form"},
        {PEX_SERVICE_SLOTS - 1, "slot 255 is not offered to the 16-bit form"},
    };
    for (const auto& c : cases) {
        run_probe_entry(call_slot_code(c.slot, {7}, 0), no_bios);
        ASSERT_EQ(g_reports.size(), 1u) << c.slot;  // neither INT 21h nor HLT after it: the run ended at the call
        EXPECT_NE(g_reports[0].find(c.report), std::string::npos) << g_reports[0];
        EXPECT_NE(g_reports[0].find(": the run is ended"), std::string::npos) << g_reports[0];
        EXPECT_EQ(g_reports[0].find('\n'), std::string::npos) << g_reports[0];
        EXPECT_EQ(g_service_calls, 0) << c.slot;
    }
}

// What the native services of the marshalling test were called with.
std::vector<std::string> g_calls;
int16_t record_atoi(const char* text) {
    g_calls.push_back(std::string("atoi ") + (text ? text : "(null)"));
    return -5;
}
uint16_t record_strlen(const char*) { return 0xFFFF; }
void record_menu_function(int16_t type, const char* data) {
    g_calls.push_back("menu " + std::to_string(type) + " " + (data ? data : "(null)"));
}
int16_t record_toupper(int16_t c) {
    g_calls.push_back("toupper " + std::to_string(c));
    return c;
}
signed char record_read_key() { return -1; }

// Each plain service's words from the stack become its parameters (a text
// checked against the data segment first: the call is then not made) and
// its result reaches EAX widened by its own type.
TEST(DosPex, PlainServicesTakeTheirWordsAndWidenTheirResults) {
    ProbeFile probe;
    // The PEX header's magic, "PEX\x1aDOS", is a text inside the data segment.
    const uint32_t magic = static_cast<uint8_t>(probe.bytes[probe.entry() + 2]) |
                           static_cast<uint32_t>(static_cast<uint8_t>(probe.bytes[probe.entry() + 3]) << 8);
    const uint32_t outside = 0x10000;  // past the end of the data segment
    const std::string bad_text = "passed a text that does not end inside its data segment: the call is ignored";
    const struct {
        const char* what;
        uint16_t slot;
        std::vector<uint32_t> args;
        uint32_t eax;
        std::vector<std::string> calls;
        std::vector<std::string> reports;  // before the INT 21h that ends each case
    } cases[] = {
        {"a text",
         PEX_SLOT_ATOI,
         {magic},
         0xFFFFFFFBu,
         {"atoi PEX\x1a"
          "DOS"},
         {}},
        {"no text", PEX_SLOT_ATOI, {0}, 0xFFFFFFFBu, {"atoi (null)"}, {}},
        {"a text outside", PEX_SLOT_ATOI, {outside}, 0, {}, {bad_text}},
        {"an unsigned result", PEX_SLOT_STRLEN, {magic}, 0x0000FFFFu, {}, {}},
        {"a signed char result", PEX_SLOT_READ_KEY, {}, 0xFFFFFFFFu, {}, {}},
        {"a 16-bit argument", PEX_SLOT_TOUPPER, {0x123401E1u}, 0x000001E1u, {"toupper 481"}, {}},
        {"two arguments",
         PEX_SLOT_MENU_FUNCTION,
         {PEX_MENU_SHOW_SCREEN, magic},
         0,
         {"menu 5 PEX\x1a"
          "DOS"},
         {}},
        {"the second outside", PEX_SLOT_MENU_FUNCTION, {PEX_MENU_SHOW_SCREEN, outside}, 0, {}, {bad_text}},
    };
    std::vector<PexService> services(PEX_SERVICE_SLOTS, no_service);
    services[PEX_SLOT_ATOI] = reinterpret_cast<PexService>(record_atoi);
    services[PEX_SLOT_STRLEN] = reinterpret_cast<PexService>(record_strlen);
    services[PEX_SLOT_MENU_FUNCTION] = reinterpret_cast<PexService>(record_menu_function);
    services[PEX_SLOT_TOUPPER] = reinterpret_cast<PexService>(record_toupper);
    services[PEX_SLOT_READ_KEY] = reinterpret_cast<PexService>(record_read_key);
    for (const auto& c : cases) {
        g_calls.clear();
        run_probe_entry(call_slot_code(c.slot, c.args, c.eax), no_bios, services);
        ASSERT_EQ(g_reports.size(), c.reports.size() + 1) << c.what;
        for (size_t k = 0; k < c.reports.size(); ++k) EXPECT_EQ(g_reports[k], c.reports[k]) << c.what;
        EXPECT_NE(g_reports.back().find("stopped by interrupt 21h"), std::string::npos)
            << c.what << ": " << g_reports.back();
        EXPECT_EQ(g_calls, c.calls) << c.what;
    }
}

// INT 16h executed by the PEX: served by the host's BIOS stand-in with the
// CPU's registers, and the code goes on after it with the registers and
// carry the stand-in left. Each case ends at INT 21h when all went so, at
// HLT when not.
std::vector<uint16_t> g_stored;
void keyboard_bios(uint8_t number, PexBiosRegs* regs) {
    if (number == PEX_BIOS_KEYBOARD && regs->ax >> 8 == PEX_BIOS_STORE_KEYSTROKE) {
        g_stored.push_back(regs->cx);
        regs->ax = static_cast<uint16_t>((regs->ax & 0xFF00) | 1);  // "full"
        regs->flags = static_cast<uint16_t>(regs->flags & ~1u);
    } else {
        regs->flags = static_cast<uint16_t>(regs->flags | 1u);
    }
}

TEST(DosPex, Int16hFromThePexIsServedAndReturns) {
    const struct {
        const char* what;
        std::string code;
        std::vector<uint16_t> stored;
    } cases[] = {
        // mov ax,0500h; mov cx,3042h; int 16h; jc hlt; cmp ax,0501h; jne hlt; int 21h; hlt
        {"AH=05h stores",
         std::string("\xB8\x00\x05\xB9\x42\x30\xCD\x16\x72\x07\x3D\x01\x05\x75\x02\xCD\x21\xF4", 18),
         {0x3042}},
        // mov ah,0; int 16h; jnc hlt; int 21h; hlt
        {"AH=00h refused with carry", std::string("\xB4\x00\xCD\x16\x73\x02\xCD\x21\xF4", 9), {}},
    };
    for (const auto& c : cases) {
        g_stored.clear();
        run_probe_entry(c.code, keyboard_bios);
        ASSERT_EQ(g_reports.size(), 1u) << c.what;
        EXPECT_NE(g_reports[0].find("stopped by interrupt 21h"), std::string::npos) << c.what << ": " << g_reports[0];
        EXPECT_EQ(g_stored, c.stored) << c.what;
    }
}

}  // namespace
