/*
 * Tells the form of a file by its first four bytes, and checks PEX headers. Both PexHeader checks
 * and the MZ reader go through check_pex_fields, where the first failed test picks the message.
 */
#include "pex/pex_header_check.h"

#include <cstdio>
#include <cstring>

#include "pex/mz_pex.h"

namespace pexhost {
namespace {

constexpr int kSupportedMajor = PEX_INTERFACE_VERSION >> 8;

}  // namespace

std::string check_pex_fields(const char* magic, const char* form_magic, uint16_t version, uint16_t header_size,
                             size_t form_size, bool fields_set) {
    if (std::memcmp(magic, form_magic, PEX_MAGIC_SIZE) != 0) return "its header has no PEX magic";
    // Just the high byte has to match, so any minor version passes. The low byte is printed in
    // hex: 0x0205 reads as 2.05.
    if ((version >> 8) != kSupportedMajor) {
        char text[64];
        std::snprintf(text, sizeof text, "it is made for PEX interface %d.%02x, not %d.xx", version >> 8,
                      version & 0xFF, kSupportedMajor);
        return text;
    }
    // A header larger than the form's is accepted.
    if (header_size < form_size) return "its header is too short";
    if (!fields_set) return "its header lacks the entry or a table place";
    return "";
}

std::string check_pex_identity(const PexHeader& header) {
    // Passes true for the fields, as they cannot be judged before loading.
    return check_pex_fields(header.magic, PEX_MAGIC, header.version, header.header_size, sizeof(PexHeader), true);
}

std::string check_pex_header(const PexHeader& header) {
    return check_pex_fields(header.magic, PEX_MAGIC, header.version, header.header_size, sizeof(PexHeader),
                            header.entry && header.service_table && header.host_data && header.bios_interrupt);
}

bool pex_file_form(const std::string& path, PexForm& form) {
    static constexpr char kElfMagic[] =
        "\x7f"
        "ELF";
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char start[4] = {};
    const size_t n = std::fread(start, 1, sizeof start, file);
    const bool failed = std::ferror(file);
    std::fclose(file);
    // A short file is no failure, but a read error is, as for a directory, which Linux lets fopen
    // open.
    if (failed) return false;
    // An ELF file needs all four bytes; two are enough for MZ. An empty file is other.
    if (n == sizeof start && std::memcmp(start, kElfMagic, sizeof start) == 0)
        form = PexForm::elf;
    else if (is_mz_file({start, n}))
        form = PexForm::dos;
    else
        form = PexForm::other;
    return true;
}

}  // namespace pexhost
