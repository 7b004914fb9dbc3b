#include "core/credential_store.hpp"

#include <libsecret/secret.h>

#include <optional>

#include "core/endpoints.hpp"
#include "util/async.hpp"
#include "util/diag.hpp"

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
    async::WriteInFlight writing;
    GError* err = nullptr;
    std::string user(token_user(kind));
    std::string label = std::string(kAppIdentifier) + " " + user;
    std::string secret(token);
    // One store: it replaces this schema's item of the same attributes in place, so the kind is never
    // without its entry, whenever the program ends.
    gboolean ok =
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &err,
                                   "service", kAppIdentifier, "username", user.c_str(), nullptr);
    if (err || !ok) return Unexpected(auth_message("키체인 저장 실패: " + describe(err)));
    // The token is stored: an item of another tool that stays behind is only noted (it holds an older token).
    if (auto failure = remove_other_tools_items(user)) {
      diag("키체인에 다른 도구가 남긴 " + user + " 항목을 지우지 못해 그대로 둡니다: " + *failure);
    }
    return {};
  }

  Result<void> remove(TokenKind kind) override {
    async::WriteInFlight writing;
    GError* err = nullptr;
    std::string user(token_user(kind));
    // false without an error means there was nothing to remove.
    secret_password_clear_sync(schema(), nullptr, &err, "service", kAppIdentifier, "username", user.c_str(), nullptr);
    if (err) return Unexpected(auth_message("키체인 삭제 실패: " + describe(err)));
    return {};
  }

 private:
  // An item of the same service and user name written by another tool carries another schema name (or
  // none) and is not replaced by a store; after the store it is removed, so that exactly one item remains.
  // The failure's text, or nothing.
  static std::optional<std::string> remove_other_tools_items(const std::string& user) {
    GError* err = nullptr;
    GHashTable* attributes = secret_attributes_build(schema(), "service", kAppIdentifier, "username", user.c_str(), nullptr);
    GList* items = secret_service_search_sync(nullptr, schema(), attributes, SECRET_SEARCH_ALL, nullptr, &err);
    g_hash_table_unref(attributes);
    if (err) return describe(err);
    std::optional<std::string> failure;
    for (GList* i = items; i; i = i->next) {
      auto* item = static_cast<SecretItem*>(i->data);
      gchar* name = secret_item_get_schema_name(item);
      const bool ours = name && std::string_view(name) == kAppIdentifier;
      g_free(name);
      if (!ours && !failure && !secret_item_delete_sync(item, nullptr, &err)) failure = describe(err);
    }
    g_list_free_full(items, g_object_unref);
    return failure;
  }
};

}  // namespace

std::string_view token_user(TokenKind kind) {
  return kind == TokenKind::Launcher ? "launcher-token" : "ms-refresh-token";
}

std::shared_ptr<CredentialStore> make_secret_service_store() { return std::make_shared<SecretServiceStore>(); }

}  // namespace qv
