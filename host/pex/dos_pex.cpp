/*
 * Loads a 16-bit PEX into the memory of an emulated CPU and runs its entry with argc and argv.
 * Loading parses the file, places the host's part and writes the memory, and only a finished
 * Machine is kept. Each run then rewrites argv, the host data and the header's pointers before
 * call takes over.
 */
#include "pex/dos_pex.h"

#include <cstring>
#include <utility>

#include "home/file_lookup.h"
#include "pex/dos_pex_handlers.h"
#include "pex/dos_pex_machine.h"
#include "pex/mz_pex.h"

namespace pexhost {

using dos_pex::kSegmentBytes;
using dos_pex::kWordBytes;

DosPex::DosPex() = default;
DosPex::~DosPex() { unload(); }

void DosPex::unload() {
    // The handler slots hold raw pointers to this Machine, so they are emptied before it is
    // destroyed; a handler the host kept would otherwise call into freed memory.
    if (machine_) dos_pex::release_handlers(machine_.get());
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
    // The old PEX goes first, so after a failed load run finds no machine and returns.
    unload();
    MzPexLayout layout;
    if (!read_mz_pex(file, layout, error)) return false;
    auto m = std::make_unique<Machine>();
    m->header = layout.header;
    if (!dos_pex::lay_out(layout, m->at, error)) return false;
    m->cpu = std::make_unique<x86::Cpu>(m->hooks());
    dos_pex::fill_memory(layout, m->at, m->cpu->memory());
    machine_ = std::move(m);
    return true;
}

void DosPex::run(const DosPexHost& host, const std::vector<std::string>& words) {
    if (!machine_) return;
    Machine& m = *machine_;
    m.host = &host;
    m.faulted = false;
    // A service that left the last run by longjmp skipped call's restoring of depth.
    m.depth = 0;
    // argv: the pointers, then the texts, after the host data.
    uint32_t argv = m.at.arguments, at = argv + kWordBytes * static_cast<uint32_t>(words.size() + 1);
    // This pass only measures, so nothing is written when the words do not fit. For "a" and "bc"
    // the three pointers take 12 bytes, the texts start at argv + 12 and argv + 14, and the end is
    // argv + 17.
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
    std::memcpy(m.ram() + m.data_linear(m.at.host_data), host.data, sizeof(PexHostData));
    m.poke32(m.data_linear(m.header.service_table), m.at.table);
    m.poke32(m.data_linear(m.header.host_data), m.at.host_data);
    m.poke32(m.data_linear(m.header.bios_interrupt), m.at.bios_thunk);
    const uint32_t args[] = {static_cast<uint32_t>(words.size()), argv};
    m.call(*m.cpu, m.header.entry, args, 2, m.at.stack_top);
}

}  // namespace pexhost
