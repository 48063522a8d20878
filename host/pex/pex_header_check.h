// A PEX file's header checked, for either form: what the file's first
// bytes say it is, and whether its header's magic, interface version, size
// and fields are ones pexhost runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pex.h"

namespace pexhost {

// Checks a header's magic, version and fields; "" when it is good.
std::string check_pex_header(const PexHeader& header);
// The same checks for a header of either form: its magic against the form's,
// its size against the form's, and whether the entry and places are all set.
std::string check_pex_fields(const char* magic, const char* form_magic, uint16_t version, uint16_t header_size,
                             size_t form_size, bool fields_set);

// What a file's first bytes say it is.
enum class PexForm { elf, dos, other };
// false when the file cannot be read.
bool pex_file_form(const std::string& path, PexForm& form);

// The part of that check a file's bytes can answer before loading (the
// pointer fields are filled in only by the loader): magic, version, size.
std::string check_pex_identity(const PexHeader& header);

}  // namespace pexhost
