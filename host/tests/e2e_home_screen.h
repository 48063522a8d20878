// What the caller's screen shows of host/tests/telnet_e2e_home, the BBS home
// of the end-to-end tests and the load benchmark (over telnet and SSH): a
// lightbar of four items (Alpha and Bravo in column 10, rows 8 and 10;
// Charlie and Goodbye in column 40), the bar white on blue, each entry a
// screen of its own.
#pragma once

#include <string>

#include "telnet_test_client.h"

namespace pexhost::testing {

struct HomeItem {
    int x, y;  // 1-based, as in the menu definition
    const char* text;
};
inline constexpr HomeItem home_items[] = {
    {10, 8, "A  Alpha"}, {10, 10, "B  Bravo"}, {40, 8, "C  Charlie"}, {40, 10, "G  Goodbye"}};
inline constexpr int bar_background = 1;  // tagback

// The item drawn on the bar's background, or 0 when none is (or several).
inline int highlighted(const TelnetTestClient& caller) {
    int found = 0;
    for (int i = 0; i < 4; ++i) {
        if (caller.background(home_items[i].x - 1, home_items[i].y - 1) == bar_background) {
            if (found != 0) return 0;
            found = i + 1;
        }
    }
    return found;
}

inline bool menu_shown(const TelnetTestClient& caller) {
    if (caller.row(0).find("TELNET TEST BBS") == std::string::npos) return false;
    for (const HomeItem& item : home_items) {
        if (caller.row(item.y - 1).find(item.text) == std::string::npos) return false;
    }
    return highlighted(caller) == 1;
}

inline bool screen_has(const TelnetTestClient& caller, const std::string& text) {
    for (int y = 0; y < 25; ++y) {
        if (caller.row(y).find(text) != std::string::npos) return true;
    }
    return false;
}

}  // namespace pexhost::testing
