// An in-process host for the plug-in's tests: a service table whose every
// call is recorded as one text line, scripted caller keys and INI values,
// and end_plugin as a longjmp back to the test.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pex.h"

namespace fake {

// One scripted event of host_read_key.
struct KeyEvent {
    enum Kind { Char, Empty, Hook } kind;
    int value;  // the character, the number of empty reads, or the hook's key code
};
KeyEvent ch(int c);                                // one character on the line
KeyEvent empty(int reads = 1);                     // reads that find the line empty
KeyEvent hook(int16_t code);                       // the host offers a key to the installed handler
std::vector<KeyEvent> text(const std::string& s);  // characters, one event each

struct Host {
    std::map<std::string, std::string> ini;
    std::vector<KeyEvent> keys;
    std::vector<int16_t> rands;  // served in turn, then 0
    uint32_t user_flags = PEX_USER_FLAG_ANSI;
    uint32_t connection_speed = 0;
    // Empty reads after the script before the fake ends the plug-in.
    long idle_reads_before_end = 3000;
    bool log_reads = false;  // a line per host_read_key
    bool quiet = false;      // no log and no output kept (fuzzing, benchmarks)

    // Recorded.
    std::vector<std::string> log;      // one line per service call
    std::string output;                // every byte sent to the caller
    std::vector<std::string> stuffed;  // keystrokes stored through the BIOS
    long read_calls = 0;
    long output_bytes = 0;  // counted also when quiet
    PexKeyHandler handler = nullptr;
    bool ended_by_end_plugin = false;

    // Position in the key script.
    size_t key_index = 0;
    int empty_left = 0;
    long idle_reads = 0;
    size_t rand_index = 0;
    std::jmp_buf* end_target = nullptr;
};

// Makes `host` the host of the plug-in (service table, data, BIOS) and
// resets the plug-in to a fresh load.
void install(Host& host);

// Calls menu_main with the path (or the given argv) and returns when it
// returns or ends through end_plugin.
void run_menu(Host& host, const char* path = "menu.ini");
void run_menu_argv(Host& host, int16_t argc, char** argv);

// The fake's tables as install() set them: what serves a PEX file run
// through pexhost's bridge (the 16-bit form) in place of the linked code.
const PexService* service_table();
const PexHostData* host_data();
PexBiosInterrupt bios_interrupt();

// Runs fn under the end_plugin trap.
void run_guarded(Host& host, void (*fn)());

// Lines of the log that start with one of the prefixes.
std::vector<std::string> calls(const Host& host, std::vector<std::string> prefixes);

// The bytes with ESC written as \e (for readable expectations).
std::string visible(const std::string& bytes);

}  // namespace fake
