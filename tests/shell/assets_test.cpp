/*
 * Tests how the shell serves its embedded interface files. It covers exact-path lookup in a sorted
 * table, Brotli decoding checked against the expected size, and the table the build actually
 * produces. It also covers the mapping of request paths to table paths, content types by
 * extension, and the answer a dropped asset responder gives. Test bodies are compressed with the
 * Brotli library's own encoder, so decoding is checked against text known in advance.
 */
#include "shell/assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/embedded_files.hpp"
#include "core/look/asset_route.hpp"
#include "shell/shell.hpp"

namespace qv::shell {
namespace {

// The buffer is sized to the encoder's worst case plus some slack; the size variable is passed in
// as the capacity and comes back as the bytes actually written, which the resize then keeps.
std::vector<unsigned char> compress(const std::string& text) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

TEST(EmbeddedFiles, LookupFindsExactPathsOnly) {
  // A one-byte placeholder body, since lookup looks only at paths.
  const unsigned char none[] = {0};
  // Sorted by path in byte order, as the generator writes it.
  const config::EmbeddedFile table[] = {
      {"/assets/a.js", none, 1, 1}, {"/assets/b.css", none, 1, 1}, {"/index.html", none, 1, 1}};
  for (std::string_view p : {"/assets/a.js", "/assets/b.css", "/index.html"}) {
    const auto* f = find_file(table, p);
    ASSERT_NE(f, nullptr) << p;
    EXPECT_EQ(f->path, p);
  }
  // These misses cover a path before the first entry, one after the last, prefixes, a trailing
  // slash, a missing leading slash and a different letter case.
  for (std::string_view p : {"", "/", "/index.htm", "/index.html/", "index.html", "/assets/A.js", "/zzz"}) {
    EXPECT_EQ(find_file(table, p), nullptr) << p;
  }
  EXPECT_EQ(find_file({}, "/index.html"), nullptr);
}

// Decoding must consume every byte and produce exactly the stated size. For example, the 5000-plus
// character text fails if the size is given one higher or one lower.
TEST(EmbeddedFiles, BrotliDecodeRoundTripAndFaults) {
  const std::string text = std::string("<!doctype html><title>Quorvane 런처</title>") + std::string(5000, 'x');
  const auto packed = compress(text);
  auto ok = brotli_decode(packed, text.size());
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(*ok, text);

  // A stream cut short: the decoder still wants input when the bytes end.
  auto cut = packed;
  cut.resize(cut.size() / 2);
  auto early = brotli_decode(cut, text.size());
  ASSERT_FALSE(early);
  EXPECT_NE(early.error().find("ends early"), std::string::npos) << early.error();

  // Damaged bytes, trailing bytes and a size that does not match are errors too.
  auto damaged = packed;
  // XOR-ing every third byte damages the stream throughout, not only at its end.
  for (std::size_t i = 0; i < damaged.size(); i += 3) damaged[i] ^= 0x5A;
  EXPECT_FALSE(brotli_decode(damaged, text.size()));
  auto trailing = packed;
  trailing.push_back(0);
  EXPECT_FALSE(brotli_decode(trailing, text.size()));
  EXPECT_FALSE(brotli_decode(packed, text.size() + 1));
  EXPECT_FALSE(brotli_decode(packed, text.size() - 1));
  // Empty input fails even with a stated size of zero, because no complete stream is present.
  EXPECT_FALSE(brotli_decode({}, 0));
}

TEST(EmbeddedFiles, TheBuiltInterfaceIsCompleteAndDecodes) {
  auto files = config::embedded_files();
  ASSERT_NE(find_file(files, "/index.html"), nullptr);
  // Each path is compared with the one before it: strictly increasing order proves both the sort
  // and the absence of duplicates. Each body must decode to its recorded original size.
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) {
      EXPECT_LT(files[i - 1].path, files[i].path) << "the table is sorted and has no duplicates";
    }
    auto body = brotli_decode({files[i].data, files[i].size}, files[i].original_size);
    EXPECT_TRUE(body) << files[i].path << ": " << (body ? "" : body.error());
  }
  auto index = brotli_decode({find_file(files, "/index.html")->data, find_file(files, "/index.html")->size},
                             find_file(files, "/index.html")->original_size);
  ASSERT_TRUE(index);
  EXPECT_NE(index->find("<title>Quorvane 런처</title>"), std::string::npos);
  EXPECT_NE(index->find("lang=\"ko\""), std::string::npos);
}

TEST(EmbeddedFiles, RequestPathsMapToTablePaths) {
  // An empty path or a bare slash means the index page, and a query or fragment is cut off. Dot
  // segments, empty segments, a trailing slash, a backslash or a missing leading slash map to the
  // empty path, meaning no file.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/index-abc.js?v=1", "/assets/index-abc.js"},
      {"/fonts/mona-ko.woff2#x", "/fonts/mona-ko.woff2"},
      {"/assets/../index.html", ""},
      {"/./index.html", ""},
      {"/assets//a.js", ""},
      {"/assets/", ""},
      {"/a\\b", ""},
      {"index.html", ""},
  };
  for (auto [in, want] : cases) EXPECT_EQ(table_path(in), want) << in;
}

TEST(EmbeddedFiles, ContentTypesByExtension) {
  // The extension is matched regardless of case, and only in the last segment, so the dot in
  // "dir.d" gives no type.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-x.js", "text/javascript; charset=utf-8"},
      {"/assets/index-x.CSS", "text/css; charset=utf-8"},
      {"/fonts/mona-ko.woff2", "font/woff2"},
      {"/mascot/lunet-happy.webp", "image/webp"},
      {"/fonts/OFL-Unifont.txt", "text/plain; charset=utf-8"},
      {"/noext", "application/octet-stream"},
      {"/dir.d/noext", "application/octet-stream"},
  };
  for (auto [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

}  // namespace
}  // namespace qv::shell

namespace qv::shell {
namespace {

// A responder dropped without an answer answers as the scheme's other failures on the way do.
TEST(AssetScheme, ADroppedResponderAnswersTheBare500) {
  const BareAnswer dropped = AssetResponder::dropped_answer();
  const look::AssetResponse bare = look::bare_failure_response();
  EXPECT_EQ(dropped.status, bare.status);
  EXPECT_EQ(dropped.headers, bare.headers);
  // The bare response holds its body as an optional, so it is dereferenced here to compare it with
  // the dropped answer's plain body.
  EXPECT_EQ(dropped.body, *bare.body);
}

}  // namespace
}  // namespace qv::shell
