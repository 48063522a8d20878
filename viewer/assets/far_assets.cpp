// Where the far assets lie when the program has no segments: the arrays
// themselves (the DOS build has its own, dos/far_assets.cpp).
#include "assets.h"

far_address far_release_screen() { return release_screen; }

far_address far_hsc_module() { return hsc_module; }

uint16_t hsc_module_length() { return HSC_MODULE_BYTES; }
