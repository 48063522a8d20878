// PEX runs and the services only a running PEX asks for: each run has its
// own image of the PEX (an ELF one, or a 16-bit one in a CPU of its own),
// its argument strings and the jump buffer end_plugin
// returns through; runs nest up to kMaxPexDepth.
#include "session/session_core.h"

#include <csetjmp>
#include <string>
#include <vector>

#include "home/file_lookup.h"
#include "home/home_layout.h"
#include "home/ini_reader.h"
#include "pc_bytes.h"
#include "pex/elf_pex.h"
#include "pex/pex_header_check.h"

namespace pexhost {
namespace {

// host_rand: the classic portable C library generator (ISO C rationale),
// so a --seed gives the same numbers on every machine.
constexpr uint32_t kRandMultiplier = 1103515245u;
constexpr uint32_t kRandIncrement = 12345u;

// Kept out of line and free of objects with destructors: end_plugin
// longjmp()s back here from inside the PEX.
__attribute__((noinline)) void call_entry(int (*entry)(int, char**), int argc, char** argv, PexRun& run) {
    if (setjmp(run.jump) == 0) entry(argc, argv);
}
__attribute__((noinline)) void call_dos_entry(PexRun& run) {
    if (setjmp(run.jump) == 0) run.dos_image.run(run.dos_host, run.words);
}

}  // namespace

void Session::install_handler(int kind, PexKeyHandler handler) {
    if (kind == PEX_HANDLER_FUNCTION_KEY && depth_ > 0) runs_[depth_ - 1].handler = handler;
}

int16_t Session::next_random() {
    random_state_ = random_state_ * kRandMultiplier + kRandIncrement;
    return static_cast<int16_t>((random_state_ >> 16) & 0x7FFF);
}

void Session::get_ini(const char* path, const char* key, char* buffer, int size) {
    const std::string file = path ? resolve_path(options_.home, path) : "";
    if (ini_get(path ? file.c_str() : nullptr, key, buffer, size)) return;
    // A lightbar whose definition is missing would leave the caller a blank screen.
    if (!path)
        message("host_get_ini without a file name: keys read as empty");
    else
        message("INI file " + file + (is_regular_file(file) ? " cannot be read" : " not found") +
                ": its keys read as empty");
}

// pex.h names the BIOS call for a PEX's own build, in C: it is the PC's.
static_assert(PEX_BIOS_KEYBOARD == pc::kKeyboardServiceVector && PEX_BIOS_STORE_KEYSTROKE == pc::int16::kStore);

void Session::bios_interrupt(uint8_t number, PexBiosRegs* regs) {
    if (!regs) return;
    using pc::high_byte, pc::low_byte;
    if (number == PEX_BIOS_KEYBOARD && high_byte(regs->ax) == PEX_BIOS_STORE_KEYSTROKE) {
        // AH=05h: CH scan code, CL character; AL 0 = stored, 1 = buffer full.
        const bool stored = keyboard_.store(high_byte(regs->cx), low_byte(regs->cx));
        regs->ax = static_cast<uint16_t>(high_byte(regs->ax) << 8 | (stored ? 0 : 1));
        regs->flags &= static_cast<uint16_t>(~pc::kFlagCarry);
        return;
    }
    regs->flags |= pc::kFlagCarry;  // a BIOS function this stand-in does not offer
}

void Session::end_plugin() {
    if (depth_ > 0) std::longjmp(runs_[depth_ - 1].jump, 1);
    message("end_plugin called outside a PEX run: ignored");
}

void Session::end_plugin_if_line_lost() {
    if (line_lost_ && depth_ > 0) std::longjmp(runs_[depth_ - 1].jump, 1);
}

void Session::run_pex(const std::string& data) {
    std::vector<std::string> words = split_words(data);
    if (words.empty()) {
        message("menu function 60 without a PEX name");
        return;
    }
    const std::string path = find_pex(options_.home, options_.pex_dirs, words[0]);
    if (path.empty()) {
        std::string where = options_.home + "/" + kPexFolder;
        for (const std::string& folder : options_.pex_dirs) where += ", " + folder;
        const std::string twins = pex_case_twins(options_.home, options_.pex_dirs, words[0]);
        message("PEX '" + words[0] + "' not found in " + where +
                (twins.empty() ? std::string() : ": " + twins + "; write one of them as it is"));
        return;
    }
    if (depth_ == kMaxPexDepth) {
        message("PEX '" + words[0] + "' not run: PEX runs nested " + std::to_string(kMaxPexDepth) + " deep");
        return;
    }
    PexRun& run = runs_[depth_];
    run.words = std::move(words);
    run.argv.clear();
    for (std::string& word : run.words) run.argv.push_back(word.data());
    run.argv.push_back(nullptr);
    run.handler = depth_ > 0 ? runs_[depth_ - 1].handler : nullptr;
    ++depth_;
    PexForm form = PexForm::other;
    if (!pex_file_form(path, form))
        message("cannot run PEX " + path + ": the file cannot be read");
    else if (form == PexForm::elf)
        run_elf_pex(run, path);
    else if (form == PexForm::dos)
        run_dos_pex(run, path);
    else
        message("cannot run PEX " + path + ": it is no PEX file (neither an ELF shared object nor an MZ executable)");
    --depth_;
    run.argv.clear();
    run.words.clear();
}

// An ELF PEX: an image of its own for this run, its tables filled, its entry called.
void Session::run_elf_pex(PexRun& run, const std::string& path) {
    std::string error;
    if (!run.elf_image.load(path, error)) {
        message("cannot run PEX " + path + ": " + error);
        return;
    }
    const PexHeader& header = *run.elf_image.header();
    *header.service_table = host_service_table();
    *header.host_data = &host_data_;
    *header.bios_interrupt = host_bios_interrupt;
    call_entry(header.entry, static_cast<int>(run.words.size()), run.argv.data(), run);
    run.elf_image.unload();
}

// A PEX of the 16-bit form: an x86 CPU of its own for this run, served by
// the same tables as an ELF PEX.
void Session::run_dos_pex(PexRun& run, const std::string& path) {
    std::string error;
    if (!run.dos_image.load(path, error)) {
        message("cannot run PEX " + path + ": " + error);
        return;
    }
    run.dos_host.services = host_service_table();
    run.dos_host.data = &host_data_;
    run.dos_host.bios = host_bios_interrupt;
    run.dos_host.report = [this, path](const std::string& problem) { message("PEX " + path + " " + problem); };
    call_dos_entry(run);
    run.dos_image.unload();
}

}  // namespace pexhost
