// Loading a PEX file for one run. A DOS host reads the file anew for every
// run, so each run starts from the file's own state; dlopen() hands back the
// image already loaded for a file, which would let a nested run of the same
// PEX (a lightbar that runs itself) overwrite the outer run's state. So each
// run loads a private copy of the file (an anonymous memory file) on its own
// (RTLD_LOCAL), finds pex_header and checks it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pex.h"

namespace pexhost {

class LoadedPex {
public:
    LoadedPex() = default;
    LoadedPex(const LoadedPex&) = delete;
    LoadedPex& operator=(const LoadedPex&) = delete;
    ~LoadedPex();

    // false with a one-line reason in error when the file is no PEX we run,
    // or when no image of its own can be had for this run.
    bool load(const std::string& path, std::string& error);
    const PexHeader* header() const { return header_; }
    // Unloads the image (also done by the destructor).
    void unload();

private:
    void* handle_ = nullptr;
    int copy_fd_ = -1;  // the private copy, open while it is loaded
    const PexHeader* header_ = nullptr;
};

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
