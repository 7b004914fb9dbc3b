/*
 * Reads minisign public keys and signatures from their text form and checks a message or file
 * against them. The parsers Base64-decode each line into fixed-size fields; the verify calls then
 * pass the signed bytes, either the data itself or its BLAKE2b digest, to a shared check that
 * compares key ids and verifies both the data signature and the global signature over the trusted
 * comment. libsodium is initialised once on first use, and each entry point refuses to go on if
 * that failed.
 */
#include "util/sign/minisign.hpp"

#include "util/sign/base64.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace qv::minisign {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// A failed initialisation is remembered by the static, so every later call reports it again.
bool sodium_ready() {
  static const bool ok = sodium_init() >= 0;
  return ok;
}

qv::unexpected<std::string> fail(std::string text) { return qv::unexpected("minisign: " + std::move(text)); }

// Splits the text into lines at "\n" (a "\r" before it is dropped); one final line break is allowed.
std::vector<std::string_view> lines_of(std::string_view text) {
  // Example: "a\r\nb\n" gives "a","b"; "a\n\n" gives "a","" (a second final break becomes an empty
  // line, which the count checks refuse); empty text gives no lines.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// The tool itself writes tabs into its default trusted comment ("timestamp:…\tfile:…\thashed"); only what
// would break the comment's line, or end it early for a C reader, is refused.
bool breaks_line(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

}  // namespace

Result<PublicKey> parse_public_key(std::string_view text) {
  auto lines = lines_of(text);
  std::string_view key_line;
  // A lone line is taken as the bare key line without its comment.
  if (lines.size() == 1) {
    key_line = lines[0];
  } else if (lines.size() == 2 && lines[0].starts_with(kUntrusted)) {
    key_line = lines[1];
  } else {
    return fail("a public key is an untrusted comment line and a key line");
  }
  auto raw = base64_decode(key_line);
  // 42 bytes: 2 algorithm bytes, an 8-byte key id, a 32-byte Ed25519 key.
  if (!raw || raw->size() != 2 + 8 + 32) return fail("the public key line is not base64 of 42 bytes");
  if (raw->compare(0, 2, "Ed") != 0) return fail("the public key is not an Ed25519 key");
  PublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

// The setting holds the whole key file Base64-encoded; once decoded it is read like the file text
// itself.
Result<PublicKey> parse_public_key_file_base64(std::string_view text) {
  auto file = base64_decode(text);
  if (!file) return fail("the public key setting is not base64 text");
  return parse_public_key(*file);
}

Result<Signature> parse_signature(std::string_view text) {
  auto lines = lines_of(text);
  // Untrusted comment, signature line, trusted comment, global signature, in that order.
  if (lines.size() != 4) return fail("a signature has four lines");
  if (!lines[0].starts_with(kUntrusted)) return fail("the signature's first line is not an untrusted comment");
  if (!lines[2].starts_with(kTrusted)) return fail("the signature's third line is not a trusted comment");
  Signature sig;
  auto raw = base64_decode(lines[1]);
  // 74 bytes: 2 algorithm bytes, 8-byte key id, 64-byte signature.
  if (!raw || raw->size() != 2 + 8 + 64) return fail("the signature line is not base64 of 74 bytes");
  // "Ed" signs the data itself; "ED" signs its 64-byte BLAKE2b digest, which verify and
  // verify_file compute.
  if (raw->compare(0, 2, "Ed") == 0) {
    sig.algorithm = Algorithm::Legacy;
  } else if (raw->compare(0, 2, "ED") == 0) {
    sig.algorithm = Algorithm::Prehashed;
  } else {
    return fail("unknown signature algorithm");
  }
  std::memcpy(sig.key_id.data(), raw->data() + 2, 8);
  std::memcpy(sig.signature.data(), raw->data() + 10, 64);
  sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  // lines_of drops only a trailing carriage return, so one inside the line, or a NUL, can still
  // reach here.
  if (breaks_line(sig.trusted_comment)) return fail("the trusted comment holds a line break or NUL");
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != 64) return fail("the global signature is not base64 of 64 bytes");
  std::memcpy(sig.global_signature.data(), global->data(), 64);
  return sig;
}

// Bytes are written from the last to the first, two uppercase hex digits each, so byte {0xAB} at
// the end opens the text with "AB".
std::string key_id_text(const KeyId& id) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  // Counting down with i-- > 0 stops after index 0 without wrapping the unsigned index.
  for (std::size_t i = id.size(); i-- > 0;) {
    s += digits[id[i] >> 4];
    s += digits[id[i] & 15];
  }
  return s;
}

namespace {

// The key id, then the signature over `signed_bytes`, then the global signature.
Result<void> check(const PublicKey& key, const Signature& sig, const unsigned char* signed_bytes, std::size_t size) {
  if (!sodium_ready()) return fail("libsodium cannot be initialised");
  if (sig.key_id != key.key_id) {
    return fail("the signature's key id " + key_id_text(sig.key_id) + " is not the trusted key " +
                key_id_text(key.key_id));
  }
  if (crypto_sign_verify_detached(sig.signature.data(), signed_bytes, size, key.key.data()) != 0) {
    return fail("the signature does not verify");
  }
  // The global signature covers the 64 signature bytes followed by the trusted comment, tying the
  // comment to this signature.
  std::string global(sig.signature.begin(), sig.signature.end());
  global += sig.trusted_comment;
  if (crypto_sign_verify_detached(sig.global_signature.data(), reinterpret_cast<const unsigned char*>(global.data()),
                                  global.size(), key.key.data()) != 0) {
    return fail("the trusted comment's signature does not verify");
  }
  return {};
}

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

}  // namespace

Result<void> verify(const PublicKey& key, const Signature& sig, std::span<const std::uint8_t> message) {
  if (!sodium_ready()) return fail("libsodium cannot be initialised");
  if (sig.algorithm == Algorithm::Legacy) return check(key, sig, message.data(), message.size());
  unsigned char digest[crypto_generichash_BYTES_MAX];
  crypto_generichash(digest, sizeof digest, message.data(), message.size(), nullptr, 0);
  return check(key, sig, digest, sizeof digest);
}

Result<void> verify_file(const PublicKey& key, const Signature& sig, const std::filesystem::path& path) {
  if (!sodium_ready()) return fail("libsodium cannot be initialised");
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("cannot open the signed file: " + errno_text(errno));
  // Closes the descriptor on every return after a successful open.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st{};
  if (::fstat(fd, &st) != 0) return fail("cannot read the signed file: " + errno_text(errno));
  if (!S_ISREG(st.st_mode)) return fail("the signed file is not a regular file");
  const auto size = static_cast<std::size_t>(st.st_size);

  if (sig.algorithm == Algorithm::Legacy) {
    // A zero-length mapping fails, so an empty file is checked directly as zero bytes.
    if (size == 0) return check(key, sig, nullptr, 0);
    // The legacy signature is over the whole content at once, so the file is mapped read-only
    // rather than read in pieces.
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) return fail("cannot map the signed file: " + errno_text(errno));
    auto result = check(key, sig, static_cast<const unsigned char*>(map), size);
    ::munmap(map, size);
    return result;
  }
  // The prehashed form needs only the digest, so the file is streamed in 64 KiB reads; its size
  // from fstat is not used here.
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<unsigned char> buffer(1 << 16);
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      // A read interrupted by a signal is retried instead of failing.
      if (errno == EINTR) continue;
      return fail("cannot read the signed file: " + errno_text(errno));
    }
    if (n == 0) break;
    crypto_generichash_update(&state, buffer.data(), static_cast<unsigned long long>(n));
  }
  unsigned char digest[crypto_generichash_BYTES_MAX];
  crypto_generichash_final(&state, digest, sizeof digest);
  return check(key, sig, digest, sizeof digest);
}

}  // namespace qv::minisign
