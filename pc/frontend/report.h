// Messages of the front ends to the user: one line on stderr each, after
// the program's name ("kestraline: ..."), as every message of one program
// carries the same prefix. A progress line, on a terminal only, is
// rewritten in place; a message after it begins on a line of its own.
#pragma once

#include <string>

namespace pc {

// The prefix of every message from now on (pc_main sets it from argv[0]).
void set_report_name(const std::string& name);
// Prints "NAME: message" and a line break on stderr.
void report(const std::string& message);
// Replaces the progress line with "NAME: message" when stderr is a terminal.
void report_progress(const std::string& message);
// Ends the progress line, if one is shown.
void end_progress();

}  // namespace pc
