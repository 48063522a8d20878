// `kestraline pack ...`: the viewer maker (pack.py), run with a built
// KESTRAL.EXE as its template. The build's own kestraline takes both from the
// source and build trees; any other copy (an installed one) from its data
// folder, ../share/kestraline beside the folder it is in.
#pragma once

namespace kestraline {

// argv[0] is "pack"; returns the packer's exit status (127 when it could not
// be started: no python3, or its script or template missing).
int run_pack(int argc, char** argv);

}  // namespace kestraline
