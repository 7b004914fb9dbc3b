// A download written straight into a temporary sibling of its target while it is hashed, so memory stays
// bounded for large files; the verified file then replaces the target in one rename.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/download.hpp"
#include "core/error.hpp"
#include "core/services.hpp"
#include "util/async.hpp"

namespace qv::content {

// The attempts, waits, bearer rule and failure texts are those of download_with_retry; a failure to create
// the folder, write the temporary file or rename it ends the download at once with the texts of
// write_atomic. The temporary file never outlives a failed attempt.
async::Task<Result<void>> download_to_file(Services services, std::string url, std::string label,
                                           std::optional<std::string> bearer, ExpectedDigest expected,
                                           std::filesystem::path target);

}  // namespace qv::content
