// A PEX that calls every host service and prints what came back, so that
// a scripted session through pexhost checks the whole interface.
//   probe all INI   every service; reads keys until 'q'; then fills the
//                   keyboard buffer with B, 14 z and one more that is lost
//                   (the z through INT 16h itself in the 16-bit form)
//   probe nested    run by "all": ends itself from deep inside with end_plugin
//   probe wait      polls host_read_key for ever (ended by carrier loss)
//   probe deep N    runs itself nested (level N+1) until the host refuses;
//                   each level keeps its level and argv in module state
//   probe choose    a lightbar in small: reads one caller key and hands it
//                   back through the keyboard buffer ('0' as character 0)
//   probe keys      prints every key it reads until 'q'
//   probe outer     installs its key handler, runs "probe keys" nested
//                   (which installs none: the outer run's handler serves it),
//                   then prints every key it reads itself until 'q'
//   (the handler's F2 calls end_plugin from inside the callback)
// It is built in both forms (PROBE.PEX: g++ -m16), so it uses no C library.

#include "pex_runtime.h"

#define SVC(type, slot) PEX_SERVICE(type, slot)
#define PRINTF SVC(PexPrintfFn, PEX_SLOT_PRINTF)

static int same(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

static int16_t probe_key_handler(int16_t code) {
    PRINTF("fkey=%04x\r\n", (unsigned)(uint16_t)code);
    if (code == 0x3C00) SVC(PexEndPluginFn, PEX_SLOT_END_PLUGIN)(); /* F2 ends the running PEX */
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

/* The same through the interrupt itself where there is one: the 16-bit
   build (g++ -m16, freestanding) executes INT 16h. AL = 1 when full. */
static int stuff_by_interrupt(uint8_t character) {
#if defined(__i386__) && __STDC_HOSTED__ == 0
    uint16_t ax = PEX_BIOS_STORE_KEYSTROKE << 8;
    uint8_t carry;
    asm volatile("int $0x16; setc %1" : "+a"(ax), "=q"(carry) : "c"((uint16_t)character) : "cc", "memory");
    return carry ? -1 : (ax & 0xFF);
#else
    return stuff(character);
#endif
}

static void probe_all(const char* ini) {
    char buffer[80];
    PRINTF("flags=%u speed=%u\r\n", (unsigned)pex_host_data->user_flags, (unsigned)pex_host_data->connection_speed);
    SVC(PexInstallHandlerFn, PEX_SLOT_INSTALL_HANDLER)(PEX_HANDLER_FUNCTION_KEY, probe_key_handler);
    SVC(PexPutcFn, PEX_SLOT_PUTC)('P');
    SVC(PexPutcFn, PEX_SLOT_PUTC)((signed char)0x82); /* CP437 e acute */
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
    for (unsigned k = 0; k < sizeof buffer; ++k) buffer[k] = '#';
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
    for (int i = 0; i < 14; ++i) refused += stuff_by_interrupt('z');
    PRINTF("stuffed refused=%d last=%d\r\n", refused, stuff_by_interrupt('z'));
}

/* Module state, as a PEX keeps it: each run must have its own. */
static int deep_level = 0;
static const char* deep_word = "";

static int probe_main(int argc, char** argv) {
    if (argc < 2) return 0;
    if (same(argv[1], "all")) {
        PRINTF("argc=%d argv1=%s\r\n", argc, argv[1]);
        probe_all(argc > 2 ? argv[2] : "");
    } else if (same(argv[1], "nested")) {
        PRINTF("nested argc=%d %s %s\r\n", argc, argv[2], argv[3]);
        end_from_depth(5);
    } else if (same(argv[1], "deep") && argc > 2) {
        char inner[32];
        deep_word = argv[2];
        deep_level = SVC(PexAtoiFn, PEX_SLOT_ATOI)(argv[2]);
        PRINTF("depth=%d\r\n", deep_level);
        SVC(PexSprintfFn, PEX_SLOT_SPRINTF)(inner, "probe deep %d", deep_level + 1);
        SVC(PexMenuFunctionFn, PEX_SLOT_MENU_FUNCTION)(PEX_MENU_RUN_PEX, inner);
        PRINTF("unwound=%d word=%s\r\n", deep_level, deep_word);
    } else if (same(argv[1], "choose")) {
        PRINTF("choose\r\n");
        const signed char c = next_key();
        stuff(c == '0' ? 0 : (uint8_t)c);
    } else if (same(argv[1], "keys")) {
        for (;;) {
            const signed char c = next_key();
            PRINTF("key=%d\r\n", c);
            if (c == 'q') break;
        }
    } else if (same(argv[1], "outer")) {
        SVC(PexInstallHandlerFn, PEX_SLOT_INSTALL_HANDLER)(PEX_HANDLER_FUNCTION_KEY, probe_key_handler);
        SVC(PexMenuFunctionFn, PEX_SLOT_MENU_FUNCTION)(PEX_MENU_RUN_PEX, "probe keys");
        PRINTF("outer back\r\n");
        for (;;) {
            const signed char c = next_key();
            PRINTF("outer key=%d\r\n", c);
            if (c == 'q') break;
        }
    } else if (same(argv[1], "wait")) {
        PRINTF("probe waiting\r\n");
        for (;;) SVC(PexReadKeyFn, PEX_SLOT_READ_KEY)();
    }
    return 7; /* ignored by the host */
}

PEX_DEFINE_HEADER(probe_main)
