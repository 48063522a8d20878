#include "check/screen_art.h"

#include <vterm.h>

#include <memory>
#include <string>

#include "home/file_lookup.h"
#include "home/home_layout.h"
#include "home/sauce.h"
#include "session/cp437.h"

namespace pexhost {
namespace {

// libvterm calls this for every row that scrolls off the top of the screen.
int pushed_line(int /*columns*/, const VTermScreenCell* /*cells*/, void* user) {
    *static_cast<bool*>(user) = true;
    return 1;
}

}  // namespace

bool read_screen_picture(const std::string& path, std::string& picture) {
    if (!read_file(path, picture, kMaxScreenBytes)) return false;
    picture.resize(screen_length({reinterpret_cast<const uint8_t*>(picture.data()), picture.size()}));
    return true;
}

ScreenArt draw_screen_art(std::string_view picture) {
    ScreenArt art;
    // Declared before the terminal, which holds pointers to both until it is freed.
    bool scrolled = false;
    VTermScreenCallbacks callbacks{};
    callbacks.sb_pushline = pushed_line;
    std::unique_ptr<VTerm, void (*)(VTerm*)> vt(vterm_new(kArtRows, kArtColumns), vterm_free);
    vterm_set_utf8(vt.get(), 1);
    VTermScreen* screen = vterm_obtain_screen(vt.get());
    vterm_screen_set_callbacks(screen, &callbacks, &scrolled);
    vterm_screen_reset(screen, 1);
    // Line by line, so that the first scroll is known by its line.
    for (std::string_view rest = picture; !rest.empty();) {
        const size_t eol = rest.find('\n');
        const std::string_view line = rest.substr(0, eol == std::string_view::npos ? rest.size() : eol + 1);
        rest.remove_prefix(line.size());
        ++art.lines;
        std::string text;
        cp437_to_utf8({reinterpret_cast<const uint8_t*>(line.data()), line.size()}, text);
        vterm_input_write(vt.get(), text.data(), text.size());
        if (scrolled && art.scroll_line == 0) art.scroll_line = art.lines;
    }
    for (int row = 0; row < kArtRows; ++row) {
        for (int column = 0; column < kArtColumns; ++column) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
            art.cells[static_cast<size_t>(row)][static_cast<size_t>(column)] = cell.chars[0];
        }
    }
    return art;
}

}  // namespace pexhost
