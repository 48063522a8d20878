/*
 * Decides from a file's bytes alone whether it is a PEX, returning the first reason against it.
 * The whole file is read into memory, and an MZ file goes to read_mz_pex. Anything else must be a
 * shared object for this machine, whose section headers lead to the dynamic symbols, from there to
 * pex_header's file offset, and so to a copy of the header for check_pex_identity. Offsets in the
 * file are untrusted numbers, so structures are fetched through read_at, which fails when one
 * would run past the end.
 */
#include "pex/pex_file.h"

#include <link.h>  // ElfW: the ELF types of this machine's word size

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "home/file_lookup.h"
#include "pex.h"
#include "pex/mz_pex.h"
#include "pex/pex_header_check.h"

namespace pexhost {
namespace {

using Ehdr = ElfW(Ehdr);
using Shdr = ElfW(Shdr);
using Sym = ElfW(Sym);

constexpr size_t kMaxPexBytes = 64u << 20;
constexpr char kHeaderSymbol[] = "pex_header";
constexpr char kOwnExecutable[] = "/proc/self/exe";

// One object of type T at offset in bytes, if it lies inside.
template <typename T>
bool read_at(std::string_view bytes, size_t offset, T& out) {
    // The offset is compared before it is subtracted, so a huge one cannot wrap around. The copy
    // is by memcpy because the offset may not be aligned for T.
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
    std::memcpy(&out, bytes.data() + offset, sizeof(T));
    return true;
}

// This program's own machine, as its ELF header states it.
int own_machine() {
    // Read once and kept for the life of the process, a failed read's EM_NONE included.
    static const int machine = [] {
        Ehdr header{};
        FILE* self = std::fopen(kOwnExecutable, "rb");
        if (!self) return static_cast<int>(EM_NONE);
        const size_t n = std::fread(&header, sizeof header, 1, self);
        std::fclose(self);
        return n == 1 ? static_cast<int>(header.e_machine) : static_cast<int>(EM_NONE);
    }();
    return machine;
}

// The file offset of the defined dynamic symbol name; false when none.
bool find_dynamic_symbol(std::string_view bytes, const Ehdr& elf, std::string_view name, size_t& offset) {
    // The table is stepped through by sizeof(Shdr), so entries of another size would be misread.
    if (elf.e_shentsize != sizeof(Shdr)) return false;
    const auto section = [&](size_t i, Shdr& out) { return read_at(bytes, elf.e_shoff + i * sizeof(Shdr), out); };
    for (size_t i = 0; i < elf.e_shnum; ++i) {
        Shdr symbols{}, strings{};
        if (!section(i, symbols) || symbols.sh_type != SHT_DYNSYM || symbols.sh_entsize != sizeof(Sym)) continue;
        // For a symbol table, sh_link is the index of the section holding its names. The offset
        // test matters because substr throws on a start past the end, while it merely shortens a
        // length that is too long.
        if (!section(symbols.sh_link, strings) || strings.sh_offset > bytes.size()) return false;
        const std::string_view names = bytes.substr(strings.sh_offset, strings.sh_size);
        for (size_t k = 0; k < symbols.sh_size / sizeof(Sym); ++k) {
            Sym symbol{};
            if (!read_at(bytes, symbols.sh_offset + k * sizeof(Sym), symbol)) return false;
            // Passes over imported symbols and reserved section numbers such as SHN_ABS, which
            // have no section header to look up.
            if (symbol.st_shndx == SHN_UNDEF || symbol.st_shndx >= elf.e_shnum || symbol.st_name >= names.size())
                continue;
            const std::string_view symbol_name = names.substr(symbol.st_name);
            // The name ends at its NUL, or at the end of the table if there is none.
            if (symbol_name.substr(0, symbol_name.find('\0')) != name) continue;
            Shdr home{};
            // A NOBITS section takes up memory but has no bytes in the file to read.
            if (!section(symbol.st_shndx, home) || home.sh_type == SHT_NOBITS || symbol.st_value < home.sh_addr)
                return false;
            // Turns an address into a file offset: a symbol at 0x4010, in a section with address
            // 0x4000 and file offset 0x3000, is found at 0x3010.
            offset = home.sh_offset + (symbol.st_value - home.sh_addr);
            return true;
        }
    }
    return false;
}

}  // namespace

std::string inspect_pex_file(const std::string& path) {
    std::string bytes;
    if (!read_file(path, bytes, kMaxPexBytes)) return "it cannot be read (or is larger than 64 MiB)";
    // The 16-bit form: its MZ layout and the PEX header its entry names,
    // read as the loader reads them.
    if (is_mz_file(bytes)) {
        // The read above allows up to 64 MiB for the ELF form, so the lower MZ limit needs its own
        // test.
        if (bytes.size() > kMaxMzPexBytes)
            return "it is an MZ executable larger than 1 MiB, more than a 16-bit PEX can be";
        MzPexLayout layout;
        std::string why;
        return read_mz_pex(bytes, layout, why) ? "" : why;
    }
    Ehdr elf{};
    if (!read_at(std::string_view(bytes), 0, elf) || std::memcmp(elf.e_ident, ELFMAG, SELFMAG) != 0)
        return "it is no PEX file (neither an ELF shared object nor an MZ executable)";
    if (elf.e_type != ET_DYN) return "it is an ELF file but no shared object (a PEX of the ELF form is one)";
    if (elf.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) || elf.e_machine != own_machine())
        return "it is built for another machine";
    // Every table the file's header points at lies inside the file.
    const auto inside = [&](uint64_t offset, uint64_t count, uint64_t size) {
        // Compares with the room left after offset instead of adding to it, so nothing wraps.
        // Count and size are 16-bit header fields, and their product fits easily.
        return offset <= bytes.size() && count * size <= bytes.size() - offset;
    };
    if (!inside(elf.e_phoff, elf.e_phnum, elf.e_phentsize) || !inside(elf.e_shoff, elf.e_shnum, elf.e_shentsize))
        return "it is cut short (its ELF tables run past its end)";
    size_t offset = 0;
    PexHeader header{};
    if (!find_dynamic_symbol(bytes, elf, kHeaderSymbol, offset)) return "it has no pex_header";
    if (!read_at(std::string_view(bytes), offset, header)) return "its pex_header lies outside the file";
    return check_pex_identity(header);
}

}  // namespace pexhost
