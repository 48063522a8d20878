#include "pex/elf_pex.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "home/file_lookup.h"
#include "pex/pex_header_check.h"

namespace pexhost {
namespace {

constexpr char kHeaderSymbol[] = "pex_header";
constexpr size_t kMaxPexBytes = 64u << 20;  // far above any plug-in; a larger file is refused

// The copy is loaded through its /proc name: dlopen() takes a path.
std::string fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// An anonymous memory file holding the bytes; -1 with error set on failure.
int private_copy(const std::string& path, std::string& error) {
    std::string bytes;
    if (!read_file(path, bytes, kMaxPexBytes)) {
        error = "the file cannot be read";
        return -1;
    }
    const int fd = memfd_create("pex", MFD_CLOEXEC);
    if (fd < 0) {
        error = std::string("no private copy of the file for this run: ") + std::strerror(errno);
        return -1;
    }
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0 && errno != EINTR) {
            error = std::string("no private copy of the file for this run: ") + std::strerror(errno);
            close(fd);
            return -1;
        }
        if (n > 0) done += static_cast<size_t>(n);
    }
    return fd;
}

}  // namespace

ElfPex::~ElfPex() { unload(); }

void ElfPex::unload() {
    if (handle_) {
        dlclose(handle_);
        // An image the loader keeps (RTLD_NODELETE, unique symbols) stays
        // known by its copy's name: the name is kept from later copies by
        // keeping its descriptor, so no run is handed that used image.
        if (void* kept = dlopen(fd_path(copy_fd_).c_str(), RTLD_NOW | RTLD_NOLOAD)) {
            dlclose(kept);
            copy_fd_ = -1;
        }
    }
    if (copy_fd_ >= 0) close(copy_fd_);
    handle_ = nullptr;
    copy_fd_ = -1;
    header_ = nullptr;
}

bool ElfPex::load(const std::string& path, std::string& error) {
    unload();
    copy_fd_ = private_copy(path, error);
    if (copy_fd_ < 0) return false;
    handle_ = dlopen(fd_path(copy_fd_).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = dlerror();
        error = why ? why : "dlopen failed";
        // The loader names the copy; the message is to name the file.
        const std::string copy_name = fd_path(copy_fd_);
        if (const size_t at = error.find(copy_name); at != std::string::npos) error.replace(at, copy_name.size(), path);
        return false;
    }
    header_ = static_cast<const PexHeader*>(dlsym(handle_, kHeaderSymbol));
    if (!header_) {
        error = "it has no pex_header";
        return false;
    }
    error = check_pex_header(*header_);
    if (!error.empty()) return false;
    // A fresh image has its table places empty; a filled one is an image
    // some run still uses (the loader handed back one it had kept).
    if (*header_->service_table || *header_->host_data || *header_->bios_interrupt) {
        error = "no image of its own for this run (the loader gave back one in use)";
        return false;
    }
    return true;
}

}  // namespace pexhost
