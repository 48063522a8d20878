// The check of one lumette menu definition file, against the format of
// plugin/menu_keys.h and the host menus that run it.
#pragma once

#include <string>
#include <vector>

#include "check/home_check.h"

namespace pexhost {

// A menu entry `60 lumette PATH` that runs the definition.
struct LightbarUse {
    std::string menu_file;
    int line = 0;
    const HostMenu* menu = nullptr;
};

// path: the definition file as host_get_ini opens it.
void check_lightbar(CheckContext& context, const std::string& path, const std::vector<LightbarUse>& uses);

// True when the text of a file has a line with a key lumette reads: a
// lightbar definition, not some other file given in its place.
bool names_definition_keys(std::string_view text);

// The known key nearest to an unknown one, "" when none is near.
std::string nearest_definition_key(std::string_view key);

}  // namespace pexhost
