// The BBS home folder and where a call finds its files in it:
//     HOME/menus/NAME.mnu   host menus
//     HOME/text/NAME.ans    screens (and NAME.asc, plain text)
//     HOME/pex/NAME.pex     PEX files (then the --pex-dir folders)
// Names are matched as file_lookup.h matches them (any case, backslashes).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pexhost {

inline constexpr char kMenuFolder[] = "menus";
inline constexpr char kMenuExtension[] = ".mnu";
inline constexpr char kTextFolder[] = "text";
inline constexpr char kAnsiExtension[] = ".ans";
inline constexpr char kAsciiExtension[] = ".asc";
inline constexpr char kPexFolder[] = "pex";
inline constexpr char kPexExtension[] = ".pex";
inline constexpr size_t kMaxMenuBytes = 1 << 20;    // a larger menu file is refused
inline constexpr size_t kMaxScreenBytes = 1 << 20;  // a larger screen file is not shown

// The file of menu NAME; "" when there is none.
std::string find_menu(const std::string& home, std::string_view name);

// For a message about a menu not found: "; a menu is named without its
// .mnu: main" when name ends in ".mnu", else "".
std::string menu_name_hint(std::string_view name);

// The names of every menu in HOME/menus (file names without ".mnu"), sorted.
std::vector<std::string> list_menus(const std::string& home);

// The screen file that menu function 5 shows for name: a name with a '/'
// (or '\') is a path from HOME; a name with an extension is that file in
// the text folder; else text/NAME.ans then text/NAME.asc, the .asc first for
// a caller without ANSI. "" when there is none.
std::string find_screen(const std::string& home, std::string_view name, bool ansi_first);

// The PEX file that menu function 60 runs for name: a name with a '/' is a
// path (".pex" may be left out); else NAME.pex in HOME/pex, then in each of
// pex_dirs. "" when there is none.
std::string find_pex(const std::string& home, const std::vector<std::string>& pex_dirs, std::string_view name);

// Why find_pex found nothing for a name that two files of one folder hold
// but for case: "FOLDER holds lumette.pex and LUMETTE.PEX, which differ in
// case alone"; "" when no folder does.
std::string pex_case_twins(const std::string& home, const std::vector<std::string>& pex_dirs, std::string_view name);

// True when s ends with tail, letters compared without regard to case
// (tail in lower case).
bool ends_with_nocase(std::string_view s, std::string_view tail);

}  // namespace pexhost
