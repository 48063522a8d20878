/*
 * Checks how configured paths and names become places on disk. resolve_path is compared on strings
 * alone, while find_folder and find_file work on a real temporary tree, the folder from the first
 * being passed to the second.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "file_lookup.h"

namespace pexhost {
namespace {

namespace fs = std::filesystem;

// Backslashes become slashes but case is kept; an absolute path ignores home.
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
    // The process id keeps test processes running at the same time out of each other's tree.
    const fs::path home = fs::temp_directory_path() / ("pexhost_lookup_" + std::to_string(getpid()));
    fs::create_directories(home / "TEXT");
    std::ofstream(home / "TEXT" / "Main.ANS") << "x";
    std::ofstream(home / "TEXT" / "exact.asc") << "x";
    fs::create_directories(home / "TEXT" / "folder.ans");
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
        // The expected path carries the spelling on disk, so MAIN.ANS must give Main.ANS.
        const std::string expected = *c.found ? (home / "TEXT" / c.found).string() : "";
        EXPECT_EQ(find_file(text, c.name), expected) << c.name;
    }
    EXPECT_EQ(find_file("", "main.ans"), "");
    fs::remove_all(home);
}

}  // namespace
}  // namespace pexhost
