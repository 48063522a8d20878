// Finding the sysop's files: names as a DOS-bred sysop writes them
// (any case, backslashes) are matched against the real folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pexhost {

// path with '\' turned into '/', relative paths taken from home.
std::string resolve_path(const std::string& home, std::string_view path);

// The file of that name in folder, the exact name first, else the only
// entry that differs in case alone; "" when there is none, or when two
// entries differ from name, and from each other, in case alone.
std::string find_file(const std::string& folder, std::string_view name);

// The folder of that name inside home, matched the same way; "" when none.
std::string find_folder(const std::string& home, std::string_view name);

// For messages: the files of folder named name but for case, sorted.
std::vector<std::string> files_differing_in_case(const std::string& folder, std::string_view name);

// For messages: the file path (relative ones taken from home) names when
// each of its parts is matched without regard to case; "" when none or
// more than one.
std::string find_path_any_case(const std::string& home, std::string_view path);

bool is_regular_file(const std::string& path);
bool is_folder(const std::string& path);

// The whole file; false when it cannot be read or is larger than max_bytes.
bool read_file(const std::string& path, std::string& bytes, size_t max_bytes);

}  // namespace pexhost
