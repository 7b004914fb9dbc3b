/*
 * Hands out one shared async mutex per game folder from a process-wide map guarded by a plain
 * mutex. The key is the absolute, lexically normal path with trailing slashes stripped, so "/a/b"
 * and "/a/b/" share one lock.
 */
#include "core/folder_lock.hpp"

#include <map>
#include <mutex>
#include <string>

namespace qv {

std::shared_ptr<async::AsyncMutex> game_folder_lock(const std::filesystem::path& folder) {
  static std::mutex guard;
  static std::map<std::string, std::shared_ptr<async::AsyncMutex>> locks;
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(folder, ec);
  // If making the path absolute fails, the path as given becomes the key.
  if (ec) abs = folder;
  std::string key = abs.lexically_normal().string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  std::lock_guard lock(guard);
  auto& slot = locks[key];
  if (!slot) slot = std::make_shared<async::AsyncMutex>();
  return slot;
}

}  // namespace qv
