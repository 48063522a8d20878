// The local terminal in raw mode for the length of a call. The saved mode
// comes back on every way out: normal return, exit(), and the signals that
// end the process (SIGINT, SIGTERM, SIGHUP, and the crash signals a broken
// PEX may raise), after which the signal takes its default course.
// Ctrl-C stays the interrupt key; Ctrl-Z is switched off.
#pragma once

namespace pexhost {

class RawTerminal {
public:
    explicit RawTerminal(int fd);  // no-op when fd is not a terminal
    ~RawTerminal();
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

    bool active() const;
};

// Puts the saved mode back; safe to call from a signal handler and twice.
void restore_terminal();

}  // namespace pexhost
