/*
 * Turns item definitions into numbered INI values and takes the plug-in through start-up without
 * entering its loop, so a test can send it single keys. Call add_items before start_menu, which
 * reads those values, and dispatch after it. pending_key carries the key because run_guarded takes
 * a plain function without arguments.
 */
#include "menu_fixture.h"

#include "menu.h"
#include "menu_loop.h"

namespace fake {

void add_items(Host& host, const std::vector<ItemDef>& defs) {
    host.ini["items"] = std::to_string(defs.size());
    for (size_t k = 0; k < defs.size(); ++k) {
        const std::string n = std::to_string(k + 1);
        host.ini["x_" + n] = std::to_string(defs[k].x);
        host.ini["y_" + n] = std::to_string(defs[k].y);
        host.ini["k_" + n] = defs[k].hotkey;
        host.ini["t_" + n] = defs[k].text;
    }
}

namespace {
void start_without_loop() {
    begin_menu_call();
    load_menu_definition("menu.ini");
    prepare_loop();
    menu_finished = false;
    redraw_requested = false;
}
int16_t pending_key;
void dispatch_pending() { dispatch_key(pending_key); }
}  // namespace

void start_menu(Host& host) {
    install(host);
    run_guarded(host, start_without_loop);
    host.log.clear();
    host.output.clear();
}

void dispatch(Host& host, int16_t key) {
    pending_key = key;
    run_guarded(host, dispatch_pending);
}

}  // namespace fake
