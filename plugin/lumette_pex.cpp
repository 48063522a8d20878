// The PEX file: its header, and the entry that hands the host's tables to
// the plug-in's code and runs the menu.
#include "host_api.h"
#include "menu.h"
#include "pex_runtime.h"

namespace {

int lumette_entry(int argc, char** argv) {
    lumette_services = pex_service_table;
    lumette_host_data = pex_host_data;
    lumette_bios = pex_bios_interrupt;
    menu_main(static_cast<int16_t>(argc), argv);
    return 0;  // the host takes 0 whatever the entry returns
}

}  // namespace

PEX_DEFINE_HEADER(lumette_entry)
