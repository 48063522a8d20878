#include "pex_loader.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

namespace pexhost {
namespace {

constexpr char kHeaderSymbol[] = "pex_header";
constexpr int kSupportedMajor = PEX_INTERFACE_VERSION >> 8;

}  // namespace

std::string check_pex_identity(const PexHeader& header) {
    if (std::memcmp(header.magic, PEX_MAGIC, PEX_MAGIC_SIZE) != 0) return "its header has no PEX magic";
    if ((header.version >> 8) != kSupportedMajor) {
        char text[64];
        std::snprintf(text, sizeof text, "it is made for PEX interface %d.%02x, not %d.xx",
                      header.version >> 8, header.version & 0xFF, kSupportedMajor);
        return text;
    }
    if (header.header_size < sizeof(PexHeader)) return "its header is too short";
    return "";
}

std::string check_pex_header(const PexHeader& header) {
    if (std::string why = check_pex_identity(header); !why.empty()) return why;
    if (!header.entry || !header.service_table || !header.host_data || !header.bios_interrupt)
        return "its header lacks the entry or a table place";
    return "";
}

LoadedPex::~LoadedPex() {
    if (handle_) dlclose(handle_);
}

bool LoadedPex::load(const std::string& path, std::string& error) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = dlerror();
        error = why ? why : "dlopen failed";
        return false;
    }
    header_ = static_cast<const PexHeader*>(dlsym(handle_, kHeaderSymbol));
    if (!header_) {
        error = "it has no pex_header";
        return false;
    }
    error = check_pex_header(*header_);
    return error.empty();
}

}  // namespace pexhost
