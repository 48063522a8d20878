/*
 * Maps names onto real directory entries. find_file and find_folder share find_entry, which tries
 * the exact name and then falls back to a scan that ignores case; find_path_any_case repeats that
 * scan for each part of a path. Failure is an empty string, and an empty folder is accepted as
 * input and fails in turn, so lookups can be chained without a test in between.
 */
#include "home/file_lookup.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace pexhost {

std::string resolve_path(const std::string& home, std::string_view path) {
    std::string p(path);
    for (char& c : p)
        if (c == '\\') c = '/';
    // An empty path stays empty and does not become HOME itself.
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

// Every entry of folder whose name is name but for case (the exact one too).
std::vector<std::string> same_but_case(const std::string& folder, std::string_view name, bool want_folder) {
    std::vector<std::string> found;
    // The directory is closed on each way out; for a null pointer closedir is not called.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    if (!dir) return found;
    const std::string wanted(name);
    while (const dirent* entry = readdir(dir.get())) {
        if (strcasecmp(entry->d_name, wanted.c_str()) != 0) continue;
        const std::string path = folder + "/" + entry->d_name;
        if (want_folder ? is_folder(path) : is_regular_file(path)) found.push_back(path);
    }
    // readdir gives entries in no fixed order, so sorting keeps messages the same from run to run.
    std::sort(found.begin(), found.end());
    return found;
}

std::string find_entry(const std::string& folder, std::string_view name, bool want_folder) {
    // A name with a slash is refused, so the search stays among the entries of this one folder.
    if (folder.empty() || name.empty() || name.find('/') != std::string_view::npos) return "";
    const std::string exact = folder + "/" + std::string(name);
    if (want_folder ? is_folder(exact) : is_regular_file(exact)) return exact;
    // Two names that differ in case alone: neither is meant more than the other.
    const std::vector<std::string> found = same_but_case(folder, name, want_folder);
    return found.size() == 1 ? found[0] : "";
}

}  // namespace

std::string find_file(const std::string& folder, std::string_view name) { return find_entry(folder, name, false); }

std::string find_folder(const std::string& home, std::string_view name) { return find_entry(home, name, true); }

std::vector<std::string> files_differing_in_case(const std::string& folder, std::string_view name) {
    if (folder.empty() || name.empty() || name.find('/') != std::string_view::npos) return {};
    return same_but_case(folder, name, false);
}

std::string find_path_any_case(const std::string& home, std::string_view path) {
    const std::string full = resolve_path(home, path);
    if (full.empty()) return "";
    // From HOME (or /) on, each part of the rest matched without regard to case.
    const bool relative = full.size() > home.size() && full.compare(0, home.size() + 1, home + "/") == 0;
    std::string at = relative ? home : "";
    std::string_view rest = std::string_view(full).substr(relative ? home.size() + 1 : 1);
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        const bool last = rest.empty();
        const std::string base = at.empty() ? "/" : at;
        // Each part but the last must be a folder, and the last a regular file.
        std::vector<std::string> found = same_but_case(base, part, !last);
        // Unlike find_entry, an exact match gets no preference here: two entries that differ in
        // case end the search.
        if (found.size() != 1) return "";
        // Below the root the scan builds "//bbs" from "/" and "bbs"; the extra slash is dropped.
        at = found[0].starts_with("//") ? found[0].substr(1) : found[0];
    }
    return at;
}

bool read_file(const std::string& path, std::string& bytes, size_t max_bytes) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return false;
    bytes.clear();
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        // Tested before appending, so bytes never grows past max_bytes; a file of exactly that
        // size is accepted. On this failure bytes holds the part read so far.
        if (bytes.size() + n > max_bytes) return false;
        bytes.append(chunk, n);
    }
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart.
    return !std::ferror(file.get());
}

}  // namespace pexhost
