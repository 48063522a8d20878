// Menu function 5: a screen of HOME/text, the ANSI or the plain form as the
// caller's terminal wants, without its SAUCE record.
#include "session/session_core.h"

#include <cstdint>
#include <string>

#include "home/file_lookup.h"
#include "home/home_layout.h"
#include "home/sauce.h"

namespace pexhost {

void Session::show_screen(const std::string& name) {
    if (name.empty()) return;
    // A caller without ANSI gets the plain-text form first.
    const std::string path = find_screen(options_.home, name, options_.ansi);
    std::string bytes;
    if (path.empty()) {
        message("screen '" + name + "' not found in " + options_.home + "/" + kTextFolder + " (.ans, .asc)");
        return;
    }
    if (!read_file(path, bytes, kMaxScreenBytes)) {
        message("cannot read screen " + path);
        return;
    }
    send(bytes.data(), screen_length({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}));
}

}  // namespace pexhost
