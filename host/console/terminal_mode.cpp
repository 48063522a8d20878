#include "console/terminal_mode.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

namespace pexhost {
namespace {

// State shared with the signal handler: plain and set before it is armed.
int g_fd = -1;
struct termios g_saved;
volatile sig_atomic_t g_raw = 0;

// Attributes off, cursor shown: what the caller's screen may have lost.
constexpr char kResetScreen[] = "\x1b[0m\x1b[?25h\r\n";
// A call broken off (Ctrl-C, a signal) leaves the art in the middle of
// the screen: it is cleared, so the shell's prompt starts at the top.
constexpr char kClearScreen[] = "\x1b[0m\x1b[2J\x1b[H\x1b[?25h";

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void restore(const char* screen, size_t size) {
    if (!g_raw) return;
    g_raw = 0;
    tcsetattr(g_fd, TCSAFLUSH, &g_saved);
    if (isatty(STDOUT_FILENO)) {
        ssize_t ignored = write(STDOUT_FILENO, screen, size);
        (void)ignored;
    }
}

void on_ending_signal(int number) {
    restore(kClearScreen, sizeof kClearScreen - 1);
    signal(number, SIG_DFL);
    raise(number);
}

}  // namespace

void restore_terminal() { restore(kResetScreen, sizeof kResetScreen - 1); }

RawTerminal::RawTerminal(int fd) {
    if (!isatty(fd) || tcgetattr(fd, &g_saved) != 0) return;
    g_fd = fd;
    struct sigaction action {};
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    for (int number : kEndingSignals) sigaction(number, &action, nullptr);
    std::atexit(restore_terminal);
    struct termios raw = g_saved;
    cfmakeraw(&raw);
    // Ctrl-C still ends pexhost at the sysop's own terminal; Ctrl-Z would
    // stop it with the terminal left raw, so that key is switched off.
    raw.c_lflag |= ISIG;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    g_raw = 1;
    if (tcsetattr(fd, TCSAFLUSH, &raw) != 0) g_raw = 0;
}

RawTerminal::~RawTerminal() { restore_terminal(); }

bool RawTerminal::active() const { return g_raw != 0; }

}  // namespace pexhost
