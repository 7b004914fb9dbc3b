#include "util/zip/inflate.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>

namespace qv::zip {
namespace {

// ---- Huffman decoding tables -------------------------------------------------------------------------
//
// A table entry is 32 bits:
//   bits 0-4   number of bits to consume (for a subtable link: the primary index bits)
//   bits 5-7   kind
//   bits 8-12  extra bits that follow the code (length and distance), or a subtable's index bits
//   bits 16-31 value: the literal byte, the length or distance base, the code length symbol, or the
//              subtable's first index
// Codes up to `primary bits` long resolve in one look-up; longer ones go through a second-level table.

constexpr std::uint32_t kLiteral = 0u << 5;
constexpr std::uint32_t kBase = 1u << 5;  // length base, distance base or code length symbol
constexpr std::uint32_t kEnd = 2u << 5;
constexpr std::uint32_t kSub = 3u << 5;
constexpr std::uint32_t kInvalid = 4u << 5;
constexpr std::uint32_t kKindMask = 7u << 5;

constexpr std::uint32_t entry(std::uint32_t kind, std::uint32_t extra, std::uint32_t value) {
  return kind | (extra << 8) | (value << 16);
}
constexpr unsigned bits_of(std::uint32_t e) { return e & 31; }
constexpr unsigned extra_of(std::uint32_t e) { return (e >> 8) & 31; }
constexpr unsigned value_of(std::uint32_t e) { return e >> 16; }

constexpr unsigned kLitPrimary = 11;
constexpr unsigned kDistPrimary = 8;
constexpr unsigned kClenPrimary = 7;
constexpr unsigned kMaxCodeBits = 15;
// Worst case: every code longer than the primary bits gets its own full-size subtable.
constexpr std::size_t kLitTableSize = (1u << kLitPrimary) + 288 * (1u << (kMaxCodeBits - kLitPrimary));
constexpr std::size_t kDistTableSize = (1u << kDistPrimary) + 32 * (1u << (kMaxCodeBits - kDistPrimary));
constexpr std::size_t kClenTableSize = 1u << kClenPrimary;

constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                         49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                         2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::uint8_t kDistExtra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                         7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
constexpr std::uint8_t kClenOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

std::uint32_t literal_length_entry(unsigned sym, bool d64) {
  if (sym < 256) return entry(kLiteral, 0, sym);
  if (sym == 256) return entry(kEnd, 0, 0);
  if (sym > 285) return kInvalid;
  if (sym == 285 && d64) return entry(kBase, 16, 3);
  return entry(kBase, kLengthExtra[sym - 257], kLengthBase[sym - 257]);
}
std::uint32_t distance_entry(unsigned sym, bool d64) {
  if (sym >= 32 || (sym >= 30 && !d64)) return kInvalid;
  return entry(kBase, kDistExtra[sym], kDistBase[sym]);
}
std::uint32_t clen_entry(unsigned sym, bool) { return entry(kBase, 0, sym); }

enum class BuildResult { ok, empty, bad };

// Builds a decoding table from code lengths (canonical Huffman, codes packed from their first bit).
// Over-subscribed sets are bad; incomplete sets are bad unless `allow_single` and the only code has
// length 1 (as zlib allows for literal/length and distance codes). Unfilled slots decode as invalid.
template <class EntryFn>
BuildResult build_table(const std::uint8_t* lengths, unsigned n, unsigned primary, std::uint32_t* table,
                        std::size_t capacity, bool allow_single, bool d64, EntryFn entry_of) {
  unsigned count[kMaxCodeBits + 1] = {};
  for (unsigned i = 0; i < n; ++i) ++count[lengths[i]];
  count[0] = 0;
  unsigned max_len = 0;
  int left = 1;
  for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
    left <<= 1;
    left -= static_cast<int>(count[len]);
    if (left < 0) return BuildResult::bad;
    if (count[len] != 0) max_len = len;
  }
  const std::size_t primary_size = std::size_t{1} << primary;
  std::fill(table, table + primary_size, kInvalid);
  if (max_len == 0) return BuildResult::empty;
  if (left > 0 && !(allow_single && max_len == 1)) return BuildResult::bad;

  unsigned next[kMaxCodeBits + 2] = {};
  unsigned code = 0;
  for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  const unsigned sub_bits = max_len > primary ? max_len - primary : 0;
  const std::size_t sub_size = std::size_t{1} << sub_bits;
  std::size_t used = primary_size;
  for (unsigned sym = 0; sym < n; ++sym) {
    const unsigned len = lengths[sym];
    if (len == 0) continue;
    const unsigned c = next[len]++;
    unsigned rev = 0;
    for (unsigned b = 0; b < len; ++b) rev |= ((c >> b) & 1u) << (len - 1 - b);
    const std::uint32_t base = entry_of(sym, d64);
    if (len <= primary) {
      const std::uint32_t e = base == kInvalid ? kInvalid : (base | len);
      for (std::size_t i = rev; i < primary_size; i += std::size_t{1} << len) table[i] = e;
      continue;
    }
    const std::size_t prefix = rev & (primary_size - 1);
    std::size_t start;
    if ((table[prefix] & kKindMask) == kSub) {
      start = value_of(table[prefix]);
    } else {
      start = used;
      used += sub_size;
      if (used > capacity) return BuildResult::bad;  // cannot happen with at most 288 symbols
      std::fill(table + start, table + start + sub_size, kInvalid);
      table[prefix] = entry(kSub, sub_bits, static_cast<std::uint32_t>(start)) | primary;
    }
    const unsigned rest = len - primary;
    const std::uint32_t e = base == kInvalid ? kInvalid : (base | rest);
    for (std::size_t i = rev >> primary; i < sub_size; i += std::size_t{1} << rest) table[start + i] = e;
  }
  return BuildResult::ok;
}

inline std::uint64_t load64le(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// ---- the decoder -----------------------------------------------------------------------------------------

struct Failure {
  Error error;
};

constexpr std::size_t kHistory = 65536;   // the Deflate64 window (Deflate needs 32 KiB of it)
constexpr std::size_t kChunk = 1u << 20;  // output handed on per flush in the steady state
constexpr std::size_t kFullSpan = kHistory + kChunk;
constexpr std::size_t kCopySlack = 16;  // match copies write up to this many bytes past their end
constexpr std::size_t kMaxInputBuffer = 256u << 10;

class Inflater {
 public:
  Inflater(InflateFlavor flavor, InflateInput& input, InflateOutput& output, std::uint64_t input_hint,
           std::uint64_t output_hint)
      : d64_(flavor == InflateFlavor::deflate64),
        max_match_(d64_ ? 65538 : 258),
        name_(d64_ ? "Deflate64" : "Deflate"),
        input_(input),
        output_(output) {
    in_cap_ = static_cast<std::size_t>(std::clamp<std::uint64_t>(input_hint, 64, kMaxInputBuffer));
    in_buf_.reset(new std::uint8_t[in_cap_]);
    in_ = in_end_ = in_buf_.get();
    // A member whose size is known gets a window just big enough to hold all of it (no flush until the
    // end); the window grows to the full span if the output turns out larger.
    span_ = output_hint < kFullSpan ? static_cast<std::size_t>(output_hint) + 1 : kFullSpan;
    allocate_window(span_);
  }

  void run() {
    for (;;) {
      need(3);
      const bool final_block = (bb_ & 1) != 0;
      const unsigned type = static_cast<unsigned>(bb_ >> 1) & 3;
      consume(3);
      switch (type) {
        case 0:
          stored_block();
          break;
        case 1:
          if (!fixed_tables_) build_fixed();
          codes();
          break;
        case 2:
          dynamic_tables();
          codes();
          break;
        default:
          corrupt("invalid block type");
      }
      if (final_block) break;
    }
    // Bits past the real end of the input were read as zeros; none of them may have been used.
    if (phantom_ * 8 > bits_) truncated();
    write_out();
  }

 private:
  [[noreturn]] void corrupt(const char* what) {
    if (phantom_ * 8 > bits_) truncated();  // the "corruption" was read past the end of the input
    throw Failure{Error{Errc::corrupt, std::string("zip: corrupt ") + name_ + " data: " + what}};
  }
  [[noreturn]] void truncated() {
    throw Failure{Error{Errc::corrupt, std::string("zip: ") + name_ + " data ends before its final block"}};
  }

  void allocate_window(std::size_t span) {
    const std::size_t cap = span + max_match_ + kCopySlack;
    std::unique_ptr<std::uint8_t[]> w(new std::uint8_t[cap]);
    const std::size_t used = static_cast<std::size_t>(out_ - win_base_);
    const std::size_t unflushed = static_cast<std::size_t>(out_ - flushed_);
    if (used > 0) std::memcpy(w.get(), win_base_, used);
    window_ = std::move(w);
    win_base_ = window_.get();
    out_ = win_base_ + used;
    flushed_ = out_ - unflushed;
    out_limit_ = win_base_ + span;
    span_ = span;
  }

  void fetch_input() {
    auto got = input_.read(in_buf_.get(), in_cap_);
    if (!got) throw Failure{std::move(got).error()};
    if (*got == 0) src_done_ = true;
    in_ = in_buf_.get();
    in_end_ = in_ + std::min(*got, in_cap_);
  }

  // Tops the bit buffer up to at least 57 bits. Near the end of the input, missing bytes read as zero
  // (counted in phantom_) so the decoder needs no checks in its inner loop; run() and the stored-block
  // copy make sure none of them was used.
  void refill_slow() {
    bb_ &= bits_ == 0 ? 0 : (~std::uint64_t{0} >> (64 - bits_));
    while (bits_ <= 56) {
      if (in_ == in_end_) {
        if (!src_done_) {
          fetch_input();
          continue;
        }
        // At most 7 unused bytes fit in the buffer, so an 8th phantom byte means one was used.
        if (++phantom_ > 8) truncated();
        bits_ += 8;
        continue;
      }
      bb_ |= std::uint64_t{*in_++} << bits_;
      bits_ += 8;
    }
  }
  void refill() {
    if (in_end_ - in_ >= 8) {
      bb_ |= load64le(in_) << bits_;
      in_ += (63 - bits_) >> 3;
      bits_ |= 56;
    } else {
      refill_slow();
    }
  }
  void need(unsigned n) {
    if (bits_ < n) refill();
  }
  void consume(unsigned n) {
    bb_ >>= n;
    bits_ -= n;
  }

  // Hands [flushed_, out_) on. With `slide`, keeps the last 64 KiB as history and makes room.
  void write_out() {
    const std::size_t n = static_cast<std::size_t>(out_ - flushed_);
    if (n > 0) {
      auto r = output_.write(flushed_, n);
      if (!r) throw Failure{std::move(r).error()};
    }
    flushed_ = out_;
  }
  void flush() {
    write_out();
    if (span_ < kFullSpan) allocate_window(kFullSpan);
    const std::size_t keep = std::min<std::size_t>(kHistory, static_cast<std::size_t>(out_ - win_base_));
    if (out_ - keep != win_base_) std::memmove(win_base_, out_ - keep, keep);
    out_ = flushed_ = win_base_ + keep;
  }

  void build_fixed() {
    std::uint8_t lengths[288 + 32];
    std::fill(lengths, lengths + 144, 8);
    std::fill(lengths + 144, lengths + 256, 9);
    std::fill(lengths + 256, lengths + 280, 7);
    std::fill(lengths + 280, lengths + 288, 8);
    std::fill(lengths + 288, lengths + 320, 5);
    build_table(lengths, 288, kLitPrimary, lit_, kLitTableSize, false, d64_, literal_length_entry);
    build_table(lengths + 288, 32, kDistPrimary, dist_, kDistTableSize, false, d64_, distance_entry);
    fixed_tables_ = true;
  }

  void dynamic_tables() {
    fixed_tables_ = false;
    need(14);
    const unsigned nlit = static_cast<unsigned>(bb_ & 31) + 257;
    const unsigned ndist = static_cast<unsigned>(bb_ >> 5 & 31) + 1;
    const unsigned nclen = static_cast<unsigned>(bb_ >> 10 & 15) + 4;
    consume(14);
    if (nlit > 286 || (!d64_ && ndist > 30)) corrupt("too many length or distance symbols");

    std::uint8_t clen_lengths[19] = {};
    for (unsigned i = 0; i < nclen; ++i) {
      need(3);
      clen_lengths[kClenOrder[i]] = static_cast<std::uint8_t>(bb_ & 7);
      consume(3);
    }
    if (build_table(clen_lengths, 19, kClenPrimary, clen_, kClenTableSize, false, d64_, clen_entry) !=
        BuildResult::ok) {
      corrupt("invalid code lengths set");
    }

    std::uint8_t lengths[288 + 32] = {};
    const unsigned total = nlit + ndist;
    unsigned n = 0;
    while (n < total) {
      need(kClenPrimary + 7);
      const std::uint32_t e = clen_[bb_ & ((1u << kClenPrimary) - 1)];
      if ((e & kKindMask) != kBase) corrupt("invalid code lengths set");
      consume(bits_of(e));
      const unsigned sym = value_of(e);
      if (sym < 16) {
        lengths[n++] = static_cast<std::uint8_t>(sym);
        continue;
      }
      std::uint8_t value = 0;
      unsigned repeat;
      if (sym == 16) {
        if (n == 0) corrupt("repeat of a length with no previous length");
        value = lengths[n - 1];
        repeat = 3 + static_cast<unsigned>(bb_ & 3);
        consume(2);
      } else if (sym == 17) {
        repeat = 3 + static_cast<unsigned>(bb_ & 7);
        consume(3);
      } else {
        repeat = 11 + static_cast<unsigned>(bb_ & 127);
        consume(7);
      }
      if (repeat > total - n) corrupt("too many code lengths");
      std::fill(lengths + n, lengths + n + repeat, value);
      n += repeat;
    }
    if (lengths[256] == 0) corrupt("missing end-of-block code");
    if (build_table(lengths, nlit, kLitPrimary, lit_, kLitTableSize, true, d64_, literal_length_entry) !=
        BuildResult::ok) {
      corrupt("invalid literal/length code lengths");
    }
    // An empty distance code is allowed (a block of literals only); any use of it is then invalid.
    if (build_table(lengths + nlit, ndist, kDistPrimary, dist_, kDistTableSize, true, d64_, distance_entry) ==
        BuildResult::bad) {
      corrupt("invalid distance code lengths");
    }
  }

  void stored_block() {
    consume(bits_ & 7);
    need(32);
    unsigned len = static_cast<unsigned>(bb_ & 0xFFFF);
    const unsigned nlen = static_cast<unsigned>(bb_ >> 16 & 0xFFFF);
    consume(32);
    if (len != (~nlen & 0xFFFF)) corrupt("stored block length does not match its complement");
    // First the whole bytes still in the bit buffer (never phantom ones), then straight from the input.
    const unsigned buffered = bits_ / 8;
    const unsigned real = buffered > phantom_ ? buffered - phantom_ : 0;
    if (len > real && phantom_ > 0) truncated();
    while (len > 0 && bits_ >= 8) {
      if (out_ >= out_limit_) flush();
      *out_++ = static_cast<std::uint8_t>(bb_);
      consume(8);
      --len;
    }
    if (len == 0) return;
    bb_ = 0;  // drained: drop the look-ahead, which `in_` has not passed
    while (len > 0) {
      if (in_ == in_end_) {
        if (src_done_) truncated();
        fetch_input();
        continue;
      }
      if (out_ >= out_limit_) flush();
      const std::size_t n = std::min<std::size_t>(
          {len, static_cast<std::size_t>(in_end_ - in_), static_cast<std::size_t>(out_limit_ - out_)});
      std::memcpy(out_, in_, n);
      out_ += n;
      in_ += n;
      len -= static_cast<unsigned>(n);
    }
  }

  // Decodes the symbols of one Huffman-coded block. Hot: the state lives in locals and is written back
  // around the slow paths.
  void codes() {
    const std::uint32_t* const lit = lit_;
    const std::uint32_t* const dist = dist_;
    constexpr std::uint64_t lit_mask = (1u << kLitPrimary) - 1;
    constexpr std::uint64_t dist_mask = (1u << kDistPrimary) - 1;
    std::uint64_t bb = bb_;
    unsigned bits = bits_;
    const std::uint8_t* in = in_;
    const std::uint8_t* in_end = in_end_;
    std::uint8_t* out = out_;
    std::uint8_t* out_limit = out_limit_;
    auto save = [&] {
      bb_ = bb;
      bits_ = bits;
      in_ = in;
      out_ = out;
    };
    auto load = [&] {
      bb = bb_;
      bits = bits_;
      in = in_;
      in_end = in_end_;
      out = out_;
      out_limit = out_limit_;
    };
    auto refill_bits = [&] {
      if (in_end - in >= 8) [[likely]] {
        bb |= load64le(in) << bits;
        in += (63 - bits) >> 3;
        bits |= 56;
      } else {
        save();
        refill_slow();
        load();
      }
    };

    for (;;) {
      if (out >= out_limit) [[unlikely]] {
        save();
        flush();
        load();
      }
      refill_bits();
      std::uint32_t e = lit[bb & lit_mask];
      if ((e & kKindMask) == kSub) [[unlikely]] {
        bb >>= kLitPrimary;
        bits -= kLitPrimary;
        e = lit[value_of(e) + (bb & ((1u << extra_of(e)) - 1))];
      }
      bb >>= bits_of(e);
      bits -= bits_of(e);
      if ((e & kKindMask) == kLiteral) {
        *out++ = static_cast<std::uint8_t>(value_of(e));
        // At least 41 bits are left: room for a second literal without a refill.
        e = lit[bb & lit_mask];
        if ((e & kKindMask) == kLiteral) {
          bb >>= bits_of(e);
          bits -= bits_of(e);
          *out++ = static_cast<std::uint8_t>(value_of(e));
        }
        continue;
      }
      if ((e & kKindMask) != kBase) [[unlikely]] {
        if ((e & kKindMask) == kEnd) break;
        save();
        corrupt("invalid literal/length code");
      }
      const unsigned len_extra = extra_of(e);
      const std::size_t length = value_of(e) + static_cast<std::size_t>(bb & ((std::uint64_t{1} << len_extra) - 1));
      bb >>= len_extra;
      bits -= len_extra;

      if (bits < 30) refill_bits();
      e = dist[bb & dist_mask];
      if ((e & kKindMask) == kSub) [[unlikely]] {
        bb >>= kDistPrimary;
        bits -= kDistPrimary;
        e = dist[value_of(e) + (bb & ((1u << extra_of(e)) - 1))];
      }
      if ((e & kKindMask) != kBase) [[unlikely]] {
        save();
        corrupt("invalid distance code");
      }
      bb >>= bits_of(e);
      bits -= bits_of(e);
      const unsigned dist_extra = extra_of(e);
      const std::size_t distance = value_of(e) + static_cast<std::size_t>(bb & ((std::uint64_t{1} << dist_extra) - 1));
      bb >>= dist_extra;
      bits -= dist_extra;
      if (distance > static_cast<std::size_t>(out - win_base_)) [[unlikely]] {
        save();
        corrupt("distance too far back");
      }

      const std::uint8_t* src = out - distance;
      std::uint8_t* const end = out + length;
      if (distance >= 8) {
        // Copies 8 bytes at a time; each load reads only bytes already written. Overshoots by < 8.
        do {
          std::memcpy(out, src, 8);
          out += 8;
          src += 8;
        } while (out < end);
      } else if (distance == 1) {
        std::memset(out, *src, length);
      } else {
        // A short repeating pattern: copy the growing, non-overlapping prefix of it.
        std::uint8_t* o = out;
        while (o < end) {
          const std::size_t n =
              std::min<std::size_t>(static_cast<std::size_t>(end - o), static_cast<std::size_t>(o - src));
          std::memcpy(o, src, n);
          o += n;
        }
      }
      out = end;
    }
    save();
  }

  const bool d64_;
  const std::size_t max_match_;
  const char* const name_;
  InflateInput& input_;
  InflateOutput& output_;

  std::unique_ptr<std::uint8_t[]> in_buf_;
  std::size_t in_cap_ = 0;
  const std::uint8_t* in_ = nullptr;
  const std::uint8_t* in_end_ = nullptr;
  bool src_done_ = false;
  unsigned phantom_ = 0;
  std::uint64_t bb_ = 0;  // bit buffer; bits above bits_ may hold look-ahead of the input
  unsigned bits_ = 0;

  std::unique_ptr<std::uint8_t[]> window_;
  std::uint8_t* win_base_ = nullptr;
  std::uint8_t* out_ = nullptr;
  std::uint8_t* flushed_ = nullptr;
  std::uint8_t* out_limit_ = nullptr;
  std::size_t span_ = 0;

  bool fixed_tables_ = false;
  std::uint32_t lit_[kLitTableSize];
  std::uint32_t dist_[kDistTableSize];
  std::uint32_t clen_[kClenTableSize];
};

}  // namespace

Result<void> inflate(InflateFlavor flavor, InflateInput& input, InflateOutput& output, std::uint64_t input_hint,
                     std::uint64_t output_hint) {
  try {
    auto inflater = std::make_unique<Inflater>(flavor, input, output, input_hint, output_hint);
    inflater->run();
  } catch (Failure& f) {
    return qv::unexpected(std::move(f.error));
  }
  return {};
}

}  // namespace qv::zip
