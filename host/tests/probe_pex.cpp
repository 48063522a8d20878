// A PEX that calls every host service and prints what came back, so that
// a scripted session through pexhost checks the whole interface.
//   probe all INI   every service; reads keys until 'q'; then fills the
//                   keyboard buffer with B, 14 z and one more that is lost
//   probe nested    run by "all": ends itself from deep inside with end_plugin
//   probe wait      polls host_read_key for ever (ended by carrier loss)
//   probe deep N    runs itself nested (level N+1) until the host refuses;
//                   each level keeps its level and argv in module state
//   probe choose    a lightbar in small: reads one caller key and hands it
//                   back through the keyboard buffer ('0' as character 0)
//   probe keys      prints every key it reads until 'q'

#include <string.h>

#include "pex_runtime.h"

#define SVC(type, slot) PEX_SERVICE(type, slot)
#define PRINTF SVC(PexPrintfFn, PEX_SLOT_PRINTF)

static int16_t probe_key_handler(int16_t code) {
    PRINTF("fkey=%04x\r\n", (unsigned)(uint16_t)code);
    return code == 0x4800 ? 1 : 0;
}

static void end_from_depth(int depth) {
    if (depth == 0) {
        SVC(PexEndPluginFn, PEX_SLOT_END_PLUGIN)();
        return;
    }
    end_from_depth(depth - 1);
    PRINTF("not reached\r\n");
}

static signed char next_key(void) {
    for (;;) {
        const signed char c = SVC(PexReadKeyFn, PEX_SLOT_READ_KEY)();
        if (c != 0) return c;
    }
}

static int stuff(uint8_t character) {
    PexBiosRegs regs = {};
    regs.ax = PEX_BIOS_STORE_KEYSTROKE << 8;
    regs.cx = character;
    pex_bios_interrupt(PEX_BIOS_KEYBOARD, &regs);
    return regs.ax & 0xFF;
}

static void probe_all(const char* ini) {
    char buffer[80];
    PRINTF("flags=%u speed=%u\r\n", (unsigned)pex_host_data->user_flags, (unsigned)pex_host_data->connection_speed);
    SVC(PexInstallHandlerFn, PEX_SLOT_INSTALL_HANDLER)(PEX_HANDLER_FUNCTION_KEY, probe_key_handler);
    SVC(PexPutcFn, PEX_SLOT_PUTC)('P');
    SVC(PexPutcFn, PEX_SLOT_PUTC)((signed char)0x82);   /* CP437 e acute */
    PRINTF("\r\n");
    SVC(PexSprintfFn, PEX_SLOT_SPRINTF)(buffer, "%d|%s|%5d", -42, "x", 7);
    PRINTF("sprintf=%s\r\n", buffer);
    PexToupperFn up = SVC(PexToupperFn, PEX_SLOT_TOUPPER);
    PRINTF("toupper=%d,%d,%d,%d\r\n", up('a'), up('Z'), up('{'), up(0x1E1));
    PexAtoiFn atoi16 = SVC(PexAtoiFn, PEX_SLOT_ATOI);
    PRINTF("atoi=%d,%d,%d,%d,%d\r\n", atoi16("123"), atoi16(""), atoi16("-5"), atoi16("40000"), atoi16("  7x"));
    PexRandFn rnd = SVC(PexRandFn, PEX_SLOT_RAND);
    const int r1 = rnd(), r2 = rnd(), r3 = rnd();
    PRINTF("rand=%d,%d,%d\r\n", r1, r2, r3);
    PRINTF("strlen=%u,%u\r\n", SVC(PexStrlenFn, PEX_SLOT_STRLEN)("hello"), SVC(PexStrlenFn, PEX_SLOT_STRLEN)(""));
    SVC(PexDelayFn, PEX_SLOT_DELAY)(20);
    PRINTF("delay done\r\n");
    PexGetIniFn ini_get = SVC(PexGetIniFn, PEX_SLOT_GET_INI);
    memset(buffer, '#', sizeof buffer);
    ini_get(ini, "Key", buffer, 6);
    PRINTF("ini=[%s] guard=%c\r\n", buffer, buffer[6]);
    ini_get(ini, "absent", buffer, 6);
    PRINTF("ini absent=[%s]\r\n", buffer);
    ini_get("no-such-file.ini", "key", buffer, 6);
    PRINTF("ini nofile=[%s]\r\n", buffer);
    SVC(PexMenuFunctionFn, PEX_SLOT_MENU_FUNCTION)(PEX_MENU_SHOW_SCREEN, "hello");
    SVC(PexMenuFunctionFn, PEX_SLOT_MENU_FUNCTION)(PEX_MENU_RUN_PEX, "probe nested one two");
    PRINTF("back from nested\r\n");
    PRINTF("eol:");
    SVC(PexClearEolFn, PEX_SLOT_CLEAR_EOL)();
    PRINTF("\r\n");
    for (;;) {
        const signed char c = next_key();
        PRINTF("key=%d\r\n", c);
        if (c == 'q') break;
    }
    int refused = stuff('B');
    for (int i = 0; i < 14; ++i) refused += stuff('z');
    PRINTF("stuffed refused=%d last=%d\r\n", refused, stuff('z'));
}

/* Module state, as a PEX keeps it: each run must have its own. */
static int deep_level = 0;
static const char* deep_word = "";


static int probe_main(int argc, char** argv) {
    if (argc < 2) return 0;
    if (strcmp(argv[1], "all") == 0) {
        PRINTF("argc=%d argv1=%s\r\n", argc, argv[1]);
        probe_all(argc > 2 ? argv[2] : "");
    } else if (strcmp(argv[1], "nested") == 0) {
        PRINTF("nested argc=%d %s %s\r\n", argc, argv[2], argv[3]);
        end_from_depth(5);
    } else if (strcmp(argv[1], "deep") == 0 && argc > 2) {
        char inner[32];
        deep_word = argv[2];
        deep_level = SVC(PexAtoiFn, PEX_SLOT_ATOI)(argv[2]);
        PRINTF("depth=%d\r\n", deep_level);
        SVC(PexSprintfFn, PEX_SLOT_SPRINTF)(inner, "probe deep %d", deep_level + 1);
        SVC(PexMenuFunctionFn, PEX_SLOT_MENU_FUNCTION)(PEX_MENU_RUN_PEX, inner);
        PRINTF("unwound=%d word=%s\r\n", deep_level, deep_word);
    } else if (strcmp(argv[1], "choose") == 0) {
        PRINTF("choose\r\n");
        const signed char c = next_key();
        stuff(c == '0' ? 0 : (uint8_t)c);
    } else if (strcmp(argv[1], "keys") == 0) {
        for (;;) {
            const signed char c = next_key();
            PRINTF("key=%d\r\n", c);
            if (c == 'q') break;
        }
    } else if (strcmp(argv[1], "wait") == 0) {
        PRINTF("probe waiting\r\n");
        for (;;) SVC(PexReadKeyFn, PEX_SLOT_READ_KEY)();
    }
    return 7;   /* ignored by the host */
}

PEX_DEFINE_HEADER(probe_main)
