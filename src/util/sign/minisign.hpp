// Minisign public keys and signatures, checked with libsodium (Ed25519).
//
// A signature file has four lines: an untrusted comment, the signature line (base64 of the algorithm
// "Ed" (legacy: the signature covers the file itself) or "ED" (prehashed: it covers the file's BLAKE2b-512
// digest), the 8-byte key id and the 64-byte signature), the trusted comment, and the global signature
// (base64 of 64 bytes over the signature and the trusted comment's text). A file verifies only when the
// key ids match, the signature verifies and the global signature verifies.
//
// Errors are values whose text is English and starts with "minisign: ".
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "util/expected.hpp"

namespace qv::minisign {

template <class T>
using Result = qv::expected<T, std::string>;

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

enum class Algorithm { Legacy, Prehashed };

struct Signature {
  Algorithm algorithm = Algorithm::Prehashed;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// A public key file ("untrusted comment: …" line, then the key line) or the bare key line.
Result<PublicKey> parse_public_key(std::string_view text);
// The public key file given as base64 of its whole text (the form of the build setting).
Result<PublicKey> parse_public_key_file_base64(std::string_view text);
// A signature file's text.
Result<Signature> parse_signature(std::string_view text);

// The key id as minisign prints it: 16 upper-case hexadecimal digits, last byte first.
std::string key_id_text(const KeyId& id);

// Checks a message held in memory.
Result<void> verify(const PublicKey& key, const Signature& sig, std::span<const std::uint8_t> message);
// Checks a file: a prehashed signature reads it in chunks; a legacy one maps it whole.
Result<void> verify_file(const PublicKey& key, const Signature& sig, const std::filesystem::path& path);

}  // namespace qv::minisign
