// Builds a menu in the fake host and brings the plug-in to its first pass.
#pragma once

#include <string>
#include <vector>

#include "fake_host.h"

namespace fake {

struct ItemDef {
    int x, y;
    std::string hotkey;
    std::string text;
};

// Writes the item keys and "items" into the host's INI values.
void add_items(Host& host, const std::vector<ItemDef>& defs);

// Start-up without the loop; the log is cleared afterwards.
void start_menu(Host& host);

// Runs dispatch_key(key) under the end_plugin trap.
void dispatch(Host& host, int16_t key);

}  // namespace fake
