// lumette's figures: passes per second of the menu loop while it idles
// with the attract cycle on, and the bytes each attract step and each move
// sends against the fewest bytes that would show the same cells.
// Runs the plug-in's own code against the quiet fake host; prints, asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "attract.h"
#include "fake_host.h"
#include "menu.h"
#include "menu_fixture.h"
#include "menu_loop.h"
#include "terminal.h"

namespace {

constexpr long PASSES = 2'000'000;

void sample_menu(fake::Host& host) {
    fake::add_items(host, {{12, 11, "M", " M  Message areas     "},
                           {12, 13, "F", " F  File areas        "},
                           {12, 15, "B", " B  Bulletins         "},
                           {12, 17, "W", " W  Who is online     "},
                           {48, 11, "D", " D  Door games        "},
                           {48, 13, "U", " U  Your settings     "},
                           {48, 15, "C", " C  Chat with sysop   "},
                           {48, 17, "G", " G  Goodbye           "}});
    host.ini.insert({{"tagcolor", "15"},
                     {"tagback", "1"},
                     {"normcolor", "7"},
                     {"fade", "6"},
                     {"fade_1", "8"},
                     {"fade_2", "3"},
                     {"fade_3", "11"},
                     {"fade_4", "15"},
                     {"fade_5", "11"},
                     {"fade_6", "3"},
                     {"rolly", "23"},
                     {"l_delay", "150"},
                     {"rolline", "..New this week: the Amber Reach door, 12 new files in Utilities"}});
}

long passes_to_run;
void run_passes() {
    for (long n = 0; n < passes_to_run; ++n) run_loop_pass();
}

int16_t key_to_send;
void send_key() { dispatch_key(key_to_send); }

long bytes_of(fake::Host& host, void (*fn)()) {
    const long before = host.output_bytes;
    fake::run_guarded(host, fn);
    return host.output_bytes - before;
}

// The fewest bytes that show a run of cells on one row: one cursor move,
// one background (ESC [ 4 x m), one foreground per colour (ESC [ b ; 3 x m),
// and the characters.
long cursor_bytes(int x, int y) { return static_cast<long>(std::to_string(y).size() + std::to_string(x).size()) + 4; }
constexpr long FOREGROUND_BYTES = 7;
constexpr long BACKGROUND_BYTES = 5;

long item_minimum(const MenuItem& i) {
    return cursor_bytes(i.x, i.y) + FOREGROUND_BYTES + BACKGROUND_BYTES + static_cast<long>(std::string(i.text).size());
}

void step() {
    menu_state.poll_count = 1 + menu_settings.attract_delay;
    attract_step();
}

}  // namespace

int main() {
    {
        fake::Host host;
        host.quiet = true;
        host.idle_reads_before_end = PASSES * 4;
        sample_menu(host);
        fake::start_menu(host);
        passes_to_run = PASSES;
        const auto t0 = std::chrono::steady_clock::now();
        fake::run_guarded(host, run_passes);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf(
            "lumette menu loop, idle, attract every 151 passes: %.1f million passes/s (%.0f ns a pass, "
            "fake host's services included)\n",
            PASSES / s / 1e6, s / PASSES * 1e9);
        std::printf("  bytes to the caller per second at that pace: %.0f\n", host.output_bytes / s);
    }
    {
        fake::Host host;
        host.quiet = true;
        sample_menu(host);
        fake::start_menu(host);
        // A step that does not wrap: roller + one item repainted.
        const long step_bytes = bytes_of(host, step);
        const long item_min = item_minimum(menu_items[menu_state.fade_item]);
        const long shown = std::min<long>(
            ROLL_WINDOW, static_cast<long>(std::string(menu_settings.rolline).size()) - menu_state.roll_pos - 1);
        const long roll_min = cursor_bytes(menu_state.roll_pos, menu_settings.rolly) + BACKGROUND_BYTES +
                              ROLL_WINDOW * FOREGROUND_BYTES + shown;
        std::printf(
            "attract step (roller + colour cycle): %ld bytes sent, %ld the fewest that show the same cells "
            "(roller %ld, item %ld)\n",
            step_bytes, roll_min + item_min, roll_min, item_min);

        // Down from item 1: the old item back to normal, the fading item ended, the new one tagged.
        const int16_t fading = menu_state.fade_item;
        key_to_send = KEY_DOWN;
        const long move_bytes = bytes_of(host, send_key);
        long move_min = item_minimum(menu_items[1]) + item_minimum(menu_items[2]);
        if (fading != 1 && fading != 2) move_min += item_minimum(menu_items[fading]);
        std::printf("move (Down, tag mode): %ld bytes sent, %ld the fewest (old item, fading item, new item)\n",
                    move_bytes, move_min);
    }
    return 0;
}
