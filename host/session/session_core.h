// The state of one call and the work behind each host service. There is
// one call per process (the listener forks per caller), so the C
// service functions of host_services.cpp reach the call through current().
// The work is in a file per concern (session.cpp names them).
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "console/console_keys.h"
#include "home/host_menu.h"
#include "pex.h"
#include "pex/dos_pex.h"
#include "pex/elf_pex.h"
#include "session/cursor_key_forms.h"
#include "session/keyboard_buffer.h"
#include "session/session.h"

namespace pexhost {

// The host service table and the BIOS stand-in handed to every PEX.
const PexService* host_service_table();
void host_bios_interrupt(uint8_t number, PexBiosRegs* regs);

// One level of PEX runs; end_plugin jumps back to the innermost one. A run
// owns what its PEX may keep pointers into until it ends: its own image of
// the PEX (code and state, loaded for this run alone) and its argument
// strings. Each form of PEX file has its own image member and run_..._pex.
struct PexRun {
    std::jmp_buf jump;
    PexKeyHandler handler = nullptr;  // kind-6 handler in force during this run
    ElfPex elf_image;
    DosPex dos_image;                // a PEX of the 16-bit form, in a CPU of its own
    DosPexHost dos_host;             // what serves it (kept here: end_plugin longjmps past the run)
    std::vector<std::string> words;  // argv[0] the PEX's name, then its arguments
    std::vector<char*> argv;         // into words, ending with a null entry
};

class Session {
public:
    Session(const SessionOptions& options, CallerLine& line, HostClock& clock);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    static Session* current();
    int run();

    // Services.
    void send(const void* bytes, size_t count);
    void send_text(const char* text);
    signed char read_key();
    void delay(int32_t ms);
    void menu_function(int type, const char* data);
    void install_handler(int kind, PexKeyHandler handler);
    int16_t next_random();
    void get_ini(const char* path, const char* key, char* buffer, int size);
    void bios_interrupt(uint8_t number, PexBiosRegs* regs);
    bool ansi() const { return options_.ansi; }
    // Leaves the innermost PEX run at once (end_plugin). Outside a run (a
    // PEX's destructor at unload) there is nothing to end: it returns.
    void end_plugin();
    // Leaves the innermost PEX run when the caller has gone; else returns.
    void end_plugin_if_line_lost();

private:
    static constexpr int kMaxPexDepth = 8;                 // nested PEX runs
    static constexpr int kInputCapacity = 4096;            // caller's type-ahead; more waits on the line
    static constexpr int kHostWaitMs = 100;                // one wait of the host's own menu prompt
    static constexpr int kMaxMenuEntriesWithoutKey = 100;  // menus that jump on their own
    static constexpr char kCrLf[] = "\r\n";                // a new line on the caller's screen
    static constexpr char kCannotTakeCall[] = "\r\nThis board cannot take calls just now. Please call again later.\r\n";

    bool ended() const { return logoff_ || line_lost_; }
    int refuse_call();
    int64_t now_ms() const;
    void flush_output();
    bool open_transcript();
    void send_to_transcript(const void* bytes, size_t count);
    void transcript_failed();
    std::vector<std::string> door_environment() const;
    void pump_input(int timeout_ms);
    void queue_input(uint8_t byte);
    uint8_t take_input();
    bool next_caller_key(ConsoleKey& key, bool decode);
    // Whether the PEX's kind-6 handler took the key.
    bool offer_special_key(uint16_t code);
    bool wait_key(uint8_t& key, bool& from_buffer);
    bool load_menu(const std::string& name, HostMenu& menu);
    void run_entry(const MenuEntry& entry);
    void show_screen(const std::string& name);
    void run_pex(const std::string& data);
    void run_elf_pex(PexRun& run, const std::string& path);
    void run_dos_pex(PexRun& run, const std::string& path);
    void run_external(const std::string& command);
    void pause(const std::string& prompt);
    void message(const std::string& text) const;

    const SessionOptions& options_;
    CallerLine& line_;
    HostClock& clock_;
    FILE* transcript_ = nullptr;
    KeyboardBuffer keyboard_;
    CursorKeyForms key_forms_;  // the caller's bytes pass it before they are queued
    ConsoleKeyDecoder decoder_;
    uint8_t input_[kInputCapacity] = {};
    int input_head_ = 0, input_count_ = 0;
    uint8_t last_queued_ = 0;                                 // the byte queued before, as it came from the line
    ConsoleKey decoded_[ConsoleKeyDecoder::kMaxKeysPerCall];  // keys decoded, not yet taken
    int decoded_head_ = 0, decoded_count_ = 0;
    PexHostData host_data_{};
    uint32_t random_state_ = 0;
    PexRun runs_[kMaxPexDepth];
    int depth_ = 0;
    bool input_ended_ = false;  // the line gave its last byte
    bool line_lost_ = false;    // ... and those bytes are used up: the call is over
    bool logoff_ = false;
    bool menu_changed_ = false;
    bool caller_key_read_ = false;  // since the menu was last entered
    std::string next_menu_;
    const MenuEntry* running_entry_ = nullptr;  // for messages
    std::string current_menu_;
    int64_t last_input_ms_ = 0;
    // Messages given in this call: a missing cycle PEX, run at every turn
    // of an attract cycle, is reported once, not every second.
    mutable std::set<std::string> messages_given_;
};

}  // namespace pexhost
