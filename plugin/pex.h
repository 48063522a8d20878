// The PEX interface, version 2.01: what a host and a PEX file agree on.
//
// A PEX comes in two forms, built from the same source:
// - an ELF shared object that exports one symbol, `pex_header`, a PexHeader;
// - a real-mode DOS program (g++ -m16, a small-model MZ .EXE: code at CS:0 of
//   the load module, one data segment for DS = ES = SS, named by the MZ
//   header's SS, no relocations). Its entry, the MZ header's CS:IP, starts
//   with a short jump over one word (EB 02 LO HI): the data-segment offset of
//   its PexHeader, whose pointers are 32-bit near offsets (code in CS, data
//   in DS); PexDosHeader is that header as the host reads it.
// The host loads the file, checks the header's magic and version, stores the
// address of its host service table and host data table in the two places
// the header names, offers the BIOS stand-in, and calls the entry. The
// tables stay valid while the entry runs (nested PEX runs included). The
// header is plain C so that a PEX can be written in C too.
#ifndef PEX_H
#define PEX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PEX_MAGIC \
    "PEX\x1a"     \
    "ELF" /* 7 characters and a zero */
#define PEX_DOS_MAGIC \
    "PEX\x1a"         \
    "DOS" /* the same, in a PEX of the 16-bit form */
#define PEX_MAGIC_SIZE 8
#define PEX_INTERFACE_VERSION 0x0201 /* 2.01: major in the high byte */
#define PEX_SERVICE_SLOTS 256

/* One slot of the host service table. Each slot has its own type below;
   a slot the host does not offer holds a function that does nothing. */
typedef void (*PexService)(void);

/* Host data: values of the current caller and call. */
typedef struct PexHostData {
    uint32_t user_flags;       /* host_user_flags: the caller record's flags */
    uint32_t connection_speed; /* host_connection_speed: bps, 0 = local console */
} PexHostData;

#define PEX_USER_FLAG_ANSI 0x0002u /* bit 1: the caller's terminal takes ANSI */

/* The PC BIOS as far as a PEX may call it: a software interrupt with the
   8086 registers of the call. Only INT 16h is offered (see the host). */
typedef struct PexBiosRegs {
    uint16_t ax, bx, cx, dx;
    uint16_t flags; /* bit 0: carry */
} PexBiosRegs;
typedef void (*PexBiosInterrupt)(uint8_t number, PexBiosRegs* regs);

#define PEX_BIOS_KEYBOARD 0x16        /* INT 16h */
#define PEX_BIOS_STORE_KEYSTROKE 0x05 /* AH = 05h: CH scan code, CL character; AL = 1 when full */

typedef struct PexHeader {
    char magic[PEX_MAGIC_SIZE];          /* PEX_MAGIC */
    uint16_t version;                    /* PEX_INTERFACE_VERSION */
    uint16_t header_size;                /* sizeof(PexHeader) */
    int (*entry)(int argc, char** argv); /* result ignored: the host takes 0 */
    PexService const** service_table;    /* host stores the table's address here */
    PexHostData** host_data;             /* host stores the data table's address here */
    PexBiosInterrupt* bios_interrupt;    /* host stores its BIOS stand-in here */
} PexHeader;

/* The PexHeader of the 16-bit form, with its pointers as they are stored:
   offsets in the PEX's code segment (entry) and data segment (the rest). */
typedef struct PexDosHeader {
    char magic[PEX_MAGIC_SIZE]; /* PEX_DOS_MAGIC */
    uint16_t version;
    uint16_t header_size; /* sizeof(PexDosHeader) */
    uint32_t entry;
    uint32_t service_table;
    uint32_t host_data;
    uint32_t bios_interrupt;
} PexDosHeader;

/* Slots of the host service table. */
enum PexSlot {
    PEX_SLOT_END_PLUGIN = 0, /* void end_plugin(void): never returns */
    PEX_SLOT_PUTC = 23,
    PEX_SLOT_PRINTF = 27,
    PEX_SLOT_SPRINTF = 31,
    PEX_SLOT_TOUPPER = 50,
    PEX_SLOT_ATOI = 73,
    PEX_SLOT_RAND = 76,
    PEX_SLOT_STRLEN = 105,
    PEX_SLOT_DELAY = 127,
    PEX_SLOT_MENU_FUNCTION = 131,
    PEX_SLOT_INSTALL_HANDLER = 146,
    PEX_SLOT_READ_KEY = 179,
    PEX_SLOT_CLEAR_EOL = 192,
    PEX_SLOT_GET_INI = 193
};

/* The type of each slot. */
typedef void (*PexEndPluginFn)(void);
typedef void (*PexPutcFn)(int c); /* signed 8-bit, widened */
typedef void (*PexPrintfFn)(const char* format, ...);
typedef void (*PexSprintfFn)(char* buffer, const char* format, ...);
typedef int16_t (*PexToupperFn)(int16_t c);
typedef int16_t (*PexAtoiFn)(const char* text); /* decimal; "" gives 0 */
typedef int16_t (*PexRandFn)(void);             /* 0..32767 */
typedef uint16_t (*PexStrlenFn)(const char* text);
typedef void (*PexDelayFn)(int32_t ms);
typedef void (*PexMenuFunctionFn)(int16_t type, const char* data);
typedef int16_t (*PexKeyHandler)(int16_t key_code); /* 1 = taken, 0 = not */
typedef void (*PexInstallHandlerFn)(int16_t kind, PexKeyHandler handler);
typedef signed char (*PexReadKeyFn)(void); /* 0 = no key; never waits long */
typedef void (*PexClearEolFn)(void);
typedef void (*PexGetIniFn)(const char* path, const char* key, char* buffer, int16_t size);

/* Every slot a host offers, one row each: X(slot, type, name, shape). A
   host writes its table, the check of each function against its type and
   the reading of a 16-bit PEX's arguments from these rows. name is the
   service's name without "host_"; shape says how the 32-bit stack words of
   a 16-bit PEX's call become the arguments:
     plain       each word converted to its parameter's type (a text pointer
                 checked), the result widened to 32 bits by its own type
     format      a printf format and the words it takes
     format_into a buffer, then a format and its words
     ini_buffer  two texts, then a buffer the last argument sizes */
#define PEX_OFFERED_SERVICES(X)                                              \
    X(PEX_SLOT_END_PLUGIN, PexEndPluginFn, end_plugin, plain)                \
    X(PEX_SLOT_PUTC, PexPutcFn, putc, plain)                                 \
    X(PEX_SLOT_PRINTF, PexPrintfFn, printf, format)                          \
    X(PEX_SLOT_SPRINTF, PexSprintfFn, sprintf, format_into)                  \
    X(PEX_SLOT_TOUPPER, PexToupperFn, toupper, plain)                        \
    X(PEX_SLOT_ATOI, PexAtoiFn, atoi, plain)                                 \
    X(PEX_SLOT_RAND, PexRandFn, rand, plain)                                 \
    X(PEX_SLOT_STRLEN, PexStrlenFn, strlen, plain)                           \
    X(PEX_SLOT_DELAY, PexDelayFn, delay, plain)                              \
    X(PEX_SLOT_MENU_FUNCTION, PexMenuFunctionFn, menu_function, plain)       \
    X(PEX_SLOT_INSTALL_HANDLER, PexInstallHandlerFn, install_handler, plain) \
    X(PEX_SLOT_READ_KEY, PexReadKeyFn, read_key, plain)                      \
    X(PEX_SLOT_CLEAR_EOL, PexClearEolFn, clear_eol, plain)                   \
    X(PEX_SLOT_GET_INI, PexGetIniFn, get_ini, ini_buffer)

#define PEX_HANDLER_FUNCTION_KEY 6 /* host_install_handler kind: keys without a character */

#define PEX_MENU_SHOW_SCREEN 5 /* host_menu_function type: data names a screen file */
#define PEX_MENU_RUN_PEX 60    /* host_menu_function type: data is "NAME args..." */

#ifdef __cplusplus
}
#endif

#endif
