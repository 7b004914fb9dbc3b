#include "core/credential_store.hpp"

#include <libsecret/secret.h>

#include "core/endpoints.hpp"

namespace qv {
namespace {

const SecretSchema* schema() {
  static const SecretSchema s = {kAppIdentifier,
                                 SECRET_SCHEMA_DONT_MATCH_NAME,
                                 {
                                     {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                 },
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return &s;
}

// The store's own description of a failure; it never holds the secret.
std::string describe(GError* err) {
  std::string text = err && err->message ? err->message : "알 수 없는 오류";
  if (err) g_error_free(err);
  return text;
}

class SecretServiceStore final : public CredentialStore {
 public:
  Result<std::optional<std::string>> get(TokenKind kind) override {
    GError* err = nullptr;
    std::string user(token_user(kind));
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &err, "service", kAppIdentifier, "username",
                                                user.c_str(), nullptr);
    if (err) {
      if (secret) secret_password_free(secret);
      return Unexpected(auth_message("키체인 조회 실패: " + describe(err)));
    }
    if (!secret) return std::optional<std::string>();
    std::optional<std::string> out(secret);
    secret_password_free(secret);
    return out;
  }

  Result<void> set(TokenKind kind, std::string_view token) override {
    GError* err = nullptr;
    std::string user(token_user(kind));
    std::string label = std::string(kAppIdentifier) + " " + user;
    std::string secret(token);
    // An item of the same attributes written by another tool carries another schema name and would not be
    // replaced by the store below; remove every such item first so exactly one remains.
    secret_password_clear_sync(schema(), nullptr, &err, "service", kAppIdentifier, "username", user.c_str(), nullptr);
    if (err) return Unexpected(auth_message("키체인 저장 실패: " + describe(err)));
    gboolean ok =
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &err,
                                   "service", kAppIdentifier, "username", user.c_str(), nullptr);
    if (err || !ok) return Unexpected(auth_message("키체인 저장 실패: " + describe(err)));
    return {};
  }

  Result<void> remove(TokenKind kind) override {
    GError* err = nullptr;
    std::string user(token_user(kind));
    // false without an error means there was nothing to remove.
    secret_password_clear_sync(schema(), nullptr, &err, "service", kAppIdentifier, "username", user.c_str(), nullptr);
    if (err) return Unexpected(auth_message("키체인 삭제 실패: " + describe(err)));
    return {};
  }
};

}  // namespace

std::string_view token_user(TokenKind kind) {
  return kind == TokenKind::Launcher ? "launcher-token" : "ms-refresh-token";
}

std::shared_ptr<CredentialStore> make_secret_service_store() { return std::make_shared<SecretServiceStore>(); }

}  // namespace qv
