// The newest screenshots of a profile's game folder, as data URLs for the page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/services.hpp"
#include "util/async.hpp"

namespace qv::look {

inline constexpr std::size_t kScreenshotsShown = 60;
inline constexpr std::uint64_t kMaxScreenshotBytes = 8'388'608;

struct ScreenshotEntry {
  std::string file_name;
  std::uint64_t modified_ms = 0;  // 0 before 1970
  std::uint64_t size_bytes = 0;
};

// Newest first; equal times keep their order.
void sort_screenshots(std::vector<ScreenshotEntry>& entries);

// The PNG files of the folder (any letter case of ".png"), regular files only (links are not followed),
// in listing order. A folder that cannot be listed gives none; a later listing error ends the list.
std::vector<ScreenshotEntry> list_screenshot_entries(const std::filesystem::path& folder);

// {"items": [{"fileName", "dataUrl", "modifiedMs", "sizeBytes"}...], "total"} as JSON text for the
// folder: the 60 newest PNGs, each opened without following links, read only when it is a regular file
// of at most 8 MiB. Built one picture at a time.
std::string screenshot_list_json(const std::filesystem::path& folder);

// The command body: the profile's game folder from the settings, then the list.
async::Task<Result<std::string>> list_screenshots(Services services, std::string profile);

}  // namespace qv::look
