#include "check/check_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "check/home_check.h"
#include "fd_line.h"
#include "file_lookup.h"
#include "home_layout.h"

namespace pexhost {
namespace {

constexpr int kExitFailure = 1;
constexpr char kPreviewMenu[] = "preview";
constexpr char kPreviewEntry[] = "auto 60 lumette ";
constexpr uint32_t kPreviewSeed = 1;  // the same picture on every run
// After the picture: colours reset, the cursor below the 25th row.
constexpr char kAfterPicture[] = "\x1b[0m\x1b[25;1H\r\n";

int fail(const std::string& text) {
    std::fprintf(stderr, "pexhost: %s\n", text.c_str());
    return kExitFailure;
}

// lumette run on the definition through a call whose line has no keys and
// ends at the first look: the call stops where lumette first waits for a
// key, with the screen, the start PEX and every item drawn, pauses skipped.
int show_lightbar(const HostOptions& options, bool utf8_terminal) {
    const SessionOptions& given = options.session;
    if (!is_folder(given.home)) return fail("HOME '" + given.home + "' is not a folder");
    char absolute[PATH_MAX];
    if (!is_regular_file(options.show_path) || !realpath(options.show_path.c_str(), absolute))
        return fail("no lightbar definition " + options.show_path);
    const std::string path = absolute;
    if (path.find_first_of(" \t") != std::string::npos)
        return fail("the path " + path + " holds a blank, which a menu entry cannot pass to lumette");
    if (find_pex(given.home, given.pex_dirs, "lumette").empty())
        return fail(std::string("lumette.pex not found in ") + given.home + "/" + kPexFolder +
                    "; name its folder with --pex-dir");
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
    return code;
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
