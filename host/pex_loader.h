// Loading a PEX file: dlopen() it on its own (RTLD_LOCAL, so nested PEXes
// keep their own tables), find pex_header and check it.
#pragma once

#include <string>

#include "pex.h"

namespace pexhost {

class LoadedPex {
public:
    LoadedPex() = default;
    LoadedPex(const LoadedPex&) = delete;
    LoadedPex& operator=(const LoadedPex&) = delete;
    ~LoadedPex();

    // false with a one-line reason in error when the file is no PEX we run.
    bool load(const std::string& path, std::string& error);
    const PexHeader* header() const { return header_; }

private:
    void* handle_ = nullptr;
    const PexHeader* header_ = nullptr;
};

// Checks a header's magic, version and fields; "" when it is good.
std::string check_pex_header(const PexHeader& header);

// The part of that check a file's bytes can answer before loading (the
// pointer fields are filled in only by the loader): magic, version, size.
std::string check_pex_identity(const PexHeader& header);

}  // namespace pexhost
