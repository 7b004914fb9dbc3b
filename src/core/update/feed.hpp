// The launcher's update feed: which version the community offers, its release text, and per platform the
// package (the installed program tree as one zip archive), its size and its minisign signature. Also the
// order of semantic versions, by which only a newer version counts as an update.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/expected.hpp"
#include "util/json/record.hpp"

namespace qv::update {

// The platform key of this build's packages.
inline constexpr std::string_view kPlatform = "linux-x86_64";
// No package is ever taken above this size, whatever the feed says.
inline constexpr std::uint64_t kMaxPackageBytes = 512ull << 20;

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // pre-release identifiers; a version with none is a release
};
// MAJOR.MINOR.PATCH with an optional "-pre.release" and "+build" part; numbers without leading zeros.
std::optional<SemVer> parse_semver(std::string_view text);
// Precedence: numbers, then a pre-release before its release, then the identifiers one by one (numeric
// ones numerically and below alphanumeric ones, a shorter list first). The build part does not count.
std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);

struct FeedPackage {
  std::string url;
  std::uint64_t size = 0;
  std::string signature;  // the minisign signature file's text

  static auto json_record() {
    using json::field;
    return json::record(field("url", &FeedPackage::url), field("size", &FeedPackage::size),
                        field("signature", &FeedPackage::signature));
  }
};

struct Feed {
  std::string version;
  std::string notes;
  std::optional<std::string> pub_date;
  std::map<std::string, FeedPackage> platforms;

  static auto json_record() {
    using json::field;
    return json::record(field("version", &Feed::version), field("notes", &Feed::notes).defaulted(),
                        field("pub_date", &Feed::pub_date), field("platforms", &Feed::platforms));
  }
};

// What a check found: a version newer than the running one, with this platform's package.
struct Offer {
  std::string version;
  std::string notes;
  std::optional<std::string> date;
  FeedPackage package;
};

// Reads the feed's text and decides: none when the feed's version is not newer than `running` or the
// feed has no package for this platform. Fails (English text) on a malformed feed or version.
qv::expected<std::optional<Offer>, std::string> read_offer(std::string_view feed_text, std::string_view running);

}  // namespace qv::update
