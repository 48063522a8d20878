// A PEX file of the 16-bit form (pex.h): its MZ header read, and the PEX
// header its entry points at found and checked, before anything is loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pex.h"

namespace pexhost {

struct MzPexLayout {
    std::string_view load_module;  // the bytes after the MZ header that DOS would load
    uint32_t memory_bytes = 0;     // the load module and the paragraphs it asks for beyond the file
    uint16_t code_paragraph = 0;   // CS, relative to the load module
    uint16_t entry_offset = 0;     // IP
    uint16_t data_paragraph = 0;   // SS = DS = ES, relative to the load module
    uint16_t stack_top = 0;        // SP at entry (0: the top of a full segment)
    PexDosHeader header{};
};

// The largest 16-bit PEX file pexhost reads: the real-mode address space.
constexpr size_t kMaxMzPexBytes = 1u << 20;

// True when the bytes start as an MZ executable does.
bool is_mz_file(std::string_view bytes);

// Reads the layout of an MZ PEX; false with a one-line reason in error when
// the file is no PEX of the 16-bit form that pexhost can run.
bool read_mz_pex(std::string_view file, MzPexLayout& layout, std::string& error);

}  // namespace pexhost
