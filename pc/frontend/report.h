// Messages of the front ends to the user: one line on stderr each, after
// the program's name ("kestraline: ..."), as every message of one program
// carries the same prefix.
#pragma once

#include <string>

namespace pc {

// The prefix of every message from now on (pc_main sets it from argv[0]).
void set_report_name(const std::string& name);
// Prints "NAME: message" and a line break on stderr.
void report(const std::string& message);

}  // namespace pc
