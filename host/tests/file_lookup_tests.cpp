/*
 * Checks how a path or bare file name, typed in any mix of case, becomes a real path on a disk
 * that tells cases apart. The first test joins strings alone, keeping the case as written; the
 * others build a small tree under the temp folder, named with the process id so that parallel runs
 * don't meet, and look names up in it. Results are compared as whole paths in the disk's own
 * spelling, with an empty string for no match.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "home/file_lookup.h"

namespace pexhost {
namespace {

namespace fs = std::filesystem;

// Needs no /bbs on disk. A backslash becomes a slash, a leading slash keeps the path as it is, and
// an empty path stays empty instead of naming the home folder.
TEST(FileLookup, PathsAreTakenFromHome) {
    const struct {
        const char* path;
        const char* resolved;
    } cases[] = {
        {"menus/main.lbm", "/bbs/menus/main.lbm"},
        {"MENUS\\MAIN.LBM", "/bbs/MENUS/MAIN.LBM"},
        {"/etc/bbs/main.lbm", "/etc/bbs/main.lbm"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(resolve_path("/bbs", c.path), c.resolved) << c.path;
}

TEST(FileLookup, NamesMatchWithoutRegardToCase) {
    const fs::path home = fs::temp_directory_path() / ("pexhost_lookup_" + std::to_string(getpid()));
    fs::create_directories(home / "TEXT");
    std::ofstream(home / "TEXT" / "Main.ANS") << "x";
    std::ofstream(home / "TEXT" / "exact.asc") << "x";
    fs::create_directories(home / "TEXT" / "folder.ans");
    // The folder is looked up as "text" but comes back as TEXT, and that spelling is what the file
    // lookups below start from.
    const std::string text = find_folder(home.string(), "text");
    EXPECT_EQ(text, (home / "TEXT").string());
    const struct {
        const char* name;
        const char* found;  // "" = none
    } cases[] = {
        {"main.ans", "Main.ANS"},
        {"MAIN.ANS", "Main.ANS"},
        {"exact.asc", "exact.asc"},
        {"main.asc", ""},
        {"folder.ans", ""},         // a folder is no screen
        {"../TEXT/exact.asc", ""},  // names only, no paths
        {"", ""},
    };
    for (const auto& c : cases) {
        const std::string expected = *c.found ? (home / "TEXT" / c.found).string() : "";
        EXPECT_EQ(find_file(text, c.name), expected) << c.name;
    }
    EXPECT_EQ(find_file("", "main.ans"), "");
    // The checks above are EXPECTs, which go on after a mismatch, so the tree is removed after a
    // failed run too.
    fs::remove_all(home);
}

// Two files whose names differ in case alone: only the exact name finds
// one; the check names both.
TEST(FileLookup, NamesDifferingInCaseAlonePickNeither) {
    // Needs a file system that tells cases apart; elsewhere the two streams below would write one
    // file.
    const fs::path home = fs::temp_directory_path() / ("pexhost_twins_" + std::to_string(getpid()));
    fs::create_directories(home / "pex");
    std::ofstream(home / "pex" / "lumette.pex") << "x";
    std::ofstream(home / "pex" / "LUMETTE.PEX") << "x";
    const std::string pex = (home / "pex").string();
    const struct {
        const char* name;
        const char* found;  // "" = none
    } cases[] = {
        {"lumette.pex", "lumette.pex"},
        {"LUMETTE.PEX", "LUMETTE.PEX"},
        {"Lumette.pex", ""},
        {"lumette.PEX", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(find_file(pex, c.name), *c.found ? pex + "/" + c.found : "") << c.name;
    // The list comes in byte order, capitals first, though the lower-case file was made first.
    EXPECT_EQ(files_differing_in_case(pex, "Lumette.Pex"),
              (std::vector<std::string>{pex + "/LUMETTE.PEX", pex + "/lumette.pex"}));
    fs::remove_all(home);
}

TEST(FileLookup, PathsInAnyCaseForMessages) {
    const fs::path home = fs::temp_directory_path() / ("pexhost_anycase_" + std::to_string(getpid()));
    fs::create_directories(home / "lumette" / "Extra");
    std::ofstream(home / "lumette" / "main.lmn") << "x";
    std::ofstream(home / "lumette" / "Extra" / "Two.lmn") << "x";
    std::ofstream(home / "lumette" / "Extra" / "TWO.lmn") << "x";
    const std::string h = home.string();
    const struct {
        std::string path;
        std::string found;  // "" = none
    } cases[] = {
        {"Lumette/Main.LMN", h + "/lumette/main.lmn"},
        {"LUMETTE\\MAIN.LMN", h + "/lumette/main.lmn"},
        {h + "/LUMETTE/main.lmn", h + "/lumette/main.lmn"},
        {"lumette/extra/main.lmn", ""},
        {"lumette/extra/two.lmn", ""},  // two files that differ in case alone
        {"lumette", ""},                // a folder is no file
        {"", ""},
    };
    // Relative and absolute paths give the same file, and every folder on the way may differ in
    // case, as LUMETTE does.
    for (const auto& c : cases) EXPECT_EQ(find_path_any_case(h, c.path), c.found) << c.path;
    fs::remove_all(home);
}

}  // namespace
}  // namespace pexhost
