// One async lock per game folder: content synchronisation, game file preparation and the launch take it
// around their writes, so two of them never write one folder at once.
#pragma once

#include <filesystem>
#include <memory>

#include "util/async.hpp"

namespace qv {

// The lock of a folder, the same object for every spelling of the same path (the path is made absolute
// and lexically normal; links are not resolved). Locks live as long as the process.
std::shared_ptr<async::AsyncMutex> game_folder_lock(const std::filesystem::path& folder);

}  // namespace qv
