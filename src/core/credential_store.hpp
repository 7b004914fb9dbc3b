// The two secrets kept between runs (the launcher token and the Microsoft refresh token), in the
// desktop's Secret Service, never in a file.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace qv {

enum class TokenKind { MsRefresh = 0, Launcher = 1 };

// The credential user name of a kind: "ms-refresh-token" or "launcher-token".
std::string_view token_user(TokenKind kind);

// Access to the stored tokens. Every failure is an Auth error holding a Message; the texts never hold a
// secret.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // The stored token; none when the kind has no entry.
  virtual Result<std::optional<std::string>> get(TokenKind kind) = 0;
  // Creates the entry or replaces its secret.
  virtual Result<void> set(TokenKind kind, std::string_view token) = 0;
  // Removes the entry; a kind without an entry counts as removed.
  virtual Result<void> remove(TokenKind kind) = 0;
};

// The Secret Service store (libsecret): items with the attributes service = "com.quorvane.launcher" and
// username = the kind's user name, found by these attributes alone, so other tools can read them
// (secret-tool lookup service com.quorvane.launcher username launcher-token).
std::shared_ptr<CredentialStore> make_secret_service_store();

}  // namespace qv
