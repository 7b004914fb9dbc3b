// Decoding of one member's compressed bytes, by method. Internal to the zip reader.
#pragma once

#include <cstdint>
#include <memory>

#include "util/zip/inflate.hpp"
#include "util/zip/source.hpp"
#include "util/zip/zip.hpp"

namespace qv::zip {

// The member's compressed bytes, read in order from [offset, offset + size) of the source.
class MemberInput final : public InflateInput {
 public:
  MemberInput(const Source& source, std::uint64_t offset, std::uint64_t size)
      : source_(source), offset_(offset), left_(size), size_(size) {}
  Result<std::size_t> read(std::uint8_t* buffer, std::size_t capacity) override;
  std::uint64_t size() const { return size_; }
  std::uint64_t left() const { return left_; }

 private:
  const Source& source_;
  std::uint64_t offset_;
  std::uint64_t left_;
  std::uint64_t size_;
};

// Checks the decompressed bytes against the declared size and CRC-32 and passes them to the sink.
class MemberOutput final : public InflateOutput {
 public:
  MemberOutput(const Sink& sink, std::uint64_t declared_size, std::uint32_t declared_crc)
      : sink_(sink), declared_size_(declared_size), declared_crc_(declared_crc) {}
  Result<void> write(const std::uint8_t* data, std::size_t size) override;
  // Called once the compressed stream has ended: the size and CRC-32 must match.
  Result<void> finish() const;
  std::uint64_t written() const { return written_; }
  std::uint64_t declared_size() const { return declared_size_; }

 private:
  const Sink& sink_;
  std::uint64_t declared_size_;
  std::uint32_t declared_crc_;
  std::uint64_t written_ = 0;
  std::uint32_t crc_ = 0;
};

// Decodes the member's whole compressed stream into `out` (without calling finish()).
// `lzma_eos` is general-purpose bit 1 (an LZMA member ends with an end-of-stream marker).
Result<void> decode_member(std::uint16_t method, bool lzma_eos, MemberInput& in, MemberOutput& out);

}  // namespace qv::zip
