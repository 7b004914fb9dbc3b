/*
 * Table tests for compare_versions, normalize_mc_uuid and uuid_hex_digits. Versions compare
 * leniently: dot-separated numeric parts are compared as numbers, and missing parts count as 0.
 * Suffixes after '-' or '+' are ignored, and a part that is not a plain number or overflows 64
 * bits counts as 0. UUID normalization drops hyphens anywhere, lowercases, and requires exactly 32
 * hex digits; any other character rejects it.
 */
#include "core/version.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(CompareVersions, Table) {
  struct Case {
    const char* a;
    const char* b;
    std::strong_ordering want;
  };
  // 0.1.34 is greater than 0.1.9 because 34 > 9 numerically. "1.x", "24w14a", "-1.5" and "1. 2"
  // all reduce to zero parts where they do not parse.
  const Case cases[] = {
      {"0.1.34", "0.1.34", std::strong_ordering::equal},
      {"0.1.34", "0.1.34.0", std::strong_ordering::equal},
      {"0.1.34", "0.1.34-beta", std::strong_ordering::equal},
      {"0.1.34", "0.1.34+build.7", std::strong_ordering::equal},
      {"0.1.34", "0.1.35", std::strong_ordering::less},
      {"0.1.34", "0.2", std::strong_ordering::less},
      {"0.1.34", "0.1.9", std::strong_ordering::greater},
      {"1.20.4", "1.20", std::strong_ordering::greater},
      {"1.21", "1.20.4", std::strong_ordering::greater},
      {"1.x", "1.0", std::strong_ordering::equal},
      {"24w14a", "0", std::strong_ordering::equal},
      {"", "0", std::strong_ordering::equal},
      {"", "0.0", std::strong_ordering::equal},
      {"-1.5", "0", std::strong_ordering::equal},
      {"1. 2", "1.0", std::strong_ordering::equal},
      {"18446744073709551616", "0", std::strong_ordering::equal},  // too large counts as 0
      {"18446744073709551615", "18446744073709551614", std::strong_ordering::greater},
  };
  for (const auto& c : cases) {
    // The streamed pair names the failing row, since the table loop gives no line of its own.
    EXPECT_EQ(compare_versions(c.a, c.b), c.want) << c.a << " vs " << c.b;
  }
}

TEST(NormalizeMcUuid, Table) {
  const std::string want = "0123456789abcdef0123456789abcdef";
  EXPECT_EQ(normalize_mc_uuid("01234567-89AB-CDEF-0123-456789ABCDEF"), want);
  EXPECT_EQ(normalize_mc_uuid("0123456789abcdef0123456789abcdef"), want);
  EXPECT_EQ(normalize_mc_uuid("--0123456789ab-cdef0123456789abcdef-"), want);
  // The rejects are 31 digits, 33 digits, empty input, an inner space, braces and a non-hex 'g'.
  for (const char* bad : {"0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdef0", "",
                          "0123456789abcdef 0123456789abcdef", "{0123456789abcdef0123456789abcdef}",
                          "g123456789abcdef0123456789abcdef"}) {
    EXPECT_EQ(normalize_mc_uuid(bad), std::nullopt) << bad;
  }
  // uuid_hex_digits keeps hex digits only and lowercases them, with no length check: "Ab-xyz-9G"
  // gives "ab9".
  EXPECT_EQ(uuid_hex_digits("Ab-xyz-9G"), "ab9");
}

}  // namespace
}  // namespace qv
