// The zip reader against real archives: one per method, the archive features, and broken archives.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "util/zip/zip.hpp"

namespace {

namespace fs = std::filesystem;
using qv::zip::Archive;
using qv::zip::Errc;
using Bytes = std::vector<std::uint8_t>;

// Directory holding the generated fixture archives and payload.bin; every test below loads its
// files from here.
const fs::path kDir = QV_ZIP_FIXTURE_DIR;

// Under ctest the fixture test has written the archives; a direct run writes them here.
class Fixtures : public ::testing::Environment {
 public:
  void SetUp() override {
    // The presence of the "complete" entry means the archives already exist, so the generator
    // script is skipped.
    if (fs::exists(kDir / "complete")) return;
    // Each of the three paths is wrapped in double quotes, so the shell keeps a path that contains
    // spaces as one argument.
    const std::string cmd =
        std::string("\"") + QV_PYTHON + "\" \"" + QV_ZIP_FIXTURE_SCRIPT + "\" \"" + kDir.string() + "\"";
    // A nonzero exit status from the script fails the environment setup, and the message includes
    // the full command that was run.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd << " failed";
  }
};
// Registration happens during static initialization, before RUN_ALL_TESTS runs. GoogleTest takes
// ownership of the Fixtures object, and the returned pointer is kept only so that the call is
// made.
[[maybe_unused]] const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new Fixtures);

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty vector instead of
// an error, so only later checks notice it.
Bytes load(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}
const Bytes& payload() {
  // Loaded once, on first use. That first use happens inside a test, so it comes after the
  // environment has written the fixtures.
  static const Bytes p = load(kDir / "payload.bin");
  return p;
}

// Opens a fixture by name and returns the Archive by value. A failure is first recorded with the
// library's message and then thrown, because there is no Archive to return; GoogleTest reports the
// exception as a test failure.
Archive open_ok(const std::string& name) {
  auto a = Archive::open(kDir / name);
  EXPECT_TRUE(a.has_value()) << name << ": " << (a ? "" : a.error().message);
  if (!a) throw std::runtime_error("cannot open " + name);
  return std::move(*a);
}

Bytes stream(const Archive& a, const qv::zip::Entry& e, qv::zip::Result<void>* status = nullptr) {
  Bytes got;
  // read_to hands over the decoded data in chunks. This sink appends each chunk and always accepts
  // it, so any error in r comes from the archive or the decoder, never from the sink.
  auto r = a.read_to(e, [&](std::span<const std::uint8_t> chunk) -> qv::zip::Result<void> {
    got.insert(got.end(), chunk.begin(), chunk.end());
    return {};
  });
  // status is optional. Callers that only want the bytes pass nothing, and the result of read_to
  // is then dropped.
  if (status) *status = r;
  return got;
}

// ---- one archive per method -------------------------------------------------------------------------

struct MethodCase {
  // Fixture name under kDir. The part before its first dot also becomes the name of the test
  // instance.
  const char* file;
  // Compression method number that the entry is expected to report.
  std::uint16_t method;
  bool eos_flag;  // general-purpose bit 1 (LZMA end-of-stream marker)
};

class MethodTest : public ::testing::TestWithParam<MethodCase> {};

// Each case first checks the entry's metadata. It then decodes the same member three ways: a whole
// read from the file, a stream through read_to, and a whole read from an in-memory copy. All three
// must equal payload.bin byte for byte.
TEST_P(MethodTest, ReadsPayloadWholeAndStreamed) {
  const MethodCase& c = GetParam();
  Archive a = open_ok(c.file);
  const qv::zip::Entry* e = a.find("payload.bin");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->method, c.method);
  // Among the cases, only lzma_eos.zip expects bit 1 to be set.
  EXPECT_EQ((e->flags & 2) != 0, c.eos_flag);
  EXPECT_EQ(e->uncompressed_size, payload().size());

  // The limit equals the payload size exactly, so a read must succeed when the limit and the
  // declared size are the same.
  auto whole = a.read(*e, payload().size());
  ASSERT_TRUE(whole.has_value()) << whole.error().message;
  EXPECT_TRUE(*whole == payload());

  qv::zip::Result<void> status;
  // Both the bytes and the returned status are checked. A stream that delivers all the data but
  // still reports an error therefore fails the test.
  EXPECT_TRUE(stream(a, *e, &status) == payload());
  EXPECT_TRUE(status.has_value()) << status.error().message;

  // The same archive from memory.
  auto m = Archive::from_bytes(load(kDir / c.file));
  ASSERT_TRUE(m.has_value());
  // find is dereferenced without a check, because the open from the file above already showed that
  // the entry exists.
  auto again = m->read(*m->find("payload.bin"), payload().size());
  ASSERT_TRUE(again.has_value()) << again.error().message;
  EXPECT_TRUE(*again == payload());
}

// The name generator turns, for example, "lzma_eos.zip" into the instance name "lzma_eos".
INSTANTIATE_TEST_SUITE_P(Zip, MethodTest,
                         ::testing::Values(MethodCase{"stored.zip", 0, false}, MethodCase{"deflate.zip", 8, false},
                                           MethodCase{"deflate64.zip", 9, false}, MethodCase{"bzip2.zip", 12, false},
                                           MethodCase{"lzma.zip", 14, false}, MethodCase{"lzma_eos.zip", 14, true},
                                           MethodCase{"xz.zip", 95, false}, MethodCase{"zstd.zip", 93, false},
                                           MethodCase{"zstd20.zip", 20, false}),
                         [](const auto& info) {
                           std::string n = info.param.file;
                           return n.substr(0, n.find('.'));
                         });

// ---- archive features --------------------------------------------------------------------------------

TEST(Zip, Zip64AndDataDescriptors) {
  // 100 copies of a 13-character line, 1300 bytes in total. Every member of both archives must
  // hold exactly this text.
  const std::string small = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "hello, zip64\n";
    return s;
  }();
  // The same checks run on a ZIP64 archive and on one whose members use data descriptors.
  // SCOPED_TRACE labels any failure with the file name.
  for (const char* file : {"zip64.zip", "descriptor.zip"}) {
    SCOPED_TRACE(file);
    Archive a = open_ok(file);
    ASSERT_EQ(a.entries().size(), 2u);
    EXPECT_EQ(a.entries()[0].name, "a.txt");
    EXPECT_EQ(a.entries()[1].name, "b.txt");
    EXPECT_GT(a.entries()[1].local_header_offset, 0u);  // from the ZIP64 extra field in zip64.zip
    for (const auto& e : a.entries()) {
      EXPECT_EQ(e.uncompressed_size, small.size());
      // The 1 MiB limit is far above 1300 bytes, so only a decoding problem can make this read
      // fail.
      auto r = a.read(e, 1 << 20);
      ASSERT_TRUE(r.has_value()) << r.error().message;
      EXPECT_EQ(std::string(r->begin(), r->end()), small);
    }
  }
  // Bit 3 (0x0008) of the general-purpose flags marks a member followed by a data descriptor. Only
  // the first entry of descriptor.zip is checked for it.
  EXPECT_NE(open_ok("descriptor.zip").entries()[0].flags & 0x0008, 0);
}

TEST(Zip, NamesInCp437AndUtf8) {
  Archive a = open_ok("names.zip");
  ASSERT_EQ(a.entries().size(), 2u);
  // The expected names are UTF-8 literals, so name and find must both work in UTF-8.
  EXPECT_EQ(a.entries()[0].name, "caf\u00e9 \u00df\u00a3.txt");
  EXPECT_EQ(a.entries()[1].name, "\ud55c\uad6d\uc5b4/\ud30c\uc77c.txt");
  const auto* e = a.find("\ud55c\uad6d\uc5b4/\ud30c\uc77c.txt");
  ASSERT_NE(e, nullptr);
  auto r = a.read(*e, 100);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(std::string(r->begin(), r->end()), "utf8");
  // A prefix of an entry name finds nothing, because lookup matches whole names only.
  EXPECT_EQ(a.find("caf"), nullptr);
}

TEST(Zip, DirectoryEntries) {
  Archive a = open_ok("deflate.zip");
  // Directory entries are looked up by their name with a trailing slash.
  const auto* d = a.find("dir/");
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->is_directory());
  EXPECT_FALSE(a.find("payload.bin")->is_directory());
  // A limit of 0 is enough for a directory, which holds no data. The read succeeds and returns an
  // empty vector.
  auto r = a.read(*d, 0);
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->empty());
}

TEST(Zip, EncryptedMembersAreRefused) {
  // Each encrypted fixture must be flagged by is_encrypted and refused on read with
  // Errc::encrypted, even though the limit is generous.
  for (const char* file : {"encrypted.zip", "encrypted_aes.zip"}) {
    SCOPED_TRACE(file);
    Archive a = open_ok(file);
    const auto* e = a.find("payload.bin");
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->is_encrypted());
    auto r = a.read(*e, 1 << 20);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, Errc::encrypted);
    EXPECT_NE(r.error().message.find("encrypted"), std::string::npos);
  }
}

TEST(Zip, ReadLimitIsCheckedBeforeDecoding) {
  Archive a = open_ok("deflate.zip");
  // The limit is one byte below the declared uncompressed size, so the read must fail with
  // too_large instead of returning truncated data.
  auto r = a.read(*a.find("payload.bin"), payload().size() - 1);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().code, Errc::too_large);
}

TEST(Zip, SinkErrorsArePassedOn) {
  Archive a = open_ok("deflate64.zip");
  std::size_t seen = 0;
  // The sink rejects the first chunk it receives. read_to must then stop and return that same
  // error, not replace it with its own.
  auto r = a.read_to(*a.find("payload.bin"), [&](std::span<const std::uint8_t> chunk) -> qv::zip::Result<void> {
    seen += chunk.size();
    return qv::unexpected(qv::zip::Error{Errc::sink, "disk full"});
  });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "disk full");
  // seen > 0 shows that the sink was called with real data before its error was passed on.
  EXPECT_GT(seen, 0u);
}

// A member that declares 1000 bytes and inflates to 10 MB: an error after at most 1000 bytes.
TEST(Zip, BombsStopAtTheDeclaredSize) {
  // One bomb per decoder that streams output. Each must be cut off at the 1000 declared bytes,
  // both when streamed and when read whole.
  for (const char* file :
       {"bomb_deflate.zip", "bomb_deflate64.zip", "bomb_bzip2.zip", "bomb_xz.zip", "bomb_zstd.zip"}) {
    SCOPED_TRACE(file);
    Archive a = open_ok(file);
    // at(0) throws on an empty entry list, and GoogleTest reports that as a failure.
    const auto& e = a.entries().at(0);
    EXPECT_EQ(e.uncompressed_size, 1000u);
    qv::zip::Result<void> status;
    const Bytes got = stream(a, e, &status);
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().code, Errc::corrupt);
    EXPECT_NE(status.error().message.find("larger than its declared size"), std::string::npos)
        << status.error().message;
    // The sink received no more than the declared 1000 bytes before decoding was stopped.
    EXPECT_LE(got.size(), 1000u);
    // Even with a 1 GiB limit the whole read fails. The declared size, not the caller's limit, is
    // what bounds the output.
    auto r = a.read(e, 1 << 30);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, Errc::corrupt);
  }
}

// ---- broken archives ---------------------------------------------------------------------------------

std::uint32_t get32(const Bytes& b, std::size_t at) {
  // Little-endian 32-bit read. The top byte is cast to uint32_t before it is shifted by 24.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
// Little-endian store of the low 16 bits; put32 below writes its two halves with it.
void put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  put16(b, at, static_cast<std::uint16_t>(v));
  put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// Offsets in an archive without a comment: the end record, and the central and local headers of the
// member "payload.bin".
struct Layout {
  std::size_t eocd, central, local;
  // The end-of-central-directory record is the last 22 bytes only when the archive has no comment,
  // so Layout works only on such archives.
  explicit Layout(const Bytes& b) : eocd(b.size() - 22) {
    // The central directory's offset is stored at offset 16 of the end record.
    std::size_t p = get32(b, eocd + 16);
    for (;;) {
      // The central header field at 28 is the name length; the name itself starts after the
      // 46-byte fixed part.
      const std::size_t n = b[p + 28] | (b[p + 29] << 8);
      if (std::string(b.begin() + p + 46, b.begin() + p + 46 + n) == "payload.bin") break;
      // Steps over one central header: 46 fixed bytes plus the name, the extra field (length at
      // 30) and the comment (length at 32). The loop has no end test, so the archive must contain
      // payload.bin.
      p += 46 + n + (b[p + 30] | (b[p + 31] << 8)) + (b[p + 32] | (b[p + 33] << 8));
    }
    central = p;
    // Offset 42 of the central header holds the offset of the member's local header.
    local = get32(b, p + 42);
  }
};

struct BrokenCase {
  const char* label;
  const char* file;
  // Changes the loaded bytes before parsing. A null mutate parses the fixture unchanged, for
  // archives that are already broken on disk.
  std::function<void(Bytes&, const Layout&)> mutate;
  // True when from_bytes itself must fail. False when opening succeeds and reading payload.bin
  // must fail.
  bool fails_at_open;
  Errc code;
  const char* message;  // a part of the error text
};

class BrokenTest : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenTest, FailsCleanly) {
  const BrokenCase& c = GetParam();
  Bytes bytes = load(kDir / c.file);
  // Layout is built from the bytes before mutate changes them, so its offsets are those of the
  // intact archive. It is built only when mutate is set, so fixtures that are broken on disk never
  // go through Layout.
  if (c.mutate) c.mutate(bytes, Layout(bytes));
  auto a = Archive::from_bytes(bytes);
  qv::zip::Error err;
  if (c.fails_at_open) {
    ASSERT_FALSE(a.has_value());
    err = a.error();
  } else {
    ASSERT_TRUE(a.has_value()) << a.error().message;
    const auto* e = a->find("payload.bin");
    ASSERT_NE(e, nullptr);
    auto r = a->read(*e, 1 << 20);
    ASSERT_FALSE(r.has_value());
    err = r.error();
    qv::zip::Result<void> status;
    // Streaming the same member must fail with the same message as the whole read, so both paths
    // report a single error.
    stream(*a, *e, &status);
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().message, err.message);
  }
  EXPECT_EQ(err.code, c.code) << err.message;
  EXPECT_NE(err.message.find(c.message), std::string::npos) << err.message;
  // rfind with position 0 checks that the message starts with "zip: ".
  EXPECT_EQ(err.message.rfind("zip: ", 0), 0u) << err.message;
}

// Flips the lowest bit of the CRC-32 in the central header (offset 16) only. The data itself stays
// intact, so only the checksum comparison can fail.
void flip_crc(Bytes& b, const Layout& l) { b[l.central + 16] ^= 0x01; }

// In data_bit_flipped, local + 30 + 11 + 5000 skips the 30-byte fixed local header and the 11-byte
// name "payload.bin" (the local extra field must be empty), then flips a bit 5000 bytes into the
// compressed data. The compressed_size_short cases halve the central compressed size, so the
// decoder runs out of input. The declared_size cases move the central uncompressed size (offset
// 24) one byte up or down.
INSTANTIATE_TEST_SUITE_P(
    Zip, BrokenTest,
    ::testing::Values(
        BrokenCase{"crc_stored", "stored.zip", flip_crc, false, Errc::corrupt, "CRC-32 mismatch"},
        BrokenCase{"crc_deflate", "deflate.zip", flip_crc, false, Errc::corrupt, "CRC-32 mismatch"},
        BrokenCase{"crc_deflate64", "deflate64.zip", flip_crc, false, Errc::corrupt, "CRC-32 mismatch"},
        BrokenCase{"crc_xz", "xz.zip", flip_crc, false, Errc::corrupt, "CRC-32 mismatch"},
        BrokenCase{"data_bit_flipped", "deflate.zip",
                   [](Bytes& b, const Layout& l) { b[l.local + 30 + 11 + 5000] ^= 0x10; }, false, Errc::corrupt,
                   "zip: "},
        BrokenCase{"compressed_size_short", "deflate64.zip",
                   [](Bytes& b, const Layout& l) { put32(b, l.central + 20, get32(b, l.central + 20) / 2); },
                   false, Errc::corrupt, "Deflate64 data ends before its final block"},
        BrokenCase{"compressed_size_short_bzip2", "bzip2.zip",
                   [](Bytes& b, const Layout& l) { put32(b, l.central + 20, get32(b, l.central + 20) / 2); },
                   false, Errc::corrupt, "BZIP2 data ends early"},
        BrokenCase{"declared_size_too_big", "zstd.zip",
                   [](Bytes& b, const Layout& l) { put32(b, l.central + 24, get32(b, l.central + 24) + 1); },
                   false, Errc::corrupt, "shorter than its declared size"},
        BrokenCase{"declared_size_too_small", "lzma_eos.zip",
                   [](Bytes& b, const Layout& l) { put32(b, l.central + 24, get32(b, l.central + 24) - 1); },
                   false, Errc::corrupt, "larger than its declared size"},
        BrokenCase{"unknown_method", "stored.zip",
                   [](Bytes& b, const Layout& l) {
                     // Method 7 is written into both the central header (offset 10) and the local
                     // header (offset 8). The headers therefore agree, and only the unknown method
                     // is left to report.
                     put16(b, l.central + 10, 7);
                     put16(b, l.local + 8, 7);
                   },
                   false, Errc::unsupported, "unsupported compression method 7"},
        BrokenCase{"local_signature", "deflate.zip", [](Bytes& b, const Layout& l) { b[l.local] = 'X'; }, false,
                   Errc::format, "bad local header signature"},
        BrokenCase{"local_name_length", "deflate.zip",
                   [](Bytes& b, const Layout& l) { put16(b, l.local + 26, 12); }, false, Errc::format,
                   "another name length"},
        BrokenCase{"local_method", "deflate.zip", [](Bytes& b, const Layout& l) { put16(b, l.local + 8, 0); },
                   false, Errc::format, "another method"},
        BrokenCase{"local_extra_past_directory", "deflate.zip",
                   [](Bytes& b, const Layout& l) { put16(b, l.local + 28, 0xFFFF); }, false, Errc::format,
                   "lies outside the archive"},
        BrokenCase{"truncated", "deflate.zip", [](Bytes& b, const Layout&) { b.resize(b.size() / 2); }, true,
                   Errc::format, "no end of central directory record"},
        BrokenCase{"truncated_tail", "deflate.zip", [](Bytes& b, const Layout&) { b.resize(b.size() - 5); },
                   true, Errc::format, "no end of central directory record"},
        BrokenCase{"empty", "deflate.zip", [](Bytes& b, const Layout&) { b.clear(); }, true, Errc::format,
                   "not a zip archive"},
        BrokenCase{"directory_past_end", "deflate.zip",
                   [](Bytes& b, const Layout& l) { put32(b, l.eocd + 16, 0x7FFFFFF0); }, true, Errc::format,
                   "central directory lies outside the archive"},
        BrokenCase{"absurd_count", "deflate.zip",
                   [](Bytes& b, const Layout& l) {
                     // Both entry counts of the end record, at offsets 8 and 10, are set to the
                     // 16-bit maximum.
                     put16(b, l.eocd + 8, 0xFFFF);
                     put16(b, l.eocd + 10, 0xFFFF);
                   },
                   true, Errc::format, "entry count"},
        BrokenCase{"count_too_high", "deflate.zip",
                   [](Bytes& b, const Layout& l) {
                     // Both counts are set to 3, and the open must then fail with a message about
                     // the central directory.
                     put16(b, l.eocd + 8, 3);
                     put16(b, l.eocd + 10, 3);
                   },
                   true, Errc::format, "central directory"},
        BrokenCase{"central_signature", "deflate.zip", [](Bytes& b, const Layout& l) { b[l.central + 1] = 0; },
                   true, Errc::format, "bad central directory entry signature"},
        BrokenCase{"central_name_past_directory", "deflate.zip",
                   [](Bytes& b, const Layout& l) { put16(b, l.central + 28, 0xFFF0); }, true, Errc::format,
                   "truncated central directory"},
        BrokenCase{"local_offset_past_directory", "deflate.zip",
                   [](Bytes& b, const Layout& l) { put32(b, l.central + 42, 0x7FFFFFFF); }, true, Errc::format,
                   "lies outside the archive"},
        BrokenCase{"compressed_size_past_directory", "deflate.zip",
                   [](Bytes& b, const Layout& l) { put32(b, l.central + 20, 0x7FFFFFFF); }, true, Errc::format,
                   "lies outside the archive"},
        BrokenCase{"multi_disk", "deflate.zip", [](Bytes& b, const Layout& l) { put16(b, l.eocd + 4, 1); }, true,
                   Errc::unsupported, "multi-disk"},
        BrokenCase{"zip64_short_extra", "zip64_short_extra.zip", nullptr, true, Errc::format,
                   "ZIP64 extra field is too short"},
        BrokenCase{"zip64_extra_missing", "deflate.zip",
                   [](Bytes& b, const Layout& l) { put32(b, l.central + 24, 0xFFFFFFFF); }, true, Errc::format,
                   "ZIP64 extra field is missing"},
        BrokenCase{"overlapping_members", "overlap.zip", nullptr, true, Errc::format, "members overlap"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
