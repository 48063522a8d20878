/*
 * Turns names as typed into real paths and reads whole files up to a limit. The two finders share
 * find_entry, which tries the exact name before it scans the folder for another case. Failure is
 * an empty string, which find_entry also accepts as a folder, so lookups can be chained without a
 * check between them.
 */
#include "file_lookup.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>

namespace pexhost {

std::string resolve_path(const std::string& home, std::string_view path) {
    std::string p(path);
    for (char& c : p)
        if (c == '\\') c = '/';
    // An empty path stays empty instead of becoming the home folder.
    if (p.empty() || p[0] == '/') return p;
    return home + "/" + p;
}

bool is_regular_file(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_folder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

std::string find_entry(const std::string& folder, std::string_view name, bool want_folder) {
    // A name with '/' is refused, so a match is an entry of this folder itself.
    if (folder.empty() || name.empty() || name.find('/') != std::string_view::npos) return "";
    const std::string exact = folder + "/" + std::string(name);
    if (want_folder ? is_folder(exact) : is_regular_file(exact)) return exact;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    if (!dir) return "";
    const std::string wanted(name);
    while (const dirent* entry = readdir(dir.get())) {
        if (strcasecmp(entry->d_name, wanted.c_str()) != 0) continue;
        const std::string path = folder + "/" + entry->d_name;
        // An entry of the wrong kind is passed over and the scan goes on.
        if (want_folder ? is_folder(path) : is_regular_file(path)) return path;
    }
    return "";
}

}  // namespace

std::string find_file(const std::string& folder, std::string_view name) { return find_entry(folder, name, false); }

std::string find_folder(const std::string& home, std::string_view name) { return find_entry(home, name, true); }

bool read_file(const std::string& path, std::string& bytes, size_t max_bytes) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return false;
    bytes.clear();
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        // Tested before the append, so bytes never outgrows max_bytes; a file of exactly that size
        // passes.
        if (bytes.size() + n > max_bytes) return false;
        bytes.append(chunk, n);
    }
    // fread returns 0 at the end and on an error alike; ferror tells them apart.
    return !std::ferror(file.get());
}

}  // namespace pexhost
