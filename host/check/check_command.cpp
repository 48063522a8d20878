#include "check/check_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "check/home_check.h"
#include "check/lightbar_check.h"
#include "console/fd_line.h"
#include "home/file_lookup.h"
#include "home/home_layout.h"
#include "home/ini_reader.h"
#include "sysop_log.h"

namespace pexhost {
namespace {

constexpr int kExitFailure = 1;
constexpr char kPreviewMenu[] = "preview";
constexpr char kPreviewEntry[] = "auto 60 lumette ";
constexpr uint32_t kPreviewSeed = 1;  // the same picture on every run
// After the picture: colours reset, the cursor at the start of the 25th row
// (a line feed there would scroll an 80x25 terminal's top row away).
constexpr char kAfterPicture[] = "\x1b[0m\x1b[25;1H";

int fail(const std::string& text) {
    log_line("%s", text.c_str());
    return kExitFailure;
}

// The definition FILE of --show: a relative path is taken from HOME, as a
// menu entry's is, else from the current folder. The error when neither.
std::string definition_path(const HostOptions& options, std::string& path) {
    const std::string& given = options.show_path;
    const std::string from_home = resolve_path(options.session.home, given);
    std::vector<std::string> tried{from_home};
    char here[PATH_MAX];
    if (given[0] != '/' && getcwd(here, sizeof here)) tried.push_back(std::string(here) + "/" + given);
    char absolute[PATH_MAX];
    for (const std::string& candidate : tried) {
        if (!is_regular_file(candidate) || !realpath(candidate.c_str(), absolute)) continue;
        path = absolute;
        return "";
    }
    std::string error = "no lightbar definition " + given + ": there is no " + tried[0];
    if (tried.size() > 1) error += " (from HOME, as a menu entry takes it) nor " + tried[1] + " (from this folder)";
    if (const std::string near = find_path_any_case(options.session.home, given); !near.empty())
        error += "; did you mean " + near + "? (a path is taken with the case as written)";
    return error;
}

// lumette run on the definition through a call whose line has no keys and
// ends at the first look: the call stops where lumette first waits for a
// key, with the screen, the start PEX and every item drawn, pauses skipped.
int show_lightbar(const HostOptions& options, bool utf8_terminal) {
    const SessionOptions& given = options.session;
    if (!is_folder(given.home)) return fail("HOME '" + given.home + "' is not a folder");
    std::string path;
    if (const std::string error = definition_path(options, path); !error.empty()) return fail(error);
    CheckOptions check;
    check.home = given.home;
    check.pex_dirs = given.pex_dirs;
    CheckReport report;
    CheckContext context{check, report};
    std::string text;
    if (!read_file(path, text, kMaxIniBytes)) return fail("cannot read " + path + " (or it is larger than 1 MiB)");
    if (!names_definition_keys(text))
        return fail(path + " is no lightbar definition: it has none of lumette's keys (items, t_1, ...)");
    if (path.find_first_of(" \t") != std::string::npos)
        return fail("the path " + path + " holds a blank, which a menu entry cannot pass to lumette");
    if (find_pex(given.home, given.pex_dirs, "lumette").empty())
        return fail(std::string("lumette.pex not found in ") + given.home + "/" + kPexFolder +
                    "; name its folder with --pex-dir");
    check_lightbar(context, path, {});
    SessionOptions session;
    session.home = given.home;
    session.pex_dirs = given.pex_dirs;
    session.seeded = true;
    session.seed = kPreviewSeed;
    session.utf8_output =
        options.coding == OutputCoding::Utf8 || (options.coding == OutputCoding::Automatic && utf8_terminal);
    session.start_menu = kPreviewMenu;
    session.start_menu_text = kPreviewEntry + path;
    session.instant_delays = true;
    const int no_keys = open("/dev/null", O_RDONLY);
    if (no_keys < 0) return fail("cannot open /dev/null");
    FdLine line(no_keys, STDOUT_FILENO);
    const int code = run_session(session, line);
    close(no_keys);
    std::fputs(kAfterPicture, stdout);
    std::fflush(stdout);
    // The definition's own findings, apart from the picture.
    for (const Finding& finding : report.findings.list()) std::fprintf(stderr, "%s\n", format_finding(finding).c_str());
    if (code != 0) return code;
    return report.findings.count(Severity::error) > 0 ? kExitFailure : 0;
}

}  // namespace

int run_check_command(const HostOptions& options, bool utf8_terminal) {
    if (!options.show_path.empty()) return show_lightbar(options, utf8_terminal);
    CheckOptions check;
    check.home = options.session.home;
    check.pex_dirs = options.session.pex_dirs;
    check.start_menu = options.session.start_menu;
    const CheckReport report = check_home(check);
    return print_check_report(report, check.home, stdout);
}

}  // namespace pexhost
