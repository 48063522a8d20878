/*
 * Holds the host pointers, null until the loading side sets them.
 */
#include "host_api.h"

PexService const* lumette_services = nullptr;
PexHostData* lumette_host_data = nullptr;
PexBiosInterrupt lumette_bios = nullptr;
