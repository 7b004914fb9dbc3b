/*
 * Reads the repository's test keys and makes minisign signature files with libsodium, so updater
 * tests can sign any bytes. test_key parses a .pub file and the base64 second line of an
 * unencrypted .key file. It caches each parsed key in a static map, so the returned reference
 * stays valid across later calls. It also calls sodium_init before the first parse. minisign_sign
 * then uses the cached key id and 64-byte secret.
 */
#include "update/test_signing.hpp"

#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace qv::test {
namespace {

std::string b64(const std::string& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts a terminating NUL, so the string is cut back to the text before it.
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::string unb64(const std::string& text) {
  // Decoded bytes never outnumber the base64 characters, so the input size is enough room.
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    throw std::runtime_error("bad base64 in a test key");
  }
  out.resize(len);
  return out;
}

// Returns the text between the first and second newline: the base64 line that follows a key file's
// comment line.
std::string second_line(const std::string& text) {
  auto a = text.find('\n');
  auto b = text.find('\n', a + 1);
  return text.substr(a + 1, b - a - 1);
}

}  // namespace

std::filesystem::path update_test_dir() { return QV_UPDATE_TEST_DIR; }

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// The child exits at once and the parent reaps it, so the returned id belongs to a process that
// has ended.
int ended_process() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

const TestKey& test_key(const std::string& name) {
  static std::map<std::string, TestKey> keys;
  auto it = keys.find(name);
  if (it != keys.end()) return it->second;
  if (sodium_init() < 0) throw std::runtime_error("libsodium");
  TestKey k;
  k.public_file = read_text(update_test_dir() / "keys" / (name + ".pub"));
  k.public_setting = b64(k.public_file);
  // Secret key file (unencrypted): "Ed", KDF "\0\0", checksum "B2", salt 32, opslimit 8, memlimit 8, then
  // key id 8, secret key 64, checksum 32.
  const std::string raw = unb64(second_line(read_text(update_test_dir() / "keys" / (name + ".key"))));
  // Offsets: 2+2+2+32+8+8 = 54 starts the key id, 54+8 = 62 starts the secret, 62+64 = 126, plus a
  // 32-byte checksum gives 158.
  if (raw.size() != 158 || raw.compare(2, 2, std::string("\0\0", 2)) != 0) {
    throw std::runtime_error("keys/" + name + ".key is not an unencrypted minisign secret key");
  }
  k.key_id.assign(raw.begin() + 54, raw.begin() + 62);
  k.secret.assign(raw.begin() + 62, raw.begin() + 126);
  return keys.emplace(name, std::move(k)).first->second;
}

std::string minisign_sign(const TestKey& key, const std::string& data, bool prehashed,
                          const std::string& trusted_comment) {
  std::string message = data;
  // The prehashed form signs the 64-byte BLAKE2b digest of the data, and its line is tagged "ED"
  // rather than "Ed".
  if (prehashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr,
                       0);
    message.assign(reinterpret_cast<const char*>(digest), sizeof digest);
  }
  unsigned char sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       key.secret.data());
  std::string line(prehashed ? "ED" : "Ed");
  line.append(key.key_id.begin(), key.key_id.end());
  line.append(reinterpret_cast<const char*>(sig), sizeof sig);
  // The global signature covers the first signature plus the trusted comment, so changing either
  // breaks verification.
  std::string global_message(reinterpret_cast<const char*>(sig), sizeof sig);
  global_message += trusted_comment;
  unsigned char global[crypto_sign_BYTES];
  crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_message.data()),
                       global_message.size(), key.secret.data());
  return "untrusted comment: signature from a test key\n" + b64(line) + "\ntrusted comment: " + trusted_comment +
         "\n" + b64(std::string(reinterpret_cast<const char*>(global), sizeof global)) + "\n";
}

}  // namespace qv::test
