// The launcher's own update: checks the community's feed, and installs an offered version: downloads the
// package to disk with progress, verifies its minisign signature, unpacks it into its own version folder
// and points `app/current` at it (see install.hpp). The page never names an address: it installs an offer
// by the handle that the check gave it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/download_stream.hpp"
#include "core/error.hpp"
#include "core/services.hpp"
#include "util/async.hpp"
#include "util/sign/minisign.hpp"

namespace qv::update {

struct UpdaterSettings {
  std::string feed_url;          // https
  std::string pubkey;            // the trusted key: base64 of the minisign public key file; empty trusts none
  std::string test_pubkey;       // the repository's test key, in the same form
  bool test_key_allowed = false;  // only builds for the loopback tests trust the test key
  std::string running_version;
  // A package host slower than this for a whole window fails the attempt, so a trickle ends the install
  // in an error within a few minutes rather than hours.
  StreamOptions::MinRate download_min_rate{8 << 10, std::chrono::seconds(30)};
};

// The key updates must be signed with, or why the updater stays off: no key, a malformed key, or the test
// key in a build that does not allow it.
qv::expected<minisign::PublicKey, std::string> trusted_key(const UpdaterSettings& settings);

// How far an install's download is: "Started" with the body's declared length (none when the server gives
// none), "Progress" with the bytes since the last report, "Finished" once the new version is in place.
struct ProgressEvent {
  enum class Kind { Started, Progress, Finished };
  Kind kind = Kind::Started;
  std::optional<std::uint64_t> bytes;
};
using ProgressFn = std::function<void(const ProgressEvent&)>;

class Updater {
 public:
  Updater(Services services, UpdaterSettings settings);

  // Null when the updater is off (see trusted_key; the feed is not asked) or there is no newer version for
  // this platform, else {"handle", "version", "notes", "date"} (date null when the feed gives none). Newer
  // is above both the running version and the last good installed one, and not below a `current` that has
  // not started well yet.
  async::Task<Result<nlohmann::ordered_json>> check() const;
  // Installs the offer of the latest check (an earlier check's handle is no longer known). One install at a
  // time. Nothing is installed unless the whole package arrived, had the size the feed said, verified
  // against the trusted key and carries the offered version. An offer that is already `current` and has
  // started well finishes at once, for the restart; one that is no longer newer is refused.
  async::Task<Result<void>> install(std::string handle, ProgressFn progress) const;
  // Whether an install of this process has finished.
  bool installed() const;
  // The folder of the installed versions; none when the application data folder is unknown.
  std::optional<std::filesystem::path> app_dir() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace qv::update
