/*
 * Tests the file helpers: hash_hex against published vectors, safe_join's rules for relative paths
 * under a base, write_atomic's replacement through a temporary file with its per-step error texts,
 * temporary naming, and file_matches_hash. The WriteAtomic fixture uses the test services' app
 * data folder as scratch space; its unreachable addresses are never contacted here.
 */
#include "core/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/test_services.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

// A missing or unreadable file reads as an empty string, so assertions compare text without
// handling errors.
std::string read_file(const fs::path& p) { return read_file_bytes(p).value_or(""); }

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  // Sorting makes comparisons independent of directory iteration order.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(HashHex, PublishedVectorsAndUnknownNames) {
  EXPECT_EQ(*hash_hex("sha1", "abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(*hash_hex("sha256", "abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(*hash_hex("sha1", ""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  // Only the exact lower-case names are known. The rejected name, even an empty one, is appended
  // to the message unchanged.
  for (const char* bad : {"SHA1", "sha-256", "md5", ""}) {
    auto r = hash_hex(bad, "abc");
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().message(), std::string("동기화 실패: 알 수 없는 해시 알고리즘: ") + bad);
  }
}

TEST(SafeJoin, AcceptsPlainNamesAndRefusesEverythingElse) {
  const fs::path base = "/base";
  struct Ok {
    const char* rel;
    const char* joined;
  };
  // Accepted forms: "." segments and repeated separators collapse, a backslash counts as a
  // separator, a trailing separator is dropped, a colon is allowed outside the first segment, and
  // "..." is an ordinary name.
  for (const Ok& c :
       {Ok{"a/b", "/base/a/b"}, Ok{"a/./b", "/base/a/b"}, Ok{"mods//x.jar", "/base/mods/x.jar"},
        Ok{"a\\b", "/base/a/b"}, Ok{"a/b/", "/base/a/b"}, Ok{"a/b/.", "/base/a/b"},
        Ok{"config/C:x", "/base/config/C:x"}, Ok{"한글 이름.txt", "/base/한글 이름.txt"}, Ok{"...", "/base/..."}}) {
    auto r = safe_join(base, c.rel);
    ASSERT_TRUE(r) << c.rel << ": " << r.error().message();
    EXPECT_EQ(*r, fs::path(c.joined)) << c.rel;
  }
  // A ".." segment anywhere is refused, and so is a leading "." ("./a" and "."), though "a/./b"
  // passes. Slash or backslash roots, a drive prefix in the first segment, and UNC or device paths
  // are refused too.
  for (const char* rel : {"../x", "a/../b", "a/..", "./a", ".", "/a", "\\a", "C:x", "c:\\x", "C:", "//server/share/x",
                          "\\\\?\\C:\\x", "\\\\.\\pipe\\x"}) {
    auto r = safe_join(base, rel);
    ASSERT_FALSE(r) << rel;
    EXPECT_EQ(r.error().message(), std::string("동기화 실패: 경로 거부(디렉토리 탈출 시도): ") + rel);
  }
  // The explicit length 3 keeps the bytes after the embedded NUL. The test only checks that this
  // counts as a path refusal.
  auto nul = safe_join(base, std::string_view("a\0b", 3));
  ASSERT_FALSE(nul);
  EXPECT_NE(nul.error().message().find("경로 거부"), std::string::npos);
  // Empty or separator-only input gets its own message, different from the escape refusal.
  for (const char* rel : {"", "/", "\\", "//", "/\\/"}) {
    auto r = safe_join(base, rel);
    ASSERT_FALSE(r) << rel;
    EXPECT_EQ(r.error().message(), std::string("동기화 실패: 빈/무효 경로: ") + rel);
  }
}

class WriteAtomic : public ::testing::Test {
 protected:
  void SetUp() override {
    t_ = test::make_test_services("https://api.localhost:1", "https://localhost:1");
    dir_ = t_->app_data;
  }
  std::unique_ptr<test::TestServices> t_;
  fs::path dir_;
};

TEST_F(WriteAtomic, CreatesFoldersReplacesAndLeavesNoTemporaryFile) {
  const fs::path target = dir_ / "a" / "b" / "options.txt";
  // The missing folders a and b are created. The second write then replaces the first.
  ASSERT_TRUE(async::block_on(write_atomic(target, "first")));
  ASSERT_TRUE(async::block_on(write_atomic(target, "second")));
  EXPECT_EQ(read_file(target), "second");
  // Only the target remains, so no temporary file is left next to it.
  EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"options.txt"});
}

TEST_F(WriteAtomic, TemporaryNamesCarryTheProcessCounter) {
  // The temporary name is the target plus ".<n>.part". A target ending in a separator, with no
  // file name, uses "download" as its base.
  EXPECT_EQ(temporary_path("/x/options.txt", 7), fs::path("/x/options.txt.7.part"));
  EXPECT_EQ(temporary_path("/x/dir/", 3), fs::path("/x/dir/download.3.part"));
  auto a = next_temporary_number();
  auto b = next_temporary_number();
  // The counter is shared by the whole process, so only consecutive values are compared, never
  // absolute ones.
  EXPECT_EQ(b, a + 1);
}

TEST_F(WriteAtomic, FailuresNameTheStepAndRemoveTheTemporaryFile) {
  // The target is a non-empty folder: the rename fails after the temporary file was written.
  const fs::path target = dir_ / "busy";
  // A file cannot be renamed over a non-empty folder. The error comes from the replace step, and
  // the listing shows the temporary file was removed.
  fs::create_directories(target / "inside");
  auto r = async::block_on(write_atomic(target, "x"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message().starts_with("동기화 실패: 파일 교체 실패: ")) << r.error().message();
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"busy"});

  // A file where a parent folder should be.
  std::ofstream(dir_ / "plain") << "x";
  // A regular file sits where a parent folder must go, so the failure is reported at folder
  // creation.
  auto d = async::block_on(write_atomic(dir_ / "plain" / "sub" / "f", "x"));
  ASSERT_FALSE(d);
  EXPECT_TRUE(d.error().message().starts_with("동기화 실패: 디렉토리 생성 실패: ")) << d.error().message();

  // A folder that cannot be written.
  if (::geteuid() != 0) {
    fs::create_directories(dir_ / "ro");
    fs::permissions(dir_ / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    auto w = async::block_on(write_atomic(dir_ / "ro" / "f", "x"));
    // Write permission is restored before the assertions, so a failed ASSERT does not leave a
    // folder that cannot be cleaned up.
    fs::permissions(dir_ / "ro", fs::perms::owner_all);
    ASSERT_FALSE(w);
    EXPECT_TRUE(w.error().message().starts_with("동기화 실패: 임시 파일 쓰기 실패: ")) << w.error().message();
    EXPECT_TRUE(names_in(dir_ / "ro").empty());
  }
}

TEST_F(WriteAtomic, FileMatchesHashOnlyForAnExactDigestOfAReadableFile) {
  const fs::path f = dir_ / "abc";
  std::ofstream(f) << "abc";
  const std::string sha1 = "a9993e364706816aba3e25717850c26c9cd0d89d";
  EXPECT_TRUE(async::block_on(file_matches_hash(f, "sha1", sha1)));
  // The expected digest must be exact lower-case hex, and the algorithm name is as strict as in
  // hash_hex.
  EXPECT_FALSE(async::block_on(file_matches_hash(f, "sha1", "A9993E364706816ABA3E25717850C26C9CD0D89D")));
  EXPECT_FALSE(async::block_on(file_matches_hash(f, "SHA1", sha1)));
  // A missing path and a directory both give false rather than an error.
  EXPECT_FALSE(async::block_on(file_matches_hash(dir_ / "missing", "sha1", sha1)));
  EXPECT_FALSE(async::block_on(file_matches_hash(dir_, "sha1", sha1)));
}

}  // namespace
}  // namespace qv
