// `pexhost check HOME` (or --check) and `pexhost check --show FILE HOME`:
// the front end of the home check and of the lightbar preview.
#pragma once

#include "host_options.h"

namespace pexhost {

// The check: findings and a summary on standard output; 0 without errors,
// 1 with. With show_path: the lightbar drawn on standard output; 0 when
// it could be drawn, 1 when not.
int run_check_command(const HostOptions& options, bool utf8_terminal);

}  // namespace pexhost
