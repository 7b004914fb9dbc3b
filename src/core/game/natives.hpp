// Extraction of the native libraries in native jars, flat into one folder.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace qv::game {

// Whether an archive member is extracted, and under which file name: none for folders, names beginning
// "META-INF/", a last component that is empty, "." or "..", and names not ending (in any case) with
// ".dll", ".so" or ".dylib". Either "/" or "\" separates components.
std::optional<std::string> native_file_name(std::string_view entry_name);

// For each jar in order, every native member goes to natives_dir under its own file name, through a
// temporary sibling renamed over the name (a link there is replaced, never followed). The folder is not
// emptied; a later jar's file of the same name wins. Blocking.
Result<void> extract_natives(const std::vector<std::filesystem::path>& jars, const std::filesystem::path& natives_dir);

}  // namespace qv::game
