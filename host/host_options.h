// pexhost's command line: `pexhost [options] HOME`. Each option is one row
// of the table in host_options.cpp; add a row (and a field here) for a new one.
#pragma once

#include <string>
#include <vector>

#include "nodes/listener.h"
#include "session/session.h"

namespace pexhost {

enum class OutputCoding { Automatic, Utf8, Cp437 };

struct HostOptions {
    SessionOptions session;
    OutputCoding coding = OutputCoding::Automatic;  // Automatic: UTF-8 on a UTF-8 terminal
    bool console_keys = false;                      // decode the terminal's key sequences even on a pipe
    bool help = false;
    bool version = false;                  // --version: print it and stop
    bool listening = false;                // --listen, --ssh or --web: serve callers, one node each
    bool telnet = false;                   // --listen given
    ListenOptions listen;                  // where, and the nodes' settings (session taken from above)
    std::string web_root;                  // --web-root: the board's page; "" = the one beside pexhost
    std::vector<std::string> web_origins;  // --web-origin: other origins whose pages may call
    std::string ssh_users;                 // --ssh-users: a closed board's callers; "" = anyone may call
    bool charset_given = false;            // --charset; else --utf8/--cp437 decide for the nodes too
    bool check = false;                    // `pexhost check HOME` / --check: report the home's mistakes, run no call
    std::string show_path;                 // check --show FILE: draw that lightbar definition and stop
};

// Fills options from argv; false with a one-line reason in error.
bool parse_host_options(int argc, char** argv, HostOptions& options, std::string& error);

// The usage text, one line per option.
std::string host_usage();

}  // namespace pexhost
