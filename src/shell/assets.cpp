/*
 * Serves the interface files embedded in the program. A caller turns the request path into a table
 * key with table_path, where an empty result means no such file. It looks that key up with
 * find_file and expands the stored Brotli bytes with brotli_decode to the size the entry records.
 * content_type_for chooses the answer's type from the extension. The functions share no state.
 */
#include "shell/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace qv::shell {

const config::EmbeddedFile* find_file(std::span<const config::EmbeddedFile> files, std::string_view path) {
  // The comparator takes the entry first and the searched path second, as lower_bound needs; the
  // search is correct only while the table is sorted by path in ascending order.
  auto it = std::lower_bound(files.begin(), files.end(), path,
                             [](const config::EmbeddedFile& f, std::string_view p) { return f.path < p; });
  // lower_bound stops at the first entry not less than the path, which may be a different one:
  // looking up an absent "/a.js" can land on "/b.js", hence the equality test.
  if (it == files.end() || it->path != path) return nullptr;
  return &*it;
}

qv::expected<std::string, std::string> brotli_decode(std::span<const unsigned char> data, std::size_t expected_size) {
  // The deleter frees the decoder on every return path below.
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> st(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!st) return qv::unexpected(std::string("brotli: out of memory"));
  // The output is allocated at the expected size and the decoder writes straight into it, so it
  // never grows; a larger stream shows up as NEEDS_MORE_OUTPUT.
  std::string out(expected_size, '\0');
  std::size_t avail_in = data.size();
  const std::uint8_t* next_in = data.data();
  std::size_t avail_out = out.size();
  auto* next_out = reinterpret_cast<std::uint8_t*>(out.data());
  // Every case returns, so the body runs once: the whole input and the full-size output are
  // offered in a single call.
  for (;;) {
    BrotliDecoderResult r =
        BrotliDecoderDecompressStream(st.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    switch (r) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (avail_in != 0) return qv::unexpected(std::string("brotli: bytes after the end of the stream"));
        // Space left over means fewer bytes came out than expected, e.g. 8 decoded into a buffer
        // of 10.
        if (avail_out != 0) return qv::unexpected(std::string("brotli: the stream is shorter than expected"));
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        return qv::unexpected(std::string("brotli: the stream is longer than expected"));
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        return qv::unexpected(std::string("brotli: the stream ends early"));
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return qv::unexpected(std::string("brotli: ") + BrotliDecoderErrorString(BrotliDecoderGetErrorCode(st.get())));
    }
  }
}

std::string_view content_type_for(std::string_view path) {
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  // A dot before the last slash belongs to a directory, so "/v1.2/readme" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  // Only the text after the last dot counts, lowercased: "LOGO.PNG" gives "png", "a.tar.gz" gives
  // "gz" (not listed), and "/file." gives "" (not listed).
  std::string ext(path.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  struct Kind {
    std::string_view ext, type;
  };
  static constexpr Kind kinds[] = {
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"webp", "image/webp"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"ico", "image/x-icon"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"txt", "text/plain; charset=utf-8"},
      {"wasm", "application/wasm"},
      {"map", "application/json"},
  };
  for (const auto& k : kinds) {
    if (k.ext == ext) return k.type;
  }
  return "application/octet-stream";
}

std::string table_path(std::string_view p) {
  // The query and fragment are cut before any check, so "/?x" becomes "/" and maps to the entry
  // page.
  if (auto cut = p.find_first_of("?#"); cut != std::string_view::npos) p = p.substr(0, cut);
  if (p.empty() || p == "/") return "/index.html";
  if (p.front() != '/' || p.find('\\') != std::string_view::npos) return {};
  std::size_t i = 1;
  // `<=` lets a trailing slash yield a final empty segment, which is rejected. For "/a/b.js" (size
  // 7) the segments are "a", then "b.js", after which i becomes 8 and the loop ends.
  while (i <= p.size()) {
    std::size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view seg = p.substr(i, j - i);
    if (seg.empty() || seg == "." || seg == "..") return {};
    i = j + 1;
  }
  return std::string(p);
}

}  // namespace qv::shell
