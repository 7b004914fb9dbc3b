// Our own table-driven inflater for raw Deflate and Deflate64 streams. zlib has no Deflate64 decoder,
// so zip members of method 9 go through this one; the plain Deflate flavour exists so the decoder can
// be checked against zlib on the same data.
//
// Deflate64 differs from Deflate in three places: a 64 KiB window, length code 285 meaning base 3 with
// 16 extra bits (lengths up to 65538), and distance codes 30 and 31 (base 32769 and 49153, 14 extra
// bits each).
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/zip/zip.hpp"

namespace qv::zip {

// Pulls compressed bytes: fills up to `capacity` bytes and answers how many; 0 means no more input.
class InflateInput {
 public:
  virtual Result<std::size_t> read(std::uint8_t* buffer, std::size_t capacity) = 0;

 protected:
  ~InflateInput() = default;
};

// Receives decompressed bytes in order.
class InflateOutput {
 public:
  virtual Result<void> write(const std::uint8_t* data, std::size_t size) = 0;

 protected:
  ~InflateOutput() = default;
};

enum class InflateFlavor { deflate, deflate64 };

// Decodes one raw stream (no zlib or gzip wrapper) up to and including its final block; input after
// the final block is left unread. `input_hint` and `output_hint` (the expected compressed and
// decompressed sizes, 0 when unknown) only size the buffers. Errors: Errc::corrupt for malformed or
// truncated data; errors of the input or output are handed back unchanged.
Result<void> inflate(InflateFlavor flavor, InflateInput& input, InflateOutput& output, std::uint64_t input_hint,
                     std::uint64_t output_hint);

}  // namespace qv::zip
