// The interface files built into the program: each stored Brotli-compressed under its absolute path.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace qv::config {

struct EmbeddedFile {
  std::string_view path;  // with its leading "/", e.g. "/index.html"
  const unsigned char* data;
  std::size_t size;           // compressed size
  std::size_t original_size;  // size after decompression
};

// Sorted by path in byte order (generated at build time from the interface build).
std::span<const EmbeddedFile> embedded_files();

}  // namespace qv::config
