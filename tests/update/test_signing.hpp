// Test helpers of the updater's tests: the repository's test keys and a minisign signer on libsodium (so a
// test can sign any bytes, with any trusted comment, in either form).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::test {

std::filesystem::path update_test_dir();
std::string read_text(const std::filesystem::path& path);
void write_text(const std::filesystem::path& path, const std::string& text);
// The id of a process that has ended (and been reaped).
int ended_process();

// A key pair from keys/<name>.pub and keys/<name>.key (an unencrypted minisign secret key).
struct TestKey {
  std::string public_file;      // the .pub file's text
  std::string public_setting;   // base64 of it (the form of the build setting)
  std::vector<std::uint8_t> key_id;
  std::vector<std::uint8_t> secret;  // the 64-byte Ed25519 secret key
};
const TestKey& test_key(const std::string& name);  // "test" or "other"

// A minisign signature file over `data`.
std::string minisign_sign(const TestKey& key, const std::string& data, bool prehashed = true,
                          const std::string& trusted_comment = "timestamp:0");

}  // namespace qv::test
