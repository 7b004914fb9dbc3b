// Our inflater: against zlib on zlib's own streams (Deflate flavour), on hand-made Deflate64 streams
// that use what only Deflate64 has, and on truncated and broken streams.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "util/zip/inflate.hpp"

namespace {

using qv::zip::InflateFlavor;
using Bytes = std::vector<std::uint8_t>;

// Serves a byte vector to the inflater at most chunk bytes per read, so tests can feed input in
// tiny pieces. It keeps a reference, so the vector must outlive it.
class MemInput final : public qv::zip::InflateInput {
 public:
  MemInput(const Bytes& data, std::size_t chunk) : data_(data), chunk_(chunk) {}
  qv::zip::Result<std::size_t> read(std::uint8_t* buf, std::size_t cap) override {
    // Returns the smallest of the caller's capacity, the chunk size and the bytes remaining. Once
    // pos_ reaches the end, every read returns 0.
    const std::size_t n = std::min({cap, chunk_, data_.size() - pos_});
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(pos_), n, buf);
    pos_ += n;
    return n;
  }

 private:
  const Bytes& data_;
  std::size_t chunk_;
  std::size_t pos_ = 0;
};

// Collects output in bytes and refuses any write that would take the total past limit_, returning
// Errc::sink with "output refused".
class VecOutput final : public qv::zip::InflateOutput {
 public:
  explicit VecOutput(std::size_t limit) : limit_(limit) {}
  qv::zip::Result<void> write(const std::uint8_t* p, std::size_t n) override {
    // The check is written as n > limit_ - size, so it cannot overflow, and size never exceeds
    // limit_. For example, with a limit of 1500000 and 1499000 bytes stored, a 2000-byte write is
    // refused.
    if (n > limit_ - bytes.size()) return qv::unexpected(qv::zip::Error{qv::zip::Errc::sink, "output refused"});
    bytes.insert(bytes.end(), p, p + n);
    return {};
  }
  Bytes bytes;

 private:
  std::size_t limit_;
};

// Runs the library inflater over in, passing in.size() as the input length and output_hint
// unchanged. The default chunk and limit mean the whole input is given in one read and the output
// is uncapped.
qv::zip::Result<Bytes> inflate(InflateFlavor flavor, const Bytes& in, std::uint64_t output_hint = 0,
                               std::size_t chunk = std::numeric_limits<std::size_t>::max(),
                               std::size_t limit = std::numeric_limits<std::size_t>::max()) {
  MemInput input(in, chunk);
  VecOutput output(limit);
  auto r = qv::zip::inflate(flavor, input, output, in.size(), output_hint);
  // The error is passed through unchanged, so tests see the inflater's own message or VecOutput's.
  if (!r) return qv::unexpected(r.error());
  return std::move(output.bytes);
}

Bytes zlib_raw(const Bytes& data, int level, int strategy) {
  z_stream zs{};
  // A windowBits of -15 makes zlib write raw Deflate with no zlib header or trailer, which is the
  // form the inflater reads.
  EXPECT_EQ(deflateInit2(&zs, level, Z_DEFLATED, -15, 9, strategy), Z_OK);
  // deflateBound plus 1024 bytes of slack, so a single Z_FINISH call can finish the whole stream.
  Bytes out(deflateBound(&zs, data.size()) + 1024);
  zs.next_in = const_cast<Bytef*>(data.data());
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  // Trims the buffer to the compressed length that zlib actually produced.
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Pseudo-text built from eight fixed words with a fixed seed, so it is the same on every run and
// compresses well. The last word is cut so the result is exactly n bytes.
Bytes sample_text(std::size_t n) {
  Bytes b;
  std::mt19937 rng(7);
  const char* words[] = {"block ", "stone ", "quorvane ", "launcher ", "natives ", "jar ", "\n", "zip "};
  while (b.size() < n) {
    const char* w = words[rng() % 8];
    b.insert(b.end(), w, w + std::char_traits<char>::length(w));
  }
  b.resize(n);
  return b;
}
// Incompressible bytes; the seed selects a different but repeatable sequence.
Bytes sample_random(std::size_t n, unsigned seed = 1) {
  Bytes b(n);
  std::mt19937 rng(seed);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// Six inputs (empty, one byte, 3 MiB of text, 300000 random bytes, 1 MiB of zeros and a
// text/random mix) times seven level/strategy pairs. Each stream is decoded with hint 0 and with
// the exact output size.
TEST(Inflate, MatchesZlibOnItsOwnStreams) {
  Bytes mixed = sample_text(200000);
  const Bytes rnd = sample_random(50000);
  // 50000 random bytes are inserted 1000 bytes into the text, and another 20000 are appended, so
  // compressible and incompressible stretches alternate.
  mixed.insert(mixed.begin() + 1000, rnd.begin(), rnd.end());
  mixed.insert(mixed.end(), rnd.begin(), rnd.begin() + 20000);
  const std::vector<Bytes> inputs = {Bytes{},           Bytes{'a'}, sample_text(3 << 20), sample_random(300000),
                                     Bytes(1 << 20, 0), mixed};
  // Level 0 gives only stored blocks. Z_HUFFMAN_ONLY uses no matches, Z_RLE uses only distance-1
  // matches, and Z_FIXED uses only fixed-code blocks.
  const std::pair<int, int> settings[] = {{0, Z_DEFAULT_STRATEGY},
                                          {1, Z_DEFAULT_STRATEGY},
                                          {6, Z_DEFAULT_STRATEGY},
                                          {9, Z_DEFAULT_STRATEGY},
                                          {6, Z_HUFFMAN_ONLY},
                                          {6, Z_RLE},
                                          {6, Z_FIXED}};
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    for (auto [level, strategy] : settings) {
      SCOPED_TRACE("input " + std::to_string(i) + " level " + std::to_string(level) + " strategy " +
                   std::to_string(strategy));
      const Bytes z = zlib_raw(inputs[i], level, strategy);
      for (std::uint64_t hint : {std::uint64_t{0}, std::uint64_t{inputs[i].size()}}) {
        auto r = inflate(InflateFlavor::deflate, z, hint);
        ASSERT_TRUE(r.has_value()) << r.error().message;
        ASSERT_TRUE(*r == inputs[i]);
      }
    }
  }
}

TEST(Inflate, InputInTinyPieces) {
  const Bytes text = sample_text(100000);
  const Bytes z = zlib_raw(text, 6, Z_DEFAULT_STRATEGY);
  const Bytes s = zlib_raw(text, 0, Z_DEFAULT_STRATEGY);  // stored blocks
  // Chunks of 1, 2, 7, 8 and 9 bytes make the inflater refill its input in the middle of codes and
  // headers; 4096 is the ordinary case.
  for (std::size_t chunk : {1, 2, 7, 8, 9, 4096}) {
    SCOPED_TRACE(chunk);
    for (const Bytes* in : {&z, &s}) {
      auto r = inflate(InflateFlavor::deflate, *in, 0, chunk);
      ASSERT_TRUE(r.has_value()) << r.error().message;
      EXPECT_TRUE(*r == text);
    }
  }
}

// Every proper prefix of the stream, from 0 bytes up to one byte short, must fail with corrupt,
// even though the hint gives the correct size. A prefix must never count as a complete stream.
TEST(Inflate, EveryTruncationFails) {
  const Bytes text = sample_text(20000);
  for (int level : {0, 6}) {
    const Bytes z = zlib_raw(text, level, Z_DEFAULT_STRATEGY);
    for (std::size_t n = 0; n < z.size(); ++n) {
      const Bytes cut(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(n));
      auto r = inflate(InflateFlavor::deflate, cut, text.size());
      ASSERT_FALSE(r.has_value()) << "prefix of " << n << " bytes decoded";
      ASSERT_EQ(r.error().code, qv::zip::Errc::corrupt) << r.error().message;
    }
  }
}

// 3 MiB of text against a 1500000-byte limit. Decoding must stop at the first refused write and
// return VecOutput's message unchanged.
TEST(Inflate, OutputErrorsStopDecoding) {
  const Bytes text = sample_text(3 << 20);
  auto r = inflate(InflateFlavor::deflate, zlib_raw(text, 6, Z_DEFAULT_STRATEGY), 0,
                   std::numeric_limits<std::size_t>::max(), 1500000);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "output refused");
}

// ---- hand-made streams --------------------------------------------------------------------------------

class BitWriter {
 public:
  // Appends the low n bits of value, least significant first. Deflate uses this order for header
  // fields and extra bits.
  void bits(std::uint32_t value, unsigned n) {
    for (unsigned i = 0; i < n; ++i) bit((value >> i) & 1);
  }
  void code(std::uint32_t c, unsigned len) {  // Huffman codes go most significant bit first
    // i counts down from len - 1 to 0.
    for (unsigned i = len; i-- > 0;) bit((c >> i) & 1);
  }
  // Fixed Huffman code. Symbols 0–143 get 8-bit codes from 0x30, 144–255 get 9-bit codes from
  // 0x190, 256–279 get 7-bit codes from 0, and 280–287 get 8-bit codes from 0xC0. For example, 'x'
  // (120) becomes 0x30 + 120 = 0xA8 in 8 bits.
  void fixed_symbol(unsigned sym) {
    if (sym < 144)
      code(0x30 + sym, 8);
    else if (sym < 256)
      code(0x190 + sym - 144, 9);
    else if (sym < 280)
      code(sym - 256, 7);
    else
      code(0xC0 + sym - 280, 8);
  }
  // Writes a stored block: the header bits, padding to a byte boundary, LEN and its complement
  // NLEN as little-endian 16-bit values, then the raw data. Only two size bytes are written, so
  // data must be at most 65535 bytes.
  void stored(const Bytes& data, bool final_block) {
    bits(final_block ? 1 : 0, 1);
    bits(0, 2);
    // Setting n_ to 0 makes the next bit start a new byte, which leaves the rest of the current
    // byte as zero padding.
    n_ = 0;  // align to a byte
    out.insert(out.end(), {static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(data.size() >> 8),
                           static_cast<std::uint8_t>(~data.size()), static_cast<std::uint8_t>(~data.size() >> 8)});
    out.insert(out.end(), data.begin(), data.end());
  }
  // The stream built so far; its last byte may be only partly filled.
  Bytes out;

 private:
  // Starts a new zero byte whenever the previous one is full, then ORs the bit in at position n_.
  // n_ wraps from 7 back to 0.
  void bit(unsigned b) {
    if (n_ == 0) out.push_back(0);
    out.back() |= static_cast<std::uint8_t>(b << n_);
    n_ = (n_ + 1) & 7;
  }
  unsigned n_ = 0;
};

// One literal 'x', then a match of length 65538 at distance 1, which repeats it 65538 times. The
// result is 65539 'x's followed by 'y'.
TEST(Inflate, Deflate64LengthCode285HasSixteenExtraBits) {
  BitWriter w;
  w.bits(1, 1);  // final
  w.bits(1, 2);  // fixed codes
  w.fixed_symbol('x');
  w.fixed_symbol(285);
  // In Deflate64, symbol 285 has base 3 and 16 extra bits, so 65535 gives 3 + 65535 = 65538.
  w.bits(65535, 16);  // length 3 + 65535
  w.code(0, 5);       // distance 1
  w.fixed_symbol('y');
  w.fixed_symbol(256);
  auto r = inflate(InflateFlavor::deflate64, w.out);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  Bytes want(65539, 'x');
  want.push_back('y');
  EXPECT_TRUE(*r == want);
  auto plain = inflate(InflateFlavor::deflate, w.out);  // there, 285 is 258 with no extra bits
  // Plain Deflate reads those 16 bits as further symbols. The test accepts either a failure or
  // different output.
  EXPECT_FALSE(plain.has_value() && *plain == want);
}

// Distance codes 30 and 31 exist only in Deflate64, with bases 32769 and 49153 and 14 extra bits
// each. With extra 5000 the distances are 37769 and 54153, both within the 60000-byte history.
TEST(Inflate, Deflate64DistanceCodes30And31) {
  const Bytes history = sample_random(60000, 3);
  for (unsigned sym : {30u, 31u}) {
    SCOPED_TRACE(sym);
    const unsigned extra = 5000;
    const std::size_t distance = (sym == 30 ? 32769 : 49153) + extra;
    BitWriter w;
    // The history goes into a non-final stored block, so every byte is already in the window when
    // the fixed block refers back to it.
    w.stored(history, false);
    w.bits(1, 1);
    w.bits(1, 2);
    w.fixed_symbol(264);  // length 10
    // Fixed-code distance symbols are plain 5-bit codes, so the symbol number is written directly.
    w.code(sym, 5);
    w.bits(extra, 14);
    w.fixed_symbol(256);
    auto r = inflate(InflateFlavor::deflate64, w.out);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    Bytes want = history;
    // Expected output: the history, followed by the 10 bytes that start distance bytes before its
    // end.
    want.insert(want.end(), history.end() - static_cast<std::ptrdiff_t>(distance),
                history.end() - static_cast<std::ptrdiff_t>(distance) + 10);
    EXPECT_TRUE(*r == want);
    auto plain = inflate(InflateFlavor::deflate, w.out);
    // Plain Deflate must reject symbols 30 and 31 outright.
    ASSERT_FALSE(plain.has_value());
    EXPECT_NE(plain.error().message.find("invalid distance code"), std::string::npos);
  }
}

// A dynamic block whose codes are up to 15 bits long (literal/length) and 9 bits long (distance): longer
// than the first-level tables, so decoding goes through the second-level ones.
TEST(Inflate, LongCodesUseSecondLevelTables) {
  // Literal/length lengths go in slots 0–259 and distance lengths in 260–269, in the same order
  // they are sent.
  std::vector<std::uint8_t> lengths(260 + 10, 0);
  const unsigned lit_syms[16] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 256, 257, 258, 259};
  // The 16 literal/length symbols get lengths 1 to 15, with the last two both 15. The weights 1/2
  // + 1/4 + … + 2/32768 then sum to exactly one, which makes a complete code.
  for (unsigned i = 0; i < 16; ++i) lengths[lit_syms[i]] = static_cast<std::uint8_t>(std::min(i + 1, 15u));
  // In the same way, the 10 distance symbols get lengths 1 to 9, two of them length 9, which is
  // also a complete code.
  for (unsigned i = 0; i < 10; ++i) lengths[260 + i] = static_cast<std::uint8_t>(std::min(i + 1, 9u));
  // Canonical Huffman codes: within each length, symbols get consecutive codes in symbol order,
  // and the next code doubles on moving to the next length. For example, lengths 1, 2, 3, 3 give
  // 0, 10, 110, 111.
  auto canonical = [](const std::uint8_t* len, unsigned n) {
    std::vector<std::uint32_t> code(n);
    unsigned next = 0;
    for (unsigned l = 1; l <= 15; ++l) {
      for (unsigned s = 0; s < n; ++s) {
        if (len[s] == l) code[s] = next++;
      }
      next <<= 1;
    }
    return code;
  };
  const auto lit = canonical(lengths.data(), 260);
  const auto dist = canonical(lengths.data() + 260, 10);

  BitWriter w;
  w.bits(5, 3);   // final, dynamic
  w.bits(3, 5);   // 260 literal/length codes
  w.bits(9, 5);   // 10 distance codes
  w.bits(15, 4);  // 19 code length codes: 0..15 have 4-bit codes (canonical code = the symbol), 16..18 none
  // The code-length code lengths are sent in this fixed Deflate order, 3 bits each.
  const unsigned order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  for (unsigned sym : order) w.bits(sym <= 15 ? 4 : 0, 3);
  // The code for each code-length symbol equals the symbol, so each length is written as its own
  // value in 4 bits.
  for (std::uint8_t l : lengths) w.code(l, 4);

  Bytes want;
  auto literal = [&](char c) {
    w.code(lit[static_cast<unsigned char>(c)], lengths[static_cast<unsigned char>(c)]);
    want.push_back(static_cast<std::uint8_t>(c));
  };
  // Sends a length symbol, a distance symbol and its extra bits. It then extends want by copying
  // one byte at a time from distance back, so an overlapping copy such as distance 1 repeats the
  // last byte.
  auto match = [&](unsigned length, unsigned dist_sym, unsigned extra_bits, unsigned extra, unsigned distance) {
    w.code(lit[254 + length], lengths[254 + length]);  // lengths 3, 4, 5 are symbols 257, 258, 259
    w.code(dist[dist_sym], lengths[260 + dist_sym]);
    w.bits(extra, extra_bits);
    for (unsigned i = 0; i < length; ++i) want.push_back(want[want.size() - distance]);
  };
  // 7 and 12 have no common factor, so the 36 literals run through all 12 letters three times
  // each.
  for (int i = 0; i < 36; ++i) literal(static_cast<char>('a' + (i * 7) % 12));
  match(3, 8, 3, 2, 19);  // distance code 8: 17 + 2
  match(4, 9, 3, 7, 32);  // distance code 9: 25 + 7
  match(5, 0, 0, 0, 1);
  literal('l');
  w.code(lit[256], lengths[256]);

  // Both flavours must decode this block the same way, since code lengths up to 15 and distance
  // codes 0–9 mean the same in each.
  for (auto flavor : {InflateFlavor::deflate, InflateFlavor::deflate64}) {
    auto r = inflate(flavor, w.out);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_TRUE(*r == want);
  }
}

// Each case writes a stream broken in one way. The decoder must fail with corrupt and a message
// that contains the case's text.
TEST(Inflate, BrokenStreams) {
  struct Case {
    const char* message;
    std::function<void(BitWriter&)> write;
  };
  const Case cases[] = {
      {"invalid block type", [](BitWriter& w) { w.bits(7, 3); }},
      {"stored block length does not match its complement",
       [](BitWriter& w) {
         w.stored(Bytes{1, 2, 3}, true);
         // out[0] holds the three header bits and the padding, so out[1] is the low byte of LEN.
         // Flipping a bit there makes LEN disagree with NLEN.
         w.out[1] ^= 1;
       }},
      {"distance too far back",
       [](BitWriter& w) {
         // The value 3 in 3 bits sets the final bit and selects block type 1, fixed codes.
         w.bits(3, 3);
         w.fixed_symbol('a');
         w.fixed_symbol(257);
         w.code(1, 5);  // distance 2, one byte written
         w.fixed_symbol(256);
       }},
      {"invalid literal/length code",
       [](BitWriter& w) {
         w.bits(3, 3);
         // Symbol 286 has a fixed code but no meaning as a length.
         w.fixed_symbol(286);
       }},
      {"ends before its final block",
       [](BitWriter& w) {
         // A complete but non-final block, followed by nothing.
         w.stored(Bytes{1, 2, 3}, false);
       }},
      {"ends before its final block",
       [](BitWriter& w) {
         w.stored(Bytes(100, 1), true);
         // Dropping the last data byte leaves the final stored block one byte short.
         w.out.resize(w.out.size() - 1);
       }},
      {"too many length or distance symbols",
       [](BitWriter& w) {
         w.bits(5, 3);   // final, dynamic
         w.bits(30, 5);  // 287 literal/length codes
         w.bits(0, 5);
         w.bits(0, 4);
       }},
      {"invalid code lengths set",
       [](BitWriter& w) {
         w.bits(5, 3);
         w.bits(0, 5);
         w.bits(0, 5);
         w.bits(15, 4);
         for (int i = 0; i < 19; ++i) w.bits(1, 3);  // 19 codes of length 1: over-subscribed
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    BitWriter w;
    c.write(w);
    // Every case runs with the Deflate64 flavour.
    auto r = inflate(InflateFlavor::deflate64, w.out);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, qv::zip::Errc::corrupt);
    EXPECT_NE(r.error().message.find(c.message), std::string::npos) << r.error().message;
  }
}

}  // namespace
