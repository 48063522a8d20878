// `kestraline pack ...`: the viewer maker (pack.py beside this file), run
// with the KESTRAL.EXE this build made as its template.
#pragma once

namespace kestraline {

// argv[0] is "pack"; returns the packer's exit status (127 when it could not be started).
int run_pack(int argc, char** argv);

}  // namespace kestraline
