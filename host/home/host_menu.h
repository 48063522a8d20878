// Host menus: one text file per menu, HOME/menus/NAME.mnu. Each line is
//     KEY FUNCTION [DATA]
// KEY is one character (letters match either case) or the word "auto"
// for an entry that runs each time the menu is entered; FUNCTION is a
// menu function number; DATA is the rest of the line. Blank lines and
// lines starting with '#' or ';' are comments; a UTF-8 byte order mark
// before the first line is passed over. docs/host.md has the list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pex.h"

namespace pexhost {

// Menu function numbers. 5 and 60 are the ones a PEX asks for.
enum MenuFunction : int {
    kMenuGotoMenu = 1,    // DATA: the menu to go to
    kMenuLogOff = 2,      // ends the call
    kMenuExternal = 3,    // DATA: a shell command; its output goes to the caller
    kMenuPause = 4,       // DATA: a prompt (a default one when empty); waits for a key
    kMenuShowScreen = 5,  // DATA: a screen name in the text folder
    kMenuRunPex = 60,     // DATA: PEX name, then its arguments
};
// The two a PEX asks for by number through host_menu_function.
static_assert(kMenuShowScreen == PEX_MENU_SHOW_SCREEN && kMenuRunPex == PEX_MENU_RUN_PEX);

struct MenuEntry {
    bool autoexec = false;
    uint8_t key = 0;  // the hotkey; 0 for an autoexec entry
    int function = 0;
    std::string data;
    int line = 0;  // line number in the file, for messages
};

struct HostMenu {
    std::string name;
    std::vector<MenuEntry> entries;
};

// A line of a menu file that cannot be read, and why.
struct MenuLineError {
    int line = 0;
    std::string what;
};

// Parses the text of a menu file. Lines that cannot be read are skipped,
// each with an entry in errors.
HostMenu parse_menu(std::string_view name, std::string_view text, std::vector<MenuLineError>& errors);

// The name of a menu function ("go to menu"), nullptr for a number that
// is none.
const char* menu_function_name(int function);

// The words of an entry's DATA as function 60 takes them: the PEX name,
// then its arguments (blanks and tabs between).
std::vector<std::string> split_words(std::string_view data);

// True when key selects the entry (letters without regard to case).
bool entry_matches(const MenuEntry& entry, uint8_t key);

}  // namespace pexhost
