// One call: the host menus, the caller's input, the keyboard buffer and
// the PEX runs. How a menu is entered: its autoexec entries run in file
// order until one of them changes the menu, ends the call or leaves a key
// in the keyboard buffer; then the host reads a key, keyboard buffer
// first, and runs every entry with that key in file order. After an entry
// has run (or a key from the keyboard buffer matched nothing) the menu is
// entered anew, so a lightbar PEX on autoexec comes back.
#include "session_core.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "cp437.h"
#include "external_program.h"
#include "file_lookup.h"
#include "home_layout.h"
#include "ini_reader.h"
#include "pex_loader.h"
#include "sauce.h"

namespace pexhost {
namespace {

Session* g_current = nullptr;

constexpr char kDefaultPausePrompt[] = "Press any key to continue...";
constexpr char kCrLf[] = "\r\n";
constexpr int kExternalLimitMs = 30000;
constexpr char kDoorPath[] = "/usr/local/bin:/usr/bin:/bin";

// host_rand: the classic portable C library generator (ISO C rationale),
// so a --seed gives the same numbers on every machine.
constexpr uint32_t kRandMultiplier = 1103515245u;
constexpr uint32_t kRandIncrement = 12345u;
// Spreads neighbouring process ids over the seed (Knuth's multiplicative hash).
constexpr uint32_t kPidSpread = 2654435761u;

std::string_view trim(std::string_view s) {
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Kept out of line and free of objects with destructors: end_plugin
// longjmp()s back here from inside the PEX.
__attribute__((noinline)) void call_entry(int (*entry)(int, char**), int argc, char** argv, PexRun& run) {
    if (setjmp(run.jump) == 0) entry(argc, argv);
}

}  // namespace

Session* Session::current() { return g_current; }

Session::Session(const SessionOptions& options, CallerLine& line, HostClock& clock)
    : options_(options), line_(line), clock_(clock) {
    g_current = this;
    host_data_.user_flags = options.ansi ? PEX_USER_FLAG_ANSI : 0;
    host_data_.connection_speed = options.connection_speed;
    random_state_ = options.seeded ? options.seed
                                   : static_cast<uint32_t>(now_ms()) ^ static_cast<uint32_t>(getpid()) * kPidSpread;
    last_input_ms_ = now_ms();
}

Session::~Session() {
    if (transcript_) std::fclose(transcript_);
    if (g_current == this) g_current = nullptr;
}

int64_t Session::now_ms() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(clock_.now().time_since_epoch()).count();
}

void Session::message(const std::string& text) const {
    if (!messages_given_.insert(text).second) return;
    // The terminal may be in raw mode, where a bare LF does not return.
    const std::string line = "pexhost: " + text + (isatty(STDERR_FILENO) ? "\r\n" : "\n");
    ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
}

// ---- output ----

void Session::send(const void* bytes, size_t count) {
    if (count == 0 || line_lost_) return;
    const auto* data = static_cast<const uint8_t*>(bytes);
    send_to_transcript(data, count);
    if (options_.utf8_output) {
        std::string converted;
        cp437_to_utf8({data, count}, converted);
        line_.write({reinterpret_cast<const uint8_t*>(converted.data()), converted.size()});
    } else {
        line_.write({data, count});
    }
}

void Session::send_to_transcript(const void* bytes, size_t count) {
    if (transcript_ && std::fwrite(bytes, 1, count, transcript_) != count) transcript_failed();
}

void Session::send_text(const char* text) {
    if (text) send(text, std::strlen(text));
}

void Session::flush_output() {
    line_.flush();
    if (transcript_ && std::fflush(transcript_) != 0) transcript_failed();
}

// A full disk does not end the call: it is said once, and the call goes on
// without a transcript.
void Session::transcript_failed() {
    message("cannot write transcript " + options_.transcript_path + ": " + std::strerror(errno) +
            " (the call goes on without it)");
    std::fclose(transcript_);
    transcript_ = nullptr;
}

bool Session::open_transcript() {
    if (options_.transcript_path.empty()) return true;
    const bool appending = !options_.transcript_header.empty();
    transcript_ = std::fopen(options_.transcript_path.c_str(), appending ? "abe" : "wbe");
    if (!transcript_) {
        message("cannot write transcript " + options_.transcript_path + ": " + std::strerror(errno));
        return false;
    }
    if (appending) {
        const std::string header = options_.transcript_header + kCrLf;
        send_to_transcript(header.data(), header.size());
    }
    return true;
}

// ---- input ----

void Session::queue_input(uint8_t byte) {
    if (input_count_ == kInputCapacity) return;   // not reached: reads ask for the room left
    // A line-mode telnet client sends Enter as a bare LF; after a CR it is
    // the second half of a CR LF and stays as it came.
    const bool lone_lf = byte == '\n' && last_queued_ != '\r';
    last_queued_ = byte;
    if (lone_lf) byte = '\r';
    input_[(input_head_ + input_count_) % kInputCapacity] = byte;
    ++input_count_;
}

// The next key of the caller's queued bytes, decoded only now, so keys
// typed ahead reach whoever reads them in the form that reader wants: the
// local console's keys always decoded, a remote caller's only at the
// host's own prompts (a PEX decodes them itself).
bool Session::next_caller_key(ConsoleKey& key, bool decode) {
    while (decoded_count_ == 0) {
        if (!decode) {
            // A sequence begun at a host prompt goes on as the bytes it was.
            decoded_count_ = decoder_.expire(now_ms(), decoded_, true);
            decoded_head_ = 0;
            if (decoded_count_ > 0) break;
            if (input_count_ == 0) return false;
            key = ConsoleKey{false, take_input()};
            return true;
        }
        if (input_count_ > 0) {
            decoded_count_ = decoder_.feed(take_input(), now_ms(), decoded_);
        } else {
            decoded_count_ = decoder_.expire(now_ms(), decoded_, input_ended_);
            if (decoded_count_ == 0) return false;
        }
        decoded_head_ = 0;
    }
    key = decoded_[decoded_head_++];
    --decoded_count_;
    return true;
}

uint8_t Session::take_input() {
    const uint8_t byte = input_[input_head_];
    input_head_ = (input_head_ + 1) % kInputCapacity;
    --input_count_;
    return byte;
}

void Session::offer_special_key(uint16_t code) {
    // What the PEX's handler does not take is dropped, as are such keys
    // at the host's own menu prompt.
    if (depth_ > 0 && runs_[depth_ - 1].handler) runs_[depth_ - 1].handler(static_cast<int16_t>(code));
}

// Flushes what the caller is to see, then waits at most timeout_ms for
// the caller's bytes and queues them. Once the input has ended the bytes
// already queued are still the caller's keys; the call counts as lost
// when they are used up.
void Session::pump_input(int timeout_ms) {
    flush_output();
    if (!input_ended_) {
        uint8_t bytes[512];
        const int room = std::min<int>(sizeof bytes, kInputCapacity - input_count_);
        int n = 0;
        if (room > 0) n = line_.read({bytes, static_cast<size_t>(room)}, timeout_ms);
        else clock_.wait_until(clock_.now() + std::chrono::milliseconds(timeout_ms));   // the rest waits on the line
        const int64_t now = now_ms();
        if (n < 0 || !line_.connected()) input_ended_ = true;
        for (int i = 0; i < n; ++i) queue_input(bytes[i]);
        if (n > 0) last_input_ms_ = now;
        if (options_.idle_timeout_s > 0 && !input_ended_ &&
            now - last_input_ms_ > options_.idle_timeout_s * 1000LL) {
            message("caller idle for " + std::to_string(options_.idle_timeout_s) + " s: hung up");
            input_ended_ = true;
        }
    }
    if (input_ended_ && input_count_ == 0 && decoded_count_ == 0) line_lost_ = true;
}

signed char Session::read_key() {
    uint16_t keystroke;
    while (keyboard_.take(keystroke)) {
        if (keystroke_character(keystroke)) return static_cast<signed char>(keystroke_character(keystroke));
        offer_special_key(keystroke_scan_part(keystroke));
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        ConsoleKey key;
        while (next_caller_key(key, options_.local_console)) {
            caller_key_read_ = true;
            if (!key.special) return static_cast<signed char>(key.code);
            offer_special_key(key.code);
        }
        if (attempt == 0) pump_input(options_.poll_ms);
    }
    return 0;
}

// A key for the host's own menu: the keyboard buffer first (any keystroke,
// character 0 too: it is a PEX's hand-off), then the line, where keys
// without a character have no use and are dropped.
bool Session::wait_key(uint8_t& key, bool& from_buffer) {
    for (;;) {
        uint16_t keystroke;
        if (keyboard_.take(keystroke)) {
            key = keystroke_character(keystroke);
            from_buffer = true;
            return true;
        }
        ConsoleKey caller_key;
        while (next_caller_key(caller_key, true)) {
            caller_key_read_ = true;
            if (caller_key.special) continue;
            key = static_cast<uint8_t>(caller_key.code);
            from_buffer = false;
            return true;
        }
        if (ended()) return false;
        pump_input(kHostWaitMs);
    }
}

void Session::delay(int32_t ms) {
    flush_output();
    if (options_.instant_delays) return;
    const int64_t deadline = now_ms() + std::max<int32_t>(ms, 0);
    for (int64_t left = deadline - now_ms(); left > 0 && !line_lost_; left = deadline - now_ms()) {
        if (input_ended_) {   // nothing more can come in: just let the time pass
            clock_.wait_until(clock_.now() + std::chrono::milliseconds(left));
            break;
        }
        pump_input(static_cast<int>(std::min<int64_t>(left, kHostWaitMs)));
    }
}

// ---- services of the PEX runs ----

void Session::install_handler(int kind, PexKeyHandler handler) {
    if (kind == PEX_HANDLER_FUNCTION_KEY && depth_ > 0) runs_[depth_ - 1].handler = handler;
}

int16_t Session::next_random() {
    random_state_ = random_state_ * kRandMultiplier + kRandIncrement;
    return static_cast<int16_t>((random_state_ >> 16) & 0x7FFF);
}

void Session::get_ini(const char* path, const char* key, char* buffer, int size) {
    const std::string file = path ? resolve_path(options_.home, path) : "";
    if (ini_get(path ? file.c_str() : nullptr, key, buffer, size)) return;
    // A lightbar whose definition is missing would leave the caller a blank screen.
    if (!path) message("host_get_ini without a file name: keys read as empty");
    else message("INI file " + file + (is_regular_file(file) ? " cannot be read" : " not found") +
                 ": its keys read as empty");
}

void Session::bios_interrupt(uint8_t number, PexBiosRegs* regs) {
    if (!regs) return;
    constexpr uint16_t kCarry = 0x0001;   // FLAGS bit 0
    const auto high = [](uint16_t r) { return static_cast<uint8_t>(r >> 8); };
    const auto low = [](uint16_t r) { return static_cast<uint8_t>(r); };
    if (number == PEX_BIOS_KEYBOARD && high(regs->ax) == PEX_BIOS_STORE_KEYSTROKE) {
        // AH=05h: CH scan code, CL character; AL 0 = stored, 1 = buffer full.
        const bool stored = keyboard_.store(high(regs->cx), low(regs->cx));
        regs->ax = static_cast<uint16_t>(high(regs->ax) << 8 | (stored ? 0 : 1));
        regs->flags &= static_cast<uint16_t>(~kCarry);
        return;
    }
    regs->flags |= kCarry;   // a BIOS function this stand-in does not offer
}

void Session::end_plugin() {
    if (depth_ > 0) std::longjmp(runs_[depth_ - 1].jump, 1);
    message("end_plugin called outside a PEX run: ignored");
}

void Session::end_plugin_if_line_lost() {
    if (line_lost_ && depth_ > 0) std::longjmp(runs_[depth_ - 1].jump, 1);
}

// ---- menu functions ----

void Session::menu_function(int type, const char* data_text) {
    const std::string data(trim(data_text ? data_text : ""));
    switch (type) {
    case kMenuGotoMenu:
        next_menu_ = data;
        menu_changed_ = true;
        break;
    case kMenuLogOff:
        logoff_ = true;
        break;
    case kMenuExternal: run_external(data); break;
    case kMenuPause: pause(data); break;
    case kMenuShowScreen: show_screen(data); break;
    case kMenuRunPex: run_pex(data); break;
    default: {
        std::string where;
        if (running_entry_)
            where = " (menu " + current_menu_ + ", line " + std::to_string(running_entry_->line) + ")";
        message("unknown menu function " + std::to_string(type) + where);
    }
    }
}

void Session::show_screen(const std::string& name) {
    if (name.empty()) return;
    // A caller without ANSI gets the plain-text form first.
    const std::string path = find_screen(options_.home, name, options_.ansi);
    std::string bytes;
    if (path.empty()) {
        message("screen '" + name + "' not found in " + options_.home + "/" + kTextFolder + " (.ans, .asc)");
        return;
    }
    if (!read_file(path, bytes, kMaxScreenBytes)) {
        message("cannot read screen " + path);
        return;
    }
    send(bytes.data(), screen_length({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}));
}

void Session::run_pex(const std::string& data) {
    std::vector<std::string> words = split_words(data);
    if (words.empty()) {
        message("menu function 60 without a PEX name");
        return;
    }
    const std::string path = find_pex(options_.home, options_.pex_dirs, words[0]);
    if (path.empty()) {
        std::string where = options_.home + "/" + kPexFolder;
        for (const std::string& folder : options_.pex_dirs) where += ", " + folder;
        message("PEX '" + words[0] + "' not found in " + where);
        return;
    }
    if (depth_ == kMaxPexDepth) {
        message("PEX '" + words[0] + "' not run: PEX runs nested " + std::to_string(kMaxPexDepth) + " deep");
        return;
    }
    PexRun& run = runs_[depth_];
    run.words = std::move(words);
    run.argv.clear();
    for (std::string& word : run.words) run.argv.push_back(word.data());
    run.argv.push_back(nullptr);
    run.handler = depth_ > 0 ? runs_[depth_ - 1].handler : nullptr;
    ++depth_;
    run_elf_pex(run, path);   // the one kind of PEX file so far
    --depth_;
    run.argv.clear();
    run.words.clear();
}

// An ELF PEX: an image of its own for this run, its tables filled, its entry called.
void Session::run_elf_pex(PexRun& run, const std::string& path) {
    std::string error;
    if (!run.elf_image.load(path, error)) {
        message("cannot run PEX " + path + ": " + error);
        return;
    }
    const PexHeader& header = *run.elf_image.header();
    *header.service_table = host_service_table();
    *header.host_data = &host_data_;
    *header.bios_interrupt = host_bios_interrupt;
    call_entry(header.entry, static_cast<int>(run.words.size()), run.argv.data(), run);
    run.elf_image.unload();
}

void Session::run_external(const std::string& command) {
    if (command.empty()) {
        message("menu function 3 without a command");
        return;
    }
    flush_output();
    ExternalRun run;
    run.command = command;
    run.folder = options_.home;
    run.limit_ms = kExternalLimitMs;
    run.output = [this](const char* bytes, size_t count) {
        send(bytes, count);
        flush_output();
    };
    run.caller_present = [this] { return line_.connected(); };
    run.environment = door_environment();
    std::string error;
    if (!run_external_program(run, error)) message("cannot run '" + command + "': " + error);
}

// A door gets only what it can use: where to find programs, its folder, the
// caller's terminal, and the call's node, caller and speed.
std::vector<std::string> Session::door_environment() const {
    char* absolute = realpath(options_.home.c_str(), nullptr);
    const std::string home = absolute ? absolute : options_.home;
    std::free(absolute);
    return {
        std::string("PATH=") + kDoorPath,
        "HOME=" + home,
        std::string("TERM=") + (options_.ansi ? "ansi" : "dumb"),
        "PEXHOST_NODE=" + std::to_string(options_.node),
        "PEXHOST_CALLER=" + (options_.caller_address.empty() ? std::string("local") : options_.caller_address),
        "PEXHOST_SPEED=" + std::to_string(options_.connection_speed),
    };
}

void Session::pause(const std::string& prompt) {
    send_text(kCrLf);
    send_text(prompt.empty() ? kDefaultPausePrompt : prompt.c_str());
    uint8_t key;
    bool from_buffer;
    wait_key(key, from_buffer);
    send_text(kCrLf);
}

// ---- host menus ----

bool Session::load_menu(const std::string& name, HostMenu& menu) {
    const std::string path = find_menu(options_.home, name);
    if (path.empty()) {
        message("menu '" + name + "' not found in " + options_.home + "/" + kMenuFolder);
        return false;
    }
    std::string text;
    if (!read_file(path, text, kMaxMenuBytes)) {
        message("cannot read menu " + path);
        return false;
    }
    std::vector<MenuLineError> errors;
    menu = parse_menu(name, text, errors);
    if (!errors.empty()) {
        std::string more;
        if (errors.size() > 1) more = " (and " + std::to_string(errors.size() - 1) + " more lines skipped)";
        message(path + " line " + std::to_string(errors.front().line) + ": " + errors.front().what + more);
    }
    current_menu_ = name;
    return true;
}

void Session::run_entry(const MenuEntry& entry) {
    running_entry_ = &entry;
    menu_function(entry.function, entry.data.c_str());
    running_entry_ = nullptr;
}

int Session::run() {
    if (!is_folder(options_.home)) {
        message("HOME '" + options_.home + "' is not a folder");
        return 1;
    }
    if (!open_transcript()) return 1;
    HostMenu menu;
    if (!options_.start_menu_text.empty()) {
        std::vector<MenuLineError> errors;
        menu = parse_menu(options_.start_menu, options_.start_menu_text, errors);
        current_menu_ = options_.start_menu;
    } else if (!load_menu(options_.start_menu, menu)) {
        return 1;
    }
    int entered_without_key = 0;
    bool enter = true;
    while (!ended()) {
        if (menu_changed_) {
            menu_changed_ = false;
            HostMenu next;
            if (load_menu(next_menu_, next)) menu = std::move(next);
            else current_menu_ = menu.name;
            enter = true;
        }
        if (enter) {
            enter = false;
            // A key the caller typed since the last entry (at the host's
            // prompt, or read by a PEX that then handed back its choice)
            // shows a caller at work, not menus jumping on their own.
            if (caller_key_read_) entered_without_key = 0;
            caller_key_read_ = false;
            if (++entered_without_key > kMaxMenuEntriesWithoutKey) {
                message("menus ran " + std::to_string(kMaxMenuEntriesWithoutKey) +
                        " times without a key from the caller: call ended");
                break;
            }
            for (const MenuEntry& entry : menu.entries) {
                if (!entry.autoexec) continue;
                run_entry(entry);
                if (ended() || menu_changed_ || !keyboard_.empty()) break;
            }
            if (menu_changed_) continue;
        }
        if (ended()) break;
        uint8_t key = 0;
        bool from_buffer = false;
        if (!wait_key(key, from_buffer)) break;
        bool matched = false;
        for (const MenuEntry& entry : menu.entries) {
            if (!entry_matches(entry, key)) continue;
            matched = true;
            run_entry(entry);
            if (ended() || menu_changed_) break;
        }
        if (matched || from_buffer) enter = true;
    }
    flush_output();
    return 0;
}

std::string unusable_home(const SessionOptions& options) {
    if (!is_folder(options.home)) return "HOME '" + options.home + "' is not a folder";
    const std::string menus = find_folder(options.home, kMenuFolder);
    if (find_file(menus, options.start_menu + kMenuExtension).empty()) {
        return "HOME '" + options.home + "' has no start menu " + kMenuFolder + "/" + options.start_menu +
               kMenuExtension;
    }
    for (const std::string& folder : options.pex_dirs) {
        if (!is_folder(folder)) return "--pex-dir '" + folder + "' is not a folder";
    }
    if (!options.transcript_path.empty()) {
        const std::string& path = options.transcript_path;
        const size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        if (is_folder(path)) return "--transcript '" + path + "' is a folder";
        if (!is_folder(folder)) return "--transcript '" + path + "': no folder " + folder;
        if (access(folder.c_str(), W_OK | X_OK) != 0) return "--transcript '" + path + "': cannot write in " + folder;
    }
    return "";
}

int run_session(const SessionOptions& options, CallerLine& line, HostClock& clock) {
    Session session(options, line, clock);
    return session.run();
}

}  // namespace pexhost
