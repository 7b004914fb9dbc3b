// An in-memory credential store for tests, with switches that make each operation fail.
#pragma once

#include <functional>
#include <map>
#include <mutex>

#include "core/credential_store.hpp"

namespace qv::test {

class MemoryCredentialStore final : public CredentialStore {
 public:
  bool fail_get = false;
  bool fail_set = false;
  bool fail_remove = false;

  // Called once after the next read of that kind has been answered (e.g. a logout that ends right after).
  void after_next_get(TokenKind kind, std::function<void()> f) {
    std::lock_guard lk(mu_);
    after_get_[kind] = std::move(f);
  }

  Result<std::optional<std::string>> get(TokenKind kind) override {
    Result<std::optional<std::string>> out = read(kind);
    std::function<void()> after;
    {
      std::lock_guard lk(mu_);
      if (auto it = after_get_.find(kind); it != after_get_.end()) {
        after = std::move(it->second);
        after_get_.erase(it);
      }
    }
    if (after) after();
    return out;
  }
  Result<void> set(TokenKind kind, std::string_view token) override {
    std::lock_guard lk(mu_);
    if (fail_set) return Unexpected(auth_message("키체인 저장 실패: test failure"));
    tokens_[kind] = std::string(token);
    return {};
  }
  Result<void> remove(TokenKind kind) override {
    std::lock_guard lk(mu_);
    if (fail_remove) return Unexpected(auth_message("키체인 삭제 실패: test failure"));
    tokens_.erase(kind);
    return {};
  }
  // The stored token without going through the interface (none when absent).
  std::optional<std::string> peek(TokenKind kind) {
    std::lock_guard lk(mu_);
    auto it = tokens_.find(kind);
    if (it == tokens_.end()) return std::nullopt;
    return it->second;
  }

 private:
  Result<std::optional<std::string>> read(TokenKind kind) {
    std::lock_guard lk(mu_);
    if (fail_get) return Unexpected(auth_message("키체인 조회 실패: test failure"));
    auto it = tokens_.find(kind);
    if (it == tokens_.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
  }

  std::mutex mu_;
  std::map<TokenKind, std::string> tokens_;
  std::map<TokenKind, std::function<void()>> after_get_;
};

}  // namespace qv::test
