// Minisign verification: files signed by minisign itself (both forms) and signatures made in the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/update/updater.hpp"
#include "update/test_signing.hpp"
#include "util/sign/minisign.hpp"

namespace qv::test {
namespace {

namespace ms = qv::minisign;

// Views the string's characters as unsigned bytes without copying, so the span is only usable
// while `s` lives; in the loop below that is each case's `message`, which outlives the verify
// call.
std::span<const std::uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Parses the named test key's public file; a parse failure is recorded by EXPECT_TRUE rather than
// ending the test, so every caller of this helper gets its failure reported at the parse.
ms::PublicKey key_of(const std::string& name) {
  auto key = ms::parse_public_key(test_key(name).public_file);
  EXPECT_TRUE(key.has_value());
  return *key;
}

// Replaces the trusted comment line's text.
std::string with_comment(std::string sig, const std::string& comment) {
  // The added 18 is the length of "\ntrusted comment: " (1 newline plus 17 characters), so `start`
  // is the first character of the comment text and `end` its newline; only the text is swapped and
  // the prefix and line break stay, e.g. "trusted comment: a" becomes "trusted comment: release
  // 9.9.9".
  auto start = sig.find("\ntrusted comment: ") + 18;
  auto end = sig.find('\n', start);
  return sig.replace(start, end - start, comment);
}

// Every case is checked twice, once on bytes in memory and once through a file with the same
// content, and the two results must agree, so both verify paths are held to one behaviour.
TEST(Minisign, VerifiesOnlyTheSignedBytesWithTheTrustedKeyAndComment) {
  const auto fixtures = update_test_dir() / "fixtures";
  const std::string payload = read_text(fixtures / "payload.txt");
  const std::string prehashed = read_text(fixtures / "payload.txt.minisig");
  const std::string legacy = read_text(fixtures / "payload.txt.legacy.minisig");
  const std::string other = read_text(fixtures / "payload.txt.other.minisig");
  // Signed by the tool without -t: its default trusted comment holds tabs.
  const std::string default_comment = read_text(fixtures / "payload.txt.default.minisig");
  // Flipping the lowest bit of byte 3 changes exactly one byte and keeps the length, so the
  // failure comes from the content alone; it needs a payload of at least four bytes.
  std::string tampered = payload;
  tampered[3] ^= 1;
  struct Case {
    const char* name;
    std::string signature;
    std::string message;
    const char* error;  // a part of the error text; nullptr when it verifies
  };
  // Each signature must parse; only verification decides the outcome, and a non-null `error` is a
  // fragment the error text must contain.
  const Case cases[] = {
      {"minisign, prehashed", prehashed, payload, nullptr},
      {"minisign, legacy", legacy, payload, nullptr},
      {"minisign, default trusted comment", default_comment, payload, nullptr},
      {"made here, tabs in the comment", minisign_sign(test_key("test"), payload, true, "a\tb\x01c"), payload, nullptr},
      {"made here, prehashed", minisign_sign(test_key("test"), payload, true), payload, nullptr},
      {"made here, legacy", minisign_sign(test_key("test"), payload, false), payload, nullptr},
      {"empty message", minisign_sign(test_key("test"), "", true), "", nullptr},
      {"one changed byte", prehashed, tampered, "does not verify"},
      {"one changed byte, legacy", legacy, tampered, "does not verify"},
      {"truncated message", prehashed, payload.substr(0, payload.size() - 1), "does not verify"},
      {"another key", other, payload, "key id"},
      {"changed trusted comment", with_comment(prehashed, "release 9.9.9"), payload, "trusted comment"},
      {"changed trusted comment, legacy", with_comment(legacy, "legacy 0.1.36"), payload, "trusted comment"},
      {"changed default comment", [&] {
         // Replaces "file:payload.txt" (16 characters) with a text of the same length, so the line
         // keeps its shape and only the signed comment content differs.
         auto s = default_comment;
         return s.replace(s.find("file:payload.txt"), 16, "file:payload.zip");
       }(),
       payload, "trusted comment"},
      {"legacy mark on a prehashed signature", [&] {
         auto s = minisign_sign(test_key("test"), payload, true);
         // `line` is the start of the second line, the base64 signature line; index `line + 1` is
         // its second base64 character.
         auto line = s.find('\n') + 1;
         s[line + 1] = 'W';  // the algorithm "ED" (base64 "RU…") becomes "Ed" ("RW…")
         return s;
       }(),
       payload, "does not verify"},
  };
  // One key for all cases: signatures by "other" must fail on the key id before any bytes are
  // checked.
  const auto key = key_of("test");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto sig = ms::parse_signature(c.signature);
    // A case whose signature no longer parses stops here, since a parse error would hide what
    // verify reports.
    ASSERT_TRUE(sig.has_value()) << sig.error();
    auto in_memory = ms::verify(key, *sig, bytes(c.message));
    // The name is made unique per process with the pid; the same path is rewritten for each case
    // and removed right after use.
    const auto file = std::filesystem::temp_directory_path() / ("qv-minisign-" + std::to_string(::getpid()));
    write_text(file, c.message);
    auto on_disk = ms::verify_file(key, *sig, file);
    std::filesystem::remove(file);
    if (!c.error) {
      EXPECT_TRUE(in_memory.has_value()) << in_memory.error();
      EXPECT_TRUE(on_disk.has_value()) << on_disk.error();
    } else {
      ASSERT_FALSE(in_memory.has_value());
      EXPECT_NE(in_memory.error().find(c.error), std::string::npos) << in_memory.error();
      ASSERT_FALSE(on_disk.has_value());
      // Not only must both fail: the file path must give exactly the in-memory message, so callers
      // see one wording whichever path they use.
      EXPECT_EQ(on_disk.error(), in_memory.error());
    }
  }
}

TEST(Minisign, RefusesMalformedSignaturesAndKeys) {
  const std::string good = read_text(update_test_dir() / "fixtures" / "payload.txt.minisig");
  // Returns the first `lines` lines of the good signature, each with its newline, e.g. cut(2) is
  // the untrusted comment line and the signature line.
  auto cut = [&](std::size_t lines) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < lines; ++i) pos = good.find('\n', pos) + 1;
    return good.substr(0, pos);
  };
  // The signature line without its newline: from just past the first '\n' up to the second.
  const std::string sig_line = good.substr(good.find('\n') + 1, good.find('\n', good.find('\n') + 1) - good.find('\n') - 1);
  const std::string bad_signatures[] = {
      "",
      cut(1),
      cut(2),
      cut(3),
      good.substr(0, good.size() - 5),                     // global signature cut short
      good + "extra line\n",                               // a fifth line
      "untrusted comment: x\n" + sig_line.substr(0, 40) + "\ntrusted comment: x\n" + sig_line.substr(0, 88) + "\n",
      std::string(good).replace(0, 9, "distrusts"),         // no "untrusted comment: " prefix
      with_comment(good, std::string("a\rb")),                 // a carriage return inside the trusted comment
      with_comment(good, std::string("a\0b", 3)),             // a NUL inside the trusted comment
  };
  for (const auto& s : bad_signatures) {
    SCOPED_TRACE(s);
    auto parsed = ms::parse_signature(s);
    ASSERT_FALSE(parsed.has_value());
    // Every parse error carries the "minisign: " prefix, whatever part of the input was wrong.
    EXPECT_TRUE(parsed.error().starts_with("minisign: "));
  }
  const auto& pub = test_key("test").public_file;
  EXPECT_TRUE(ms::parse_public_key(pub).has_value());
  // Dropping the first line leaves only the key line, which must parse on its own.
  EXPECT_TRUE(ms::parse_public_key(pub.substr(pub.find('\n') + 1)).has_value());  // the bare key line
  // Cutting four characters off the end must make the key unreadable rather than yield a partial
  // key.
  EXPECT_FALSE(ms::parse_public_key(pub.substr(0, pub.size() - 4)).has_value());
  // A signature line is refused as a key.
  EXPECT_FALSE(ms::parse_public_key(sig_line).has_value());
  EXPECT_FALSE(ms::parse_public_key_file_base64("not base64!").has_value());
  // `public_setting` is the form a setting holds, read through parse_public_key_file_base64; its
  // key id must print as the tool prints it.
  auto from_setting = ms::parse_public_key_file_base64(test_key("test").public_setting);
  ASSERT_TRUE(from_setting.has_value());
  EXPECT_EQ(ms::key_id_text(from_setting->key_id), "295DB54C832FD7E0");  // as minisign prints it
}

// Per the table: an empty key is never trusted, the test key only when `test_key_allowed` is set,
// any other well-formed key in every build, and a key that does not parse never.
TEST(Minisign, ReleaseBuildsTrustNeitherNoKeyNorTheTestKey) {
  struct Case {
    const char* name;
    std::string pubkey;
    bool test_key_allowed;
    bool trusted;
  };
  const Case cases[] = {
      {"no key", "", false, false},
      {"no key, test build", "", true, false},
      {"test key, release build", test_key("test").public_setting, false, false},
      {"test key, test build", test_key("test").public_setting, true, true},
      {"another key, release build", test_key("other").public_setting, false, true},
      {"malformed key", "dW50cnVzdGVk", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    update::UpdaterSettings s;
    s.pubkey = c.pubkey;
    // `test_pubkey` always names the test key, so the release cases show that only
    // `test_key_allowed` decides whether it counts.
    s.test_pubkey = test_key("test").public_setting;
    s.test_key_allowed = c.test_key_allowed;
    EXPECT_EQ(update::trusted_key(s).has_value(), c.trusted);
  }
}

}  // namespace
}  // namespace qv::test
