/*
 * Decodes one zip member's compressed bytes into a sink. MemberInput hands out the member's byte
 * range of the Source in pieces, and MemberOutput counts and checksums each piece, refusing output
 * past the declared size, before passing it to the sink; finish compares the totals at the end.
 * decode_member picks a decoder by method number, and the zlib, libbz2, liblzma and libzstd
 * decoders all run inside drive, which refills a bounded input buffer and forwards each step's
 * output.
 */
#include "util/zip/codecs.hpp"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace qv::zip {
namespace {

constexpr std::size_t kMaxBuffer = 256u << 10;
// XZ members name their dictionary size themselves; above this the member is refused rather than
// allocated (xz -9 needs 65 MiB).
constexpr std::uint64_t kXzMemoryLimit = 256u << 20;

Error corrupt(std::string what) { return Error{Errc::corrupt, "zip: " + std::move(what)}; }

// Buffers are left uninitialised; only bytes a read or a decoder has written are used.
std::unique_ptr<std::uint8_t[]> buffer(std::size_t n) { return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[n]); }

// Buffer sizes: no bigger than the member needs, at most kMaxBuffer.
std::size_t input_size(const MemberInput& in) {
  // A 5-byte member gets a 16-byte input buffer, a 10 MiB member 262144 bytes.
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(in.size(), 16, kMaxBuffer));
}
std::size_t output_size(const MemberOutput& out) {
  // The +1 leaves room for one byte past the declared size: an empty member still gets 64 bytes, a
  // 1000-byte one 1001.
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(out.declared_size() + 1, 64, kMaxBuffer));
}

Result<void> decode_stored(MemberInput& in, MemberOutput& out) {
  // Stored data is copied as it is, so its two sizes must agree.
  if (in.size() != out.declared_size()) return qv::unexpected(corrupt("stored member's sizes differ"));
  auto buf = buffer(input_size(in));
  for (;;) {
    auto n = in.read(buf.get(), input_size(in));
    if (!n) return qv::unexpected(std::move(n).error());
    if (*n == 0) return {};
    if (auto w = out.write(buf.get(), *n); !w) return w;
  }
}

// The loop shared by the streaming decompressors of zlib, libbz2, liblzma and libzstd. `step` runs
// the decoder once over (input, output) and answers whether the stream has ended; it must report how
// much it consumed and produced. A step that neither consumes nor produces while input is left is an
// error, so no decoder can spin.
struct Step {
  std::size_t consumed = 0;
  std::size_t produced = 0;
  bool ended = false;
};

template <class StepFn>
Result<void> drive(MemberInput& in, MemberOutput& out, const char* name, StepFn step,
                   const std::uint8_t* prefix = nullptr, std::size_t prefix_size = 0) {
  // The input buffer must also hold the whole prefix, which is copied in before the first read.
  const std::size_t in_cap = std::max(input_size(in), prefix_size);
  const std::size_t out_cap = output_size(out);
  auto ibuf = buffer(in_cap);
  auto obuf = buffer(out_cap);
  const std::uint8_t* next = ibuf.get();
  std::size_t avail = 0;
  bool input_done = false;
  if (prefix_size > 0) {
    std::memcpy(ibuf.get(), prefix, prefix_size);
    avail = prefix_size;
  }
  for (;;) {
    // Refills only once the decoder has taken everything; after the read that returns 0,
    // input_done stays set and no further reads happen.
    if (avail == 0 && !input_done) {
      auto n = in.read(ibuf.get(), in_cap);
      if (!n) return qv::unexpected(std::move(n).error());
      input_done = *n == 0;
      next = ibuf.get();
      avail = *n;
    }
    // input_done lets liblzma switch to finishing; the zlib and libbz2 steps ignore it.
    auto s = step(next, avail, obuf.get(), out_cap, input_done);
    if (!s) return qv::unexpected(std::move(s).error());
    next += s->consumed;
    avail -= s->consumed;
    if (s->produced > 0) {
      if (auto w = out.write(obuf.get(), s->produced); !w) return w;
    }
    if (s->ended) return {};
    // A step without progress is an error either way: with input exhausted the stream was cut
    // short, with input left the decoder is stuck. When more can still be read, avail is 0 and the
    // next pass reads it.
    if (s->consumed == 0 && s->produced == 0) {
      if (avail == 0 && input_done) return qv::unexpected(corrupt(std::string(name) + " data ends early"));
      if (avail > 0) return qv::unexpected(corrupt(std::string(name) + " decoder made no progress"));
    }
  }
}

Result<void> decode_zlib(MemberInput& in, MemberOutput& out) {
  z_stream zs{};
  // Window bits of -15 select raw Deflate with a 32 KiB window and no zlib header or trailer.
  if (inflateInit2(&zs, -15) != Z_OK) return qv::unexpected(Error{Errc::io, "zip: cannot start the Deflate decoder"});
  struct End {
    z_stream* z;
    ~End() { inflateEnd(z); }
  } end{&zs};
  return drive(in, out, "Deflate",
               [&](const std::uint8_t* src, std::size_t n, std::uint8_t* dst, std::size_t cap, bool) -> Result<Step> {
                 zs.next_in = const_cast<Bytef*>(src);
                 zs.avail_in = static_cast<uInt>(n);
                 zs.next_out = dst;
                 zs.avail_out = static_cast<uInt>(cap);
                 // Z_FINISH: a member that fits the buffers decodes in one call without a sliding window;
                 // otherwise zlib carries on as with Z_NO_FLUSH (and answers Z_BUF_ERROR meanwhile).
                 const int rc = ::inflate(&zs, Z_FINISH);
                 Step s{n - zs.avail_in, cap - zs.avail_out, rc == Z_STREAM_END};
                 // Z_BUF_ERROR only means no progress was possible in this call; drive decides
                 // whether that is an error.
                 if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                   return qv::unexpected(corrupt(std::string("corrupt Deflate data: ") + (zs.msg ? zs.msg : "error")));
                 }
                 return s;
               });
}

Result<void> decode_bzip2(MemberInput& in, MemberOutput& out) {
  bz_stream bs{};
  // No verbose output, and the normal rather than the small-memory algorithm.
  if (BZ2_bzDecompressInit(&bs, 0, 0) != BZ_OK) {
    return qv::unexpected(Error{Errc::io, "zip: cannot start the BZIP2 decoder"});
  }
  struct End {
    bz_stream* b;
    ~End() { BZ2_bzDecompressEnd(b); }
  } end{&bs};
  return drive(in, out, "BZIP2",
               [&](const std::uint8_t* src, std::size_t n, std::uint8_t* dst, std::size_t cap, bool) -> Result<Step> {
                 bs.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(src));
                 bs.avail_in = static_cast<unsigned>(n);
                 bs.next_out = reinterpret_cast<char*>(dst);
                 bs.avail_out = static_cast<unsigned>(cap);
                 const int rc = BZ2_bzDecompress(&bs);
                 Step s{n - bs.avail_in, cap - bs.avail_out, rc == BZ_STREAM_END};
                 // Any other code is reported with its number.
                 if (rc != BZ_OK && rc != BZ_STREAM_END) {
                   return qv::unexpected(corrupt("corrupt BZIP2 data (error " + std::to_string(rc) + ")"));
                 }
                 return s;
               });
}

const char* lzma_text(lzma_ret rc) {
  switch (rc) {
    case LZMA_MEM_ERROR:
      return "out of memory";
    case LZMA_MEMLIMIT_ERROR:
      return "needs too much memory";
    case LZMA_FORMAT_ERROR:
      return "bad header";
    case LZMA_OPTIONS_ERROR:
      return "unsupported options";
    case LZMA_DATA_ERROR:
      return "corrupt data";
    case LZMA_BUF_ERROR:
      return "data ends early";
    default:
      return "error";
  }
}

Result<void> run_lzma(lzma_stream& ls, MemberInput& in, MemberOutput& out, const char* name,
                      const std::uint8_t* prefix = nullptr, std::size_t prefix_size = 0) {
  struct End {
    lzma_stream* l;
    ~End() { lzma_end(l); }
  } end{&ls};
  return drive(
      in, out, name,
      [&](const std::uint8_t* src, std::size_t n, std::uint8_t* dst, std::size_t cap, bool done) -> Result<Step> {
        ls.next_in = src;
        ls.avail_in = n;
        ls.next_out = dst;
        ls.avail_out = cap;
        // LZMA_FINISH once the input is exhausted lets liblzma report a stream that was cut short.
        const lzma_ret rc = lzma_code(&ls, done ? LZMA_FINISH : LZMA_RUN);
        Step s{n - ls.avail_in, cap - ls.avail_out, rc == LZMA_STREAM_END};
        if (rc != LZMA_OK && rc != LZMA_STREAM_END) {
          // A buffer error without progress is left to drive, which words it as data ending early.
          if (rc == LZMA_BUF_ERROR && s.consumed == 0 && s.produced == 0) return s;  // drive() reports it
          return qv::unexpected(corrupt(std::string(name) + " member: " + lzma_text(rc)));
        }
        return s;
      },
      prefix, prefix_size);
}

// Zip method 14: version (2 bytes), properties size (2 bytes, 5), the LZMA properties, then raw LZMA.
// liblzma reads it through its .lzma ("alone") decoder behind a synthesised 13-byte header: the
// properties and the uncompressed size, or "unknown" when the member ends with an end-of-stream marker.
Result<void> decode_lzma(bool eos, MemberInput& in, MemberOutput& out) {
  // The first 9 bytes: two of version, two of properties size, five of properties.
  std::uint8_t head[9];
  auto n = in.read(head, sizeof head);
  if (!n) return qv::unexpected(std::move(n).error());
  if (*n < sizeof head) return qv::unexpected(corrupt("LZMA member header is truncated"));
  const unsigned props_size = head[2] | (head[3] << 8);
  if (props_size != 5) return qv::unexpected(corrupt("LZMA member has properties of an unexpected size"));

  std::uint8_t alone[13];
  alone[0] = head[4];
  // The dictionary never needs to be larger than the member itself; capping it bounds the memory a
  // hostile header can ask for.
  std::uint64_t dict = head[5] | (head[6] << 8) | (head[7] << 16) | (std::uint64_t{head[8]} << 24);
  // A declared size of 1000 caps an 8 MiB dictionary at the 4096 floor; a 1 MiB member keeps at
  // most 1 MiB.
  dict = std::min<std::uint64_t>(dict, std::max<std::uint64_t>(out.declared_size(), 4096));
  for (int i = 0; i < 4; ++i) alone[1 + i] = static_cast<std::uint8_t>(dict >> (8 * i));
  // All ones is the .lzma header's value for an unknown size, leaving the end to the marker.
  const std::uint64_t size = eos ? ~std::uint64_t{0} : out.declared_size();
  for (int i = 0; i < 8; ++i) alone[5 + i] = static_cast<std::uint8_t>(size >> (8 * i));

  lzma_stream ls = LZMA_STREAM_INIT;
  // No memory limit is set here; the dictionary cap above bounds the allocation instead.
  if (lzma_alone_decoder(&ls, UINT64_MAX) != LZMA_OK) {
    return qv::unexpected(Error{Errc::io, "zip: cannot start the LZMA decoder"});
  }
  // The header travels as drive's prefix, so liblzma sees it before the member's raw LZMA data.
  return run_lzma(ls, in, out, "LZMA", alone, sizeof alone);
}

Result<void> decode_xz(MemberInput& in, MemberOutput& out) {
  lzma_stream ls = LZMA_STREAM_INIT;
  // kXzMemoryLimit makes liblzma refuse streams needing more memory, and flags 0 decode a single
  // stream.
  if (lzma_stream_decoder(&ls, kXzMemoryLimit, 0) != LZMA_OK) {
    return qv::unexpected(Error{Errc::io, "zip: cannot start the XZ decoder"});
  }
  return run_lzma(ls, in, out, "XZ");
}

// Zstandard: one or more frames, nothing else.
Result<void> decode_zstd(MemberInput& in, MemberOutput& out) {
  ZSTD_DCtx* dctx = ZSTD_createDCtx();
  if (dctx == nullptr) return qv::unexpected(Error{Errc::io, "zip: cannot start the Zstandard decoder"});
  struct End {
    ZSTD_DCtx* d;
    ~End() { ZSTD_freeDCtx(d); }
  } end{dctx};
  std::size_t last = 1;  // 0 once a frame has been completely decoded and flushed
  return drive(
      in, out, "Zstandard",
      [&](const std::uint8_t* src, std::size_t n, std::uint8_t* dst, std::size_t cap, bool done) -> Result<Step> {
        // Once the input is used up, the step reports an end only if the last frame was complete;
        // otherwise drive reports the data as ending early.
        if (n == 0 && done) return Step{0, 0, last == 0};
        ZSTD_inBuffer ib{src, n, 0};
        ZSTD_outBuffer ob{dst, cap, 0};
        const std::size_t rc = ZSTD_decompressStream(dctx, &ob, &ib);
        if (ZSTD_isError(rc)) {
          return qv::unexpected(corrupt(std::string("corrupt Zstandard data: ") + ZSTD_getErrorName(rc)));
        }
        last = rc;
        // Frames may follow one another, so decoding never ends before the input does.
        return Step{ib.pos, ob.pos, false};
      });
}

}  // namespace

Result<std::size_t> MemberInput::read(std::uint8_t* buffer, std::size_t capacity) {
  // Reads never run past the member's remaining bytes; once left_ is 0 every read returns 0.
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, left_));
  if (n == 0) return std::size_t{0};
  if (auto r = source_.read_at(offset_, buffer, n); !r) return qv::unexpected(std::move(r).error());
  offset_ += n;
  left_ -= n;
  return n;
}

Result<void> MemberOutput::write(const std::uint8_t* data, std::size_t size) {
  // Comparing against what is left cannot overflow, unlike written_ + size.
  if (size > declared_size_ - written_) return qv::unexpected(corrupt("member is larger than its declared size"));
  crc_ = static_cast<std::uint32_t>(crc32_z(crc_, data, size));
  written_ += size;
  // A sink error stops decoding, as drive returns it at once.
  return sink_(std::span<const std::uint8_t>(data, size));
}

Result<void> MemberOutput::finish() const {
  // Size is checked before the CRC, so a short member reports its length rather than a CRC
  // mismatch.
  if (written_ != declared_size_) return qv::unexpected(corrupt("member is shorter than its declared size"));
  if (crc_ != declared_crc_) return qv::unexpected(corrupt("CRC-32 mismatch"));
  return {};
}

Result<void> decode_member(std::uint16_t m, bool lzma_eos, MemberInput& in, MemberOutput& out) {
  switch (m) {
    case method::stored:
      return decode_stored(in, out);
    case method::deflate:
      return decode_zlib(in, out);
    case method::deflate64:
      // Deflate64 goes to inflate with its flavor and both sizes instead of through drive.
      return inflate(InflateFlavor::deflate64, in, out, in.size(), out.declared_size());
    case method::bzip2:
      return decode_bzip2(in, out);
    case method::lzma:
      return decode_lzma(lzma_eos, in, out);
    case method::zstd:
    case method::zstd_old:
      return decode_zstd(in, out);
    case method::xz:
      return decode_xz(in, out);
    default:
      return qv::unexpected(Error{Errc::unsupported, "zip: unsupported compression method " + std::to_string(m)});
  }
}

}  // namespace qv::zip
