/*
 * Turns the short names used in menus into files under HOME by adding the folder and extension and
 * leaving the matching to file_lookup. A name with a slash or backslash skips the folder search
 * and is resolved as a path, for screens and PEX files. Nothing is cached: each call looks at the
 * disk again, so files added while the host runs are found.
 */
#include "home/home_layout.h"

#include <dirent.h>

#include <algorithm>
#include <memory>

#include "home/file_lookup.h"

namespace pexhost {

bool ends_with_nocase(std::string_view s, std::string_view tail) {
    if (s.size() < tail.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i) {
        char c = s[s.size() - tail.size() + i];
        // Only s is folded, and only A to Z, so a tail with a capital letter would never match.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != tail[i]) return false;
    }
    return true;
}

std::string find_menu(const std::string& home, std::string_view name) {
    if (name.empty()) return "";
    // If the menus folder is missing, find_folder gives "" and find_file then gives "" too.
    return find_file(find_folder(home, kMenuFolder), std::string(name) + kMenuExtension);
}

std::string menu_name_hint(std::string_view name) {
    const size_t extension = std::string_view(kMenuExtension).size();
    // A bare ".mnu" gets no hint, as nothing would be left of it. "Main.MNU" has 8 characters,
    // loses 4 and is suggested as "Main".
    if (name.size() <= extension || !ends_with_nocase(name, kMenuExtension)) return "";
    return std::string("; a menu is named without its ") + kMenuExtension + ": " +
           std::string(name.substr(0, name.size() - extension));
}

std::vector<std::string> list_menus(const std::string& home) {
    std::vector<std::string> names;
    const std::string folder = find_folder(home, kMenuFolder);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(folder.empty() ? nullptr : opendir(folder.c_str()), closedir);
    if (!dir) return names;
    const size_t extension = std::string_view(kMenuExtension).size();
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view file = entry->d_name;
        // A file called just ".mnu" is left out, since its menu name would be empty.
        if (file.size() > extension && ends_with_nocase(file, kMenuExtension) &&
            is_regular_file(folder + "/" + std::string(file)))
            names.emplace_back(file.substr(0, file.size() - extension));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string find_screen(const std::string& home, std::string_view name, bool ansi_first) {
    if (name.empty()) return "";
    if (name.find_first_of("/\\") != std::string_view::npos) {
        const std::string direct = resolve_path(home, name);
        // A path must match in case as written; only names without a slash get the search that
        // ignores case.
        return is_regular_file(direct) ? direct : "";
    }
    const std::string folder = find_folder(home, kTextFolder);
    // A name with an extension is that file of the folder, if there is one.
    if (name.find('.') != std::string_view::npos)
        if (std::string path = find_file(folder, name); !path.empty()) return path;
    // A name with a dot that is no file of the folder also comes here: "v1.2" is then tried as
    // "v1.2.ans" and "v1.2.asc".
    const char* first = ansi_first ? kAnsiExtension : kAsciiExtension;
    const char* second = ansi_first ? kAsciiExtension : kAnsiExtension;
    std::string path = find_file(folder, std::string(name) + first);
    if (path.empty()) path = find_file(folder, std::string(name) + second);
    return path;
}

std::string find_pex(const std::string& home, const std::vector<std::string>& pex_dirs, std::string_view name) {
    const bool has_extension = ends_with_nocase(name, kPexExtension);
    if (name.find_first_of("/\\") != std::string_view::npos) {
        const std::string path = resolve_path(home, name);
        if (is_regular_file(path)) return path;
        // The path as written wins; the extension is added only when that is no file and the name
        // lacks it.
        if (!has_extension && is_regular_file(path + kPexExtension)) return path + kPexExtension;
        return "";
    }
    const std::string file = has_extension ? std::string(name) : std::string(name) + kPexExtension;
    std::string path = find_file(find_folder(home, kPexFolder), file);
    for (const std::string& folder : pex_dirs) {
        // The first folder with a match wins, so HOME/pex hides a file of the same name in
        // pex_dirs.
        if (!path.empty()) break;
        path = find_file(folder, file);
    }
    return path;
}

// Goes through the same file name and folders, in the same order, as find_pex. Call it only after
// find_pex has failed: the exact name counts as a twin here, so it would also report a pair from
// which find_pex had picked the exact one.
std::string pex_case_twins(const std::string& home, const std::vector<std::string>& pex_dirs, std::string_view name) {
    if (name.find_first_of("/\\") != std::string_view::npos) return "";
    const std::string file =
        ends_with_nocase(name, kPexExtension) ? std::string(name) : std::string(name) + kPexExtension;
    // The first entry is "" when HOME has no pex folder; files_differing_in_case then returns
    // nothing for it.
    std::vector<std::string> folders{find_folder(home, kPexFolder)};
    folders.insert(folders.end(), pex_dirs.begin(), pex_dirs.end());
    for (const std::string& folder : folders) {
        const std::vector<std::string> twins = files_differing_in_case(folder, file);
        if (twins.size() < 2) continue;
        std::string names;
        for (const std::string& twin : twins)
            names += (names.empty() ? "" : " and ") + twin.substr(twin.rfind('/') + 1);
        return folder + " holds " + names + ", which differ in case alone";
    }
    return "";
}

}  // namespace pexhost
