// Looking at a PEX file without loading it: dlopen() would run the file's
// constructors, and the home check runs nothing of a sysop's PEXes.
#pragma once

#include <string>

namespace pexhost {

// "" when path is an ELF shared object for this machine that exports
// pex_header with the PEX magic, a version this host runs and a full-sized
// header; else a one-line reason ("it is no ELF shared object", ...).
std::string inspect_pex_file(const std::string& path);

}  // namespace pexhost
