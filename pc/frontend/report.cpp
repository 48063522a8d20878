/*
 * Prints user messages on stderr, each prefixed with a program-wide name that starts as "pc".
 */
#include "frontend/report.h"

#include <cstdio>

namespace pc {

namespace {
std::string report_name = "pc";
}  // namespace

void set_report_name(const std::string& name) { report_name = name; }

void report(const std::string& message) { std::fprintf(stderr, "%s: %s\n", report_name.c_str(), message.c_str()); }

}  // namespace pc
