// pexhost's front end: the command line, the local terminal or a pipe,
// then one call.
#include <langinfo.h>
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#include "check/check_command.h"
#include "console/fd_line.h"
#include "console/terminal_mode.h"
#include "host_options.h"
#include "nodes/listener.h"
#include "project_version.h"
#include "session/session.h"
#include "ssh/ssh_node.h"
#include "sysop_log.h"
#include "telnet/telnet_node.h"
#include "web/web_front.h"
#include "web/web_node.h"

namespace {

constexpr int kExitUsage = 2;

// The program starts in the "C" locale, so the environment's must be set before nl_langinfo can
// report its character set. This tells nothing about whether the output is a terminal: callers
// test isatty first, and the locale is left alone when that fails.
bool terminal_takes_utf8() {
    std::setlocale(LC_CTYPE, "");
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

}  // namespace

// The order of the branches decides which wins: help, then version, then the check, then the
// listener, and last the single local call. The parser has already refused a check combined with a
// listener.
int main(int argc, char** argv) {
    pexhost::HostOptions options;
    std::string error;
    if (!pexhost::parse_host_options(argc, argv, options, error)) {
        pexhost::log_line("%s (try --help)", error.c_str());
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(pexhost::host_usage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::puts("pexhost " PROJECT_VERSION);
        return 0;
    }
    signal(SIGPIPE, SIG_IGN);  // a reader gone is a lost line, seen by write()
    if (options.check) return pexhost::run_check_command(options, isatty(STDOUT_FILENO) && terminal_takes_utf8());
    if (options.listening) {
        // Every caller would meet the same fault: it is found before
        // listening, as the account that serves the callers.
        options.listen.check_as_served = [&options] { return pexhost::unusable_home(options.session); };
        // The hooks above and below hold options by reference; that works because options lives in
        // main until run_listener returns.
        options.listen.node.session = options.session;
        options.listen.telnet_node = pexhost::run_node;
        options.listen.prepare = [&options](std::string& why) {
            // Web first, then SSH, each only when asked for; a failure of the first returns at
            // once and the second is not tried.
            if (options.listen.web && !pexhost::web::prepare_web(options.web_root, options.web_origins, why)) {
                return false;
            }
            return !options.listen.ssh || pexhost::ssh::prepare_server(options.session.home, options.ssh_users, why);
        };
        // The web and SSH hooks are filled in only when that service was asked for.
        if (options.listen.web) {
            options.listen.web_node = pexhost::web::run_web_node;
            options.listen.web_turn_away = pexhost::web::turn_away_caller;
            options.listen.web_front = pexhost::web::serve_front;
        }
        if (options.listen.ssh) {
            options.listen.ssh_node = pexhost::ssh::run_ssh_node;
            options.listen.ssh_turn_away = pexhost::ssh::turn_away_caller;
        }
        return pexhost::run_listener(options.listen, pexhost::run_session, pexhost::real_clock());
    }
    // Keys depend on standard input, UTF-8 on standard output, so with only the output redirected
    // to a file, keys are still decoded but CP437 is not converted unless --utf8 is given.
    const bool console = isatty(STDIN_FILENO);
    pexhost::SessionOptions& session = options.session;
    session.local_console = console || options.console_keys;
    switch (options.coding) {
    case pexhost::OutputCoding::Automatic: session.utf8_output = isatty(STDOUT_FILENO) && terminal_takes_utf8(); break;
    case pexhost::OutputCoding::Utf8: session.utf8_output = true; break;
    case pexhost::OutputCoding::Cp437: session.utf8_output = false; break;
    }
    // A named object declared before line, so it lasts for the whole call and is destroyed after
    // line.
    pexhost::RawTerminal raw(STDIN_FILENO);
    pexhost::FdLine line(STDIN_FILENO, STDOUT_FILENO);
    return pexhost::run_session(session, line, pexhost::real_clock());
}
