#include "frontend/report.h"

#include <unistd.h>

#include <cstdio>

namespace pc {

namespace {
std::string report_name = "pc";
bool progress_shown = false;  // a progress line waits for its line break
}  // namespace

void set_report_name(const std::string& name) { report_name = name; }

void report(const std::string& message) {
    end_progress();
    std::fprintf(stderr, "%s: %s\n", report_name.c_str(), message.c_str());
}

void report_progress(const std::string& message) {
    if (!isatty(STDERR_FILENO)) return;
    // Back to the line's start, the new text, the rest of the old one erased.
    std::fprintf(stderr, "\r%s: %s\033[K", report_name.c_str(), message.c_str());
    std::fflush(stderr);
    progress_shown = true;
}

void end_progress() {
    if (!progress_shown) return;
    std::fputc('\n', stderr);
    progress_shown = false;
}

}  // namespace pc
