// Looking at a PEX file without loading it: dlopen() would run the file's
// constructors, and the home check runs nothing of a sysop's PEXes.
#pragma once

#include <string>

namespace pexhost {

// "" when path is a PEX file pexhost can run: an ELF shared object for this
// machine that exports pex_header with the PEX magic, a version this host
// runs and a full-sized header, or an MZ executable of the 16-bit form whose
// entry names a whole PEX header with places inside its segments; else a
// one-line reason ("it is an MZ executable without a PEX header", ...).
std::string inspect_pex_file(const std::string& path);

}  // namespace pexhost
