// PEX files that must be turned away: built with BAD_MAGIC, a header of
// another magic; without, no header at all.
#include "pex_runtime.h"

static int bad_main(int, char**) { return 0; }

#ifdef BAD_MAGIC
extern "C" __attribute__((visibility("default")))
const PexHeader pex_header = {"NOTAPEX",          PEX_INTERFACE_VERSION, sizeof(PexHeader),  bad_main,
                              &pex_service_table, &pex_host_data,        &pex_bios_interrupt};
#else
extern "C" __attribute__((visibility("default"))) int not_a_header(int argc, char** argv) {
    return bad_main(argc, argv);
}
#endif
