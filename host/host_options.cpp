/*
 * Turns the command line into a HostOptions by way of one table: each row holds an option's name,
 * its help, the kind of run it belongs to and the function that stores its value.
 * parse_host_options walks the words first, applying rows as they come, and only then judges how
 * the options fit together, since an early option may depend on a later one. host_usage prints the
 * same table, so parsing and help cannot drift apart. The check keeps its own short list of
 * options, kCheckOptions, which both the parser and the usage text read.
 */
#include "host_options.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <vector>

namespace pexhost {
namespace {

// The whole text must be one decimal number: from_chars skips no blanks and takes no plus sign,
// and stop == end refuses a tail, so "12x" fails. A number too big for long long fails through ec.
// The order of the tests matters: callers pass value uninitialised, and it is compared with the
// range only once from_chars has stored something. It may hold an out-of-range number when the
// result is false, so use it only after true.
bool parse_number(const char* text, long long low, long long high, long long& value) {
    const char* end = text + std::strlen(text);
    const auto [stop, ec] = std::from_chars(text, end, value);
    return *text && ec == std::errc{} && stop == end && value >= low && value <= high;
}

// Which kind of run an option means something in: the one caller of this
// terminal or pipe, or the listener's nodes.
enum class Scope { both, local_call, listener };

// The strings are literals and apply is a plain function pointer, so the lambdas in the table can
// capture nothing: all they change goes through the options argument.
struct OptionRow {
    const char* name;
    // Also the word shown after the name in the usage text and in the "needs" message.
    const char* argument;  // nullptr: a flag
    const char* help;
    Scope scope;
    // For an option of one kind of run: what to give in the other instead ("" = nothing).
    const char* other_form;
    // Applies the option; false when the value is not acceptable.
    bool (*apply)(HostOptions& options, const char* value);
};

constexpr long long kMaxPollMs = 1000;
// Held in a long long so the range test comes before the cast: 4294967296 is refused instead of
// wrapping to 0.
constexpr long long kMaxUint32 = std::numeric_limits<uint32_t>::max();

// The order here is the order of the usage text. A repeated option is applied again, so the last
// value stands, except for those that append to a list (--pex-dir, --web-origin). Many rows use
// the comma operator: the field is stored first, then the expression after the comma is the
// result, so a refused empty value has already been written.
const OptionRow kOptions[] = {
    {"--speed", "BPS", "connection speed reported to PEXes; 0 = local console (default 0)", Scope::local_call,
     "--node-speed",
     [](HostOptions& o, const char* v) {
         long long n;
         if (!parse_number(v, 0, kMaxUint32, n)) return false;
         o.session.connection_speed = static_cast<uint32_t>(n);
         return true;
     }},
    {"--no-ansi", nullptr, "the caller's terminal takes no ANSI (flag bit 1 clear)", Scope::local_call, "--ansi no",
     [](HostOptions& o, const char*) { return o.session.ansi = false, true; }},
    {"--seed", "N", "host_rand starts from N, so runs repeat exactly", Scope::both, "",
     [](HostOptions& o, const char* v) {
         long long n;
         if (!parse_number(v, 0, kMaxUint32, n)) return false;
         // A flag of its own, because 0 is a seed like the others and could not stand for "none
         // given".
         o.session.seeded = true;
         o.session.seed = static_cast<uint32_t>(n);
         return true;
     }},
    {"--transcript", "FILE", "write every byte sent to the caller, raw, to FILE", Scope::both, "",
     [](HostOptions& o, const char* v) { return o.session.transcript_path = v, *v != '\0'; }},
    {"--poll-ms", "MS", "longest wait of host_read_key when no key is there (default 1)", Scope::both, "",
     [](HostOptions& o, const char* v) {
         long long n;
         if (!parse_number(v, 0, kMaxPollMs, n)) return false;
         o.session.poll_ms = static_cast<int>(n);
         return true;
     }},
    {"--pex-dir", "DIR", "look for PEX files in DIR too, after HOME/pex (repeatable)", Scope::both, "",
     [](HostOptions& o, const char* v) { return o.session.pex_dirs.emplace_back(v), *v != '\0'; }},
    {"--idle-timeout", "S", "hang up after S seconds without a key from the caller (0 = never)", Scope::local_call,
     "--idle-minutes",
     [](HostOptions& o, const char* v) {
         long long n;
         // At most one day, 86400 seconds.
         if (!parse_number(v, 0, 24 * 3600, n)) return false;
         o.session.idle_timeout_s = static_cast<int>(n);
         return true;
     }},
    {"--cp437", nullptr, "send CP437 bytes raw to the terminal (no UTF-8 conversion)", Scope::both, "",
     [](HostOptions& o, const char*) { return o.coding = OutputCoding::Cp437, true; }},
    {"--utf8", nullptr, "convert CP437 to UTF-8 even when the output is no terminal", Scope::both, "",
     [](HostOptions& o, const char*) { return o.coding = OutputCoding::Utf8, true; }},
    {"--console-keys", nullptr, "decode terminal key sequences (arrows, F1..) even on a pipe", Scope::local_call, "",
     [](HostOptions& o, const char*) { return o.console_keys = true, true; }},
    {"--listen", "[ADDR:]PORT", "serve telnet callers on ADDR (default 127.0.0.1) and PORT, a node each", Scope::both,
     "",
     [](HostOptions& o, const char* v) {
         // The flags are set before the address is parsed; a bad address still ends the whole
         // parse with an error. These flags, not the address, are what later steps look at.
         o.listening = o.telnet = true;
         return parse_listen_address(v, o.listen);
     }},
    {"--ssh", "[ADDR:]PORT", "serve SSH callers on ADDR (default 127.0.0.1) and PORT, in the same nodes", Scope::both,
     "",
     [](HostOptions& o, const char* v) {
         o.listening = o.listen.ssh = true;
         return parse_address_port(v, o.listen.ssh_address, o.listen.ssh_port);
     }},
    {"--web", "[ADDR:]PORT", "serve web callers (the board's page and its WebSocket line) on ADDR and PORT",
     Scope::both, "",
     [](HostOptions& o, const char* v) {
         o.listening = o.listen.web = true;
         return parse_address_port(v, o.listen.web_address, o.listen.web_port);
     }},
    {"--web-root", "DIR", "serve the board's page from DIR (default: the one beside pexhost)", Scope::listener, "",
     [](HostOptions& o, const char* v) { return o.web_root = v, *v != '\0'; }},
    {"--web-origin", "ORIGIN", "let pages from ORIGIN (e.g. https://bbs.example.org) call too (repeatable)",
     Scope::listener, "", [](HostOptions& o, const char* v) { return o.web_origins.emplace_back(v), *v != '\0'; }},
    {"--ssh-users", "FILE", "only the users of FILE may call over SSH (user:password-hash lines)", Scope::listener, "",
     [](HostOptions& o, const char* v) { return o.ssh_users = v, *v != '\0'; }},
    {"--charset", "MODE", "callers' character set: auto (ask the terminal; default), cp437 or utf8", Scope::listener,
     "--utf8 or --cp437",
     [](HostOptions& o, const char* v) {
         const std::string_view mode = v;
         // Remembers that the option was given even for auto, which may equal the default: without
         // it, --utf8 or --cp437 would override an explicit auto at the end of parse_host_options.
         o.charset_given = true;
         if (mode == "auto") return o.listen.node.charset = CharsetMode::automatic, true;
         if (mode == "cp437") return o.listen.node.charset = CharsetMode::cp437, true;
         if (mode == "utf8") return o.listen.node.charset = CharsetMode::utf8, true;
         return false;
     }},
    {"--nodes", "N", "telnet and SSH callers at once; one more is told all nodes are busy (default 4)", Scope::listener,
     "",
     [](HostOptions& o, const char* v) {
         long long n;
         if (!parse_number(v, 1, 1000, n)) return false;
         o.listen.nodes = static_cast<int>(n);
         return true;
     }},
    {"--node-speed", "BPS", "connection speed of a telnet or SSH call (default 38400)", Scope::listener, "--speed",
     [](HostOptions& o, const char* v) {
         long long n;
         // Starts at 1, unlike --speed, where 0 stands for the local console.
         if (!parse_number(v, 1, kMaxUint32, n)) return false;
         o.listen.node.speed_bps = static_cast<uint32_t>(n);
         return true;
     }},
    {"--ansi", "MODE", "telnet and SSH callers' ANSI: probe (ask the terminal; default), yes or no", Scope::listener,
     "--no-ansi",
     [](HostOptions& o, const char* v) {
         const std::string_view mode = v;
         if (mode == "probe") return o.listen.node.ansi = AnsiMode::probe, true;
         if (mode == "yes") return o.listen.node.ansi = AnsiMode::yes, true;
         if (mode == "no") return o.listen.node.ansi = AnsiMode::no, true;
         return false;
     }},
    {"--ansi-probe-ms", "MS", "how long a caller's terminal has to answer the ANSI probe (default 1500)",
     Scope::listener, "",
     [](HostOptions& o, const char* v) {
         long long n;
         if (!parse_number(v, 1, 60'000, n)) return false;
         o.listen.node.probe_ms = static_cast<int>(n);
         return true;
     }},
    {"--idle-minutes", "M", "hang up a telnet or SSH caller silent for M minutes (default 10; 0 = never)",
     Scope::listener, "--idle-timeout",
     [](HostOptions& o, const char* v) {
         long long n;
         if (!parse_number(v, 0, 24 * 60, n)) return false;
         // Given in minutes, kept in seconds: 10 becomes 600, and the largest value, 1440, becomes
         // 86400, well within int.
         o.listen.node.idle_s = static_cast<int>(n) * 60;
         return true;
     }},
    {"--call-minutes", "M", "a telnet or SSH call lasts at most M minutes (default 0 = no limit)", Scope::listener, "",
     [](HostOptions& o, const char* v) {
         long long n;
         if (!parse_number(v, 0, 24 * 60, n)) return false;
         o.listen.node.call_s = static_cast<int>(n) * 60;
         return true;
     }},
    {"--per-address", "N", "telnet and SSH callers at once from one IP address (default 2; 0 = no limit)",
     Scope::listener, "",
     [](HostOptions& o, const char* v) {
         long long n;
         if (!parse_number(v, 0, 1000, n)) return false;
         o.listen.per_address = static_cast<int>(n);
         return true;
     }},
    {"--user", "NAME", "started as root: serve telnet and SSH callers as user NAME once the ports are bound",
     Scope::listener, "", [](HostOptions& o, const char* v) { return o.listen.user = v, *v != '\0'; }},
    {"--menu", "NAME", "start the call in menu NAME instead of main (the check starts there too)", Scope::both, "",
     [](HostOptions& o, const char* v) { return o.session.start_menu = v, *v != '\0'; }},
    {"--check", nullptr, "read the whole home and report its mistakes, run nothing (also: pexhost check HOME)",
     Scope::local_call, "", [](HostOptions& o, const char*) { return o.check = true, true; }},
    {"--show", "FILE", "with --check: draw the lightbar of definition FILE as a caller first sees it, then stop",
     Scope::local_call, "", [](HostOptions& o, const char* v) { return o.check = true, o.show_path = v, *v != '\0'; }},
    {"--help", nullptr, "show this text", Scope::both, "",
     [](HostOptions& o, const char*) { return o.help = true, true; }},
    {"--version", nullptr, "show pexhost's version", Scope::both, "",
     [](HostOptions& o, const char*) { return o.version = true, true; }},
};

// Names must match in full, case included; there are no abbreviations. The pointer is into the
// static table, so it stays valid and can be collected by the caller.
const OptionRow* find_option(std::string_view name) {
    for (const OptionRow& row : kOptions)
        if (name == row.name) return &row;
    return nullptr;
}

// The check runs no call: of the options, only these mean something to it.
constexpr std::string_view kCheckOptions[] = {"--pex-dir", "--menu", "--check", "--show",
                                              "--cp437",   "--utf8", "--help",  "--version"};

bool check_takes(const OptionRow& row) {
    for (const std::string_view name : kCheckOptions)
        if (name == row.name) return true;
    return false;
}

// An option given for the other kind of run would be ignored: refused, with
// what to write instead.
bool check_scope(const OptionRow& row, bool listening, std::string& error) {
    // The scope that does not fit this run. Scope::both equals neither, so such rows pass.
    const Scope wrong = listening ? Scope::local_call : Scope::listener;
    if (row.scope != wrong) return true;
    error = std::string(row.name) + (listening ? " does not apply with --listen, --ssh or --web"
                                               : " applies only with --listen, --ssh or --web");
    // For --speed with --listen the message ends in "(remote callers: --node-speed)"; for --nodes
    // without a listener it ends in "(the local caller: --speed)" only where the row names such a
    // form, and --nodes names none.
    if (*row.other_form)
        error += std::string(listening ? " (remote callers: " : " (the local caller: ") + row.other_form + ")";
    return false;
}

}  // namespace

// Works on options as it goes, so after a false return they are partly filled and only error is of
// use. Expects options freshly made: a HOME already in it would count as the first one given.
bool parse_host_options(int argc, char** argv, HostOptions& options, std::string& error) {
    // The rows met, kept until the end: whether one fits depends on listening and check, which a
    // later word may still set, as in `--speed 2400 --listen 2323 HOME`.
    std::vector<const OptionRow*> given;
    bool options_end = false;
    int first = 1;
    // Only as the very first word. A folder called check can still be HOME when written as
    // `pexhost -- check` or ./check.
    if (argc > 1 && std::string_view(argv[1]) == "check") {  // `pexhost check HOME` is --check
        options.check = true;
        first = 2;
    }
    for (int i = first; i < argc; ++i) {
        std::string_view word = argv[i];
        // Only the first "--" is dropped; after it each word is taken as HOME, even one that
        // starts with a dash.
        if (!options_end && word == "--") {
            options_end = true;
            continue;
        }
        // A lone "-" counts as a HOME, not as an option.
        if (options_end || !word.starts_with("-") || word == "-") {
            if (!options.session.home.empty()) {
                error = "more than one HOME given ('" + options.session.home + "' and '" + std::string(word) + "')";
                return false;
            }
            options.session.home = std::string(word);
            continue;
        }
        std::string name(word);
        const char* value = nullptr;
        if (const size_t equals = name.find('='); equals != std::string::npos) {
            // Cut at the first '=', so the value may contain more of them. It points into argv,
            // which keeps it zero-terminated and independent of name, shortened on the next line.
            value = argv[i] + equals + 1;
            name.resize(equals);
        }
        // Done after the cut at '=', so "-h=1" is answered like "--help=1": it takes no value.
        if (name == "-h") name = "--help";
        const OptionRow* row = find_option(name);
        if (!row) {
            error = "unknown option " + name;
            return false;
        }
        // Tests for a missing value, not an empty one: "--seed=" has an empty value and does not
        // swallow the next word.
        if (row->argument && !value) {
            if (i + 1 >= argc) {
                error = name + " needs " + row->argument;
                return false;
            }
            // The next word is taken whatever it looks like: in "--seed --listen" the seed is
            // "--listen", which then fails as a bad value.
            value = argv[++i];
        } else if (!row->argument && value) {
            error = name + " takes no value";
            return false;
        }
        // Flags get an empty text, so no apply function meets a null pointer.
        if (!row->apply(options, value ? value : "")) {
            error = "bad value '" + std::string(value ? value : "") + "' for " + name;
            return false;
        }
        given.push_back(row);
    }
    // Runs before the scope test so that a listener option given to the check is told about the
    // check, not advised to add --listen. It also refuses --listen, --ssh and --web themselves
    // together with the check.
    for (const OptionRow* row : given) {
        if (options.check && !check_takes(*row)) {
            error = std::string(row->name) + " does not apply to the check, which runs no call";
            return false;
        }
    }
    for (const OptionRow* row : given)
        if (!check_scope(*row, options.listening, error)) return false;
    // Help and version need no HOME, but the mistakes found above are still reported before either
    // is shown.
    if (options.session.home.empty() && !options.help && !options.version) {
        error = "no HOME folder given";
        return false;
    }
    // The scope test lets --ssh-users through with any listener; it needs the SSH one. The web
    // options below are narrowed in the same way.
    if (!options.ssh_users.empty() && !options.listen.ssh) {
        error = "--ssh-users applies only with --ssh";
        return false;
    }
    if ((!options.web_root.empty() || !options.web_origins.empty()) && !options.listen.web) {
        error = std::string(options.web_root.empty() ? "--web-origin" : "--web-root") + " applies only with --web";
        return false;
    }
    options.listen.telnet = options.telnet;
    // Without --charset, the coding option decides for the nodes too: `--listen 2323 --utf8` sets
    // their charset to utf8. With neither, the charset keeps its default.
    if (options.listening && !options.charset_given && options.coding != OutputCoding::Automatic) {
        options.listen.node.charset = options.coding == OutputCoding::Utf8 ? CharsetMode::utf8 : CharsetMode::cp437;
    }
    return true;
}

std::string host_usage() {
    std::string text =
        "Usage: pexhost [options] HOME\n"
        "  or:  pexhost check [--pex-dir DIR] [--menu NAME] [--show FILE] HOME\n"
        "Runs the BBS home folder HOME for one caller on this terminal or on\n"
        "standard input and output; check reports the home's mistakes instead.\n";
    for (const OptionRow& row : kOptions) {
        std::string left = std::string("  ") + row.name + (row.argument ? std::string(" ") + row.argument : "");
        // Pads the left column to 22 characters so the help texts line up; "  --listen
        // [ADDR:]PORT" fills it exactly. A longer one is not cut, its help just starts further
        // right.
        if (left.size() < 22) left.resize(22, ' ');
        text += left + " " + row.help + "\n";
    }
    std::string local_only, listener_only;
    for (const OptionRow& row : kOptions) {
        // Options of Scope::both appear in neither list.
        if (row.scope == Scope::local_call) local_only += std::string(" ") + row.name;
        if (row.scope == Scope::listener) listener_only += std::string(" ") + row.name;
    }
    std::string for_check;
    for (const std::string_view name : kCheckOptions)
        if (name != "--check" && name != "--help") for_check += " " + std::string(name);
    return text + "\nOnly without --listen, --ssh or --web:" + local_only +
           "\n\nOnly with --listen, --ssh or --web:" + listener_only + "\n\nWith check, only:" + for_check + "\n";
}

}  // namespace pexhost
