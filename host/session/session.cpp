// One call: the host menus, the caller's input, the keyboard buffer and
// the PEX runs. How a menu is entered: its autoexec entries run in file
// order until one of them changes the menu, ends the call or leaves a key
// in the keyboard buffer; then the host reads a key, keyboard buffer
// first, and runs every entry with that key in file order. After an entry
// has run (or a key from the keyboard buffer matched nothing) the menu is
// entered anew, so a lightbar PEX on autoexec comes back.
//
// This file is that menu engine and the call's own state; the rest of the
// call has a file per concern: session_input.cpp (the caller's keys),
// session_output.cpp (screen and transcript), session_pex.cpp (PEX runs),
// session_external.cpp (doors) and session_screen.cpp (screens).
#include "session/session_core.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <vector>

#include "home/file_lookup.h"
#include "home/home_layout.h"
#include "home/trim.h"
#include "sysop_log.h"

namespace pexhost {
namespace {

Session* g_current = nullptr;

constexpr char kDefaultPausePrompt[] = "Press any key to continue...";

// Spreads neighbouring process ids over the seed (Knuth's multiplicative hash).
constexpr uint32_t kPidSpread = 2654435761u;

// Around a menu entry's data.
constexpr std::string_view kDataBlanks = " \t\r\n";

}  // namespace

Session* Session::current() { return g_current; }

Session::Session(const SessionOptions& options, CallerLine& line, HostClock& clock)
    : options_(options), line_(line), clock_(clock) {
    g_current = this;
    host_data_.user_flags = options.ansi ? PEX_USER_FLAG_ANSI : 0;
    host_data_.connection_speed = options.connection_speed;
    random_state_ =
        options.seeded ? options.seed : static_cast<uint32_t>(now_ms()) ^ static_cast<uint32_t>(getpid()) * kPidSpread;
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
    write_log_line(options_.message_fd, text, isatty(options_.message_fd) ? "\r\n" : "\n");
}

// ---- menu functions ----

void Session::menu_function(int type, const char* data_text) {
    const std::string data(trim(data_text ? data_text : "", kDataBlanks));
    switch (type) {
    case kMenuGotoMenu:
        next_menu_ = data;
        menu_changed_ = true;
        break;
    case kMenuLogOff: logoff_ = true; break;
    case kMenuExternal: run_external(data); break;
    case kMenuPause: pause(data); break;
    case kMenuShowScreen: show_screen(data); break;
    case kMenuRunPex: run_pex(data); break;
    default: {
        std::string where;
        if (running_entry_) where = " (menu " + current_menu_ + ", line " + std::to_string(running_entry_->line) + ")";
        message("unknown menu function " + std::to_string(type) + where);
    }
    }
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
        message("menu '" + name + "' not found in " + options_.home + "/" + kMenuFolder + menu_name_hint(name));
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

// A call the board cannot take at all (its home gone or unreadable since
// the start): the sysop's log has why, the caller one line, and the line goes.
int Session::refuse_call() {
    send_text(kCannotTakeCall);
    flush_output();
    return 1;
}

int Session::run() {
    if (!is_folder(options_.home)) {
        message("HOME '" + options_.home + "' is not a folder");
        return refuse_call();
    }
    if (!open_transcript()) return refuse_call();
    HostMenu menu;
    if (!options_.start_menu_text.empty()) {
        std::vector<MenuLineError> errors;
        menu = parse_menu(options_.start_menu, options_.start_menu_text, errors);
        current_menu_ = options_.start_menu;
    } else if (!load_menu(options_.start_menu, menu)) {
        return refuse_call();
    }
    int entered_without_key = 0;
    bool enter = true;
    while (!ended()) {
        if (menu_changed_) {
            menu_changed_ = false;
            HostMenu next;
            if (load_menu(next_menu_, next))
                menu = std::move(next);
            else
                current_menu_ = menu.name;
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
    // Asked of the account that serves: a folder it cannot read is no home to it.
    const auto unreadable = [](const std::string& what, const std::string& path) {
        return access(path.c_str(), R_OK | X_OK) == 0
                   ? std::string()
                   : what + " '" + path + "' cannot be read: " + std::strerror(errno);
    };
    if (std::string why = unreadable("HOME", options.home); !why.empty()) return why;
    const std::string menus = find_folder(options.home, kMenuFolder);
    if (!menus.empty()) {
        if (std::string why = unreadable("menu folder", menus); !why.empty()) return why;
    }
    const std::string start = find_file(menus, options.start_menu + kMenuExtension);
    if (start.empty()) {
        return "HOME '" + options.home + "' has no start menu " + kMenuFolder + "/" + options.start_menu +
               kMenuExtension + menu_name_hint(options.start_menu);
    }
    if (access(start.c_str(), R_OK) != 0) return "start menu '" + start + "' cannot be read: " + std::strerror(errno);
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
