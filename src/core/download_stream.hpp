// A download written straight into a temporary sibling of its target while it is hashed, so memory stays
// bounded for large files; the verified file then replaces the target in one rename.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/download.hpp"
#include "core/error.hpp"
#include "core/services.hpp"
#include "util/async.hpp"

namespace qv {

// What a streamed download may be told and may tell on the way. Called on the pool for blocking work.
struct StreamOptions {
  // The digest the finished file must have; none checks nothing.
  std::optional<ExpectedDigest> expected;
  // A body longer than this (declared by the server or received) ends the download at once, without
  // another attempt, and leaves no file. Give the size the manifest or feed names; without one the body is
  // held to http::kMaxDownloadBytes.
  std::optional<std::uint64_t> max_bytes;
  // The time one attempt may take in all (the stall limit of the client applies besides).
  std::chrono::milliseconds attempt_timeout = std::chrono::seconds(120);
  // An attempt whose body moves slower than `bytes_per_second` for a whole `window` fails like a stall
  // (and is tried again); none leaves only the client's stall limit, which a trickle never reaches.
  struct MinRate {
    std::uint64_t bytes_per_second = 0;
    std::chrono::seconds window{30};
  };
  std::optional<MinRate> min_rate;
  // An attempt's body begins: its declared length when the server gives one. A later attempt starts again.
  std::function<void(std::optional<std::uint64_t>)> started;
  // A chunk of the body has been written.
  std::function<void(std::uint64_t)> received;
};

// The attempts, waits, bearer rule and failure texts are those of download_with_retry; a failure to create
// the folder, write the temporary file or rename it ends the download at once with the texts of
// write_atomic. The temporary file never outlives a failed attempt.
async::Task<Result<void>> download_to_file(Services services, std::string url, std::string label,
                                           std::optional<std::string> bearer, ExpectedDigest expected,
                                           std::filesystem::path target);
// The same with the options above (the digest among them).
async::Task<Result<void>> download_to_file(Services services, std::string url, std::string label,
                                           std::optional<std::string> bearer, StreamOptions options,
                                           std::filesystem::path target);

}  // namespace qv
