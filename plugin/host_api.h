// The host's services as the plug-in calls them: one name per slot of the
// host service table (pex.h), plus the host data and the BIOS stand-in.
// The table, the data and the BIOS entry are filled in by whoever loads the
// plug-in: the PEX entry glue in the real file, the fake host in the tests.
#pragma once

#include <cstdint>

#include "pex.h"

extern PexService const* lumette_services;
extern PexHostData* lumette_host_data;
extern PexBiosInterrupt lumette_bios;

#define LUMETTE_SLOT(type, slot) (reinterpret_cast<type>(lumette_services[slot]))

#define host_end_plugin() LUMETTE_SLOT(PexEndPluginFn, PEX_SLOT_END_PLUGIN)()
#define host_putc(c) LUMETTE_SLOT(PexPutcFn, PEX_SLOT_PUTC)(c)
#define host_printf(...) LUMETTE_SLOT(PexPrintfFn, PEX_SLOT_PRINTF)(__VA_ARGS__)
#define host_sprintf(...) LUMETTE_SLOT(PexSprintfFn, PEX_SLOT_SPRINTF)(__VA_ARGS__)
#define host_toupper(c) LUMETTE_SLOT(PexToupperFn, PEX_SLOT_TOUPPER)(c)
#define host_atoi(text) LUMETTE_SLOT(PexAtoiFn, PEX_SLOT_ATOI)(text)
#define host_rand() LUMETTE_SLOT(PexRandFn, PEX_SLOT_RAND)()
#define host_strlen(text) LUMETTE_SLOT(PexStrlenFn, PEX_SLOT_STRLEN)(text)
#define host_delay(duration) LUMETTE_SLOT(PexDelayFn, PEX_SLOT_DELAY)(duration)
#define host_menu_function(type, data) LUMETTE_SLOT(PexMenuFunctionFn, PEX_SLOT_MENU_FUNCTION)(type, data)
#define host_install_handler(kind, handler) LUMETTE_SLOT(PexInstallHandlerFn, PEX_SLOT_INSTALL_HANDLER)(kind, handler)
#define host_read_key() LUMETTE_SLOT(PexReadKeyFn, PEX_SLOT_READ_KEY)()
#define host_clear_eol() LUMETTE_SLOT(PexClearEolFn, PEX_SLOT_CLEAR_EOL)()
#define host_get_ini(path, key, buffer, size) LUMETTE_SLOT(PexGetIniFn, PEX_SLOT_GET_INI)(path, key, buffer, size)

#define host_user_flags (lumette_host_data->user_flags)
#define host_connection_speed (lumette_host_data->connection_speed)
