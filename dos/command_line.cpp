// The C++ entry of the real-mode program: the PSP's command tail (copied by
// start.asm) split into argc/argv at blanks, then the program's dos_main.
#include "pc_io.h"

namespace {

constexpr uint8_t TAIL_END = '\r';
constexpr unsigned TAIL_TEXT_BYTES = 126;  // what DOS keeps of a command line, before its CR
// Room for every word the tail can hold (one letter and a blank each), so
// none is dropped and a last "/#" is always argv[argc - 1].
constexpr int MAX_ARGUMENTS = 1 + (TAIL_TEXT_BYTES + 1) / 2;
char program_name[] = "";  // the program's path is not looked up
char* arguments[MAX_ARGUMENTS + 1];

bool blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// Length byte, up to TAIL_TEXT_BYTES characters and the CR.
extern "C" char dos_command_tail[128];
char dos_command_tail[128];

extern "C" int dos_start() {
    int argc = 0;
    arguments[argc++] = program_name;
    const unsigned length = static_cast<unsigned char>(dos_command_tail[0]);
    char* text = dos_command_tail + 1;
    text[length < TAIL_TEXT_BYTES ? length : TAIL_TEXT_BYTES] = TAIL_END;
    char* c = text;
    while (*c != TAIL_END) {
        while (blank(*c)) ++c;
        if (*c == TAIL_END) break;
        if (argc < MAX_ARGUMENTS) arguments[argc++] = c;
        while (*c != TAIL_END && !blank(*c)) ++c;
        if (*c == TAIL_END) {
            *c = 0;
            break;
        }
        *c++ = 0;
    }
    arguments[argc] = nullptr;
    return dos_main(argc, arguments);
}
