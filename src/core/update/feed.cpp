/*
 * Parses semantic version texts and decides whether an update feed offers something newer for this
 * platform. parse_semver removes build metadata after '+', then pre-release identifiers after '-',
 * then reads exactly three dot-separated numbers. compare_semver orders by those numbers, then by
 * pre-release precedence. read_offer applies both to the feed's version and the running one.
 */
#include "core/update/feed.hpp"

#include <charconv>

namespace qv::update {
namespace {

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A number without a leading zero that fits 64 bits.
std::optional<std::uint64_t> number(std::string_view s) {
  // "0" passes but "01" does not; from_chars rejects overflow such as "18446744073709551616".
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Dot-separated identifiers of [0-9A-Za-z-], none empty.
std::optional<std::vector<std::string>> identifiers(std::string_view s) {
  std::vector<std::string> out;
  for (;;) {
    auto dot = s.find('.');
    std::string_view id = s.substr(0, dot);
    // Covers an empty text too, so "1.0.0-" and "a..b" are refused.
    if (id.empty()) return std::nullopt;
    for (char c : id) {
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) {
        return std::nullopt;
      }
    }
    out.emplace_back(id);
    if (dot == std::string_view::npos) return out;
    s.remove_prefix(dot + 1);
  }
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  // '+' is cut first, so "1.0.0+build-7" has build "build-7" and no pre-release; build identifiers
  // are checked, then discarded.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    if (!identifiers(text.substr(plus + 1))) return std::nullopt;
    text = text.substr(0, plus);
  }
  // The first '-' starts the pre-release, so "1.0.0-rc-1" has the single identifier "rc-1".
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    auto pre = identifiers(text.substr(dash + 1));
    if (!pre) return std::nullopt;
    for (const auto& id : *pre) {
      if (all_digits(id) && !number(id)) return std::nullopt;  // numeric identifiers have no leading zero
    }
    v.pre = std::move(*pre);
    text = text.substr(0, dash);
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    auto n = number(text.substr(0, dot));
    if (!n) return std::nullopt;
    *parts[i] = *n;
    if (i < 2) text.remove_prefix(dot + 1);
  }
  return v;
}

std::strong_ordering compare_semver(const SemVer& a, const SemVer& b) {
  if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); c != 0) return c;
  // A release outranks a pre-release of the same numbers: 1.0.0 > 1.0.0-rc.1; two releases compare
  // equal.
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() <=> b.pre.empty();
  for (std::size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
    const bool an = all_digits(a.pre[i]), bn = all_digits(b.pre[i]);
    std::strong_ordering c = std::strong_ordering::equal;
    if (an && bn) {
      // With no leading zeros a longer number is larger, so "10" > "9" without converting.
      c = a.pre[i].size() <=> b.pre[i].size();
      if (c == 0) c = a.pre[i] <=> b.pre[i];
    } else if (an != bn) {
      // A numeric identifier ranks below an alphanumeric one.
      c = an ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      c = a.pre[i] <=> b.pre[i];
    }
    if (c != 0) return c;
  }
  // Equal shared identifiers: more identifiers wins, so 1.0.0-alpha < 1.0.0-alpha.1.
  return a.pre.size() <=> b.pre.size();
}

qv::expected<std::optional<Offer>, std::string> read_offer(std::string_view feed_text, std::string_view running) {
  auto feed = json::read<Feed>(feed_text);
  if (!feed) return qv::unexpected("the update feed is malformed: " + feed.error().message());
  auto offered = parse_semver(feed->version);
  if (!offered) return qv::unexpected("the update feed's version `" + feed->version + "` is not a semantic version");
  auto own = parse_semver(running);
  if (!own) return qv::unexpected("the running version `" + std::string(running) + "` is not a semantic version");
  // An equal or older feed version, or no package for kPlatform, yields no offer rather than an
  // error.
  if (compare_semver(*offered, *own) <= 0) return std::optional<Offer>();
  auto package = feed->platforms.find(std::string(kPlatform));
  if (package == feed->platforms.end()) return std::optional<Offer>();
  return std::optional<Offer>(
      Offer{std::move(feed->version), std::move(feed->notes), std::move(feed->pub_date), std::move(package->second)});
}

}  // namespace qv::update
