// Loading a PEX file of the ELF form (a shared object) for one run. A DOS
// host reads the file anew for every run, so each run starts from the
// file's own state; dlopen() hands back the image already loaded for a file, which would let a nested run of the same
// PEX (a lightbar that runs itself) overwrite the outer run's state. So each
// run loads a private copy of the file (an anonymous memory file) on its own
// (RTLD_LOCAL), finds pex_header and checks it (pex_header_check.h).
#pragma once

#include <string>

#include "pex.h"

namespace pexhost {

class ElfPex {
public:
    ElfPex() = default;
    ElfPex(const ElfPex&) = delete;
    ElfPex& operator=(const ElfPex&) = delete;
    ~ElfPex();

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

}  // namespace pexhost
