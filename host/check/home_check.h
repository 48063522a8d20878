// pexhost check HOME: reads a whole BBS home without running any PEX and
// reports every mistake it can see before a caller meets it: the host menus
// the start menu reaches (and those no menu reaches), their screens and
// PEXes, and every lumette definition a menu entry names.
#pragma once

#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "check/findings.h"
#include "home/host_menu.h"

namespace pexhost {

struct CheckOptions {
    std::string home;
    std::vector<std::string> pex_dirs;
    std::string start_menu = "main";
};

struct CheckReport {
    Findings findings;
    int menus = 0;                                    // menu files read
    std::set<std::string> lightbars, screens, pexes;  // files seen
};

// What the menu and the lightbar checks share while they run.
struct CheckContext {
    const CheckOptions& options;
    CheckReport& report;
};

// The PEX named first in data (a menu entry's, or a definition's pex keys)
// must be found and be a PEX. Returns the PEX's words (empty when none).
std::vector<std::string> check_pex_data(CheckContext& context, const std::string& file, int line,
                                        std::string_view data);

// A screen named by menu function 5 or lumette's ansi key. Returns its path
// for an ANSI caller, "" (with an error) when there is none.
std::string check_screen(CheckContext& context, const std::string& file, int line, std::string_view name);

CheckReport check_home(const CheckOptions& options);

// For messages: text in lower case; a key as the sysop writes it ("B"), or
// its number when it is no printable character.
std::string lower(std::string_view s);
std::string key_text(int key);

// Prints the findings, sorted by file and line, and the summary line to out;
// returns the exit code: 0 without errors, 1 with.
int print_check_report(const CheckReport& report, const std::string& home, std::FILE* out);

}  // namespace pexhost
