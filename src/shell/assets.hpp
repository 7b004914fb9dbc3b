// Serving the embedded interface files: lookup by path, Brotli decoding, content types.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "config/embedded_files.hpp"
#include "util/expected.hpp"

namespace qv::shell {

// The entry whose path equals `path` exactly (the table is sorted by path), or nullptr.
const config::EmbeddedFile* find_file(std::span<const config::EmbeddedFile> files, std::string_view path);

// Decodes one complete Brotli stream. A corrupted stream, trailing bytes after its end, a stream that
// ends while the decoder still wants input, or output of another size than `expected_size` is an error.
qv::expected<std::string, std::string> brotli_decode(std::span<const unsigned char> data, std::size_t expected_size);

// The content type answered for a path, from its extension.
std::string_view content_type_for(std::string_view path);

// Maps a request path of the interface's origin to a table path: "" and "/" name the entry page; a
// query or fragment is dropped; paths with "..", "\" or an empty segment give "" (no such file).
std::string table_path(std::string_view request_path);

}  // namespace qv::shell
