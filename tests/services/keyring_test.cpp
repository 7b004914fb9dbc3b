// The Secret Service store against a real keyring daemon (run through with-private-keyring.sh), and
// without any Secret Service (NoSecretService.*, run with an unusable session bus).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <string>

#include "core/credential_store.hpp"

namespace {
// While set, the keyring refuses to delete an item (as a collection of another tool that is read-only may).
std::atomic<bool> g_refuse_item_deletes{false};
}  // namespace

// The program's calls reach this one before libsecret's own.
extern "C" gboolean secret_item_delete_sync(SecretItem* self, GCancellable* cancellable, GError** error) {
  if (g_refuse_item_deletes) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "the item may not be deleted");
    return FALSE;
  }
  using Real = gboolean (*)(SecretItem*, GCancellable*, GError**);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "secret_item_delete_sync"));
  return real(self, cancellable, error);
}

namespace qv {
namespace {

// Output of a shell command of this test (fixed text, no outside input).
std::string run(const std::string& cmd) {
  std::string out;
  std::FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  std::array<char, 256> buf;
  while (std::fgets(buf.data(), buf.size(), p)) out += buf.data();
  ::pclose(p);
  return out;
}

TEST(SecretServiceStore, StoresReadsAndDeletesEachKindIndependently) {
  auto store = make_secret_service_store();
  ASSERT_TRUE(store->remove(TokenKind::Launcher));
  ASSERT_TRUE(store->remove(TokenKind::MsRefresh));
  auto none = store->get(TokenKind::Launcher);
  ASSERT_TRUE(none) << none.error().message();
  EXPECT_EQ(*none, std::nullopt);

  ASSERT_TRUE(store->set(TokenKind::Launcher, "launcher-1"));
  ASSERT_TRUE(store->set(TokenKind::MsRefresh, "refresh-1"));
  ASSERT_TRUE(store->set(TokenKind::Launcher, "launcher-2 한글"));
  EXPECT_EQ(*store->get(TokenKind::Launcher), "launcher-2 한글");
  EXPECT_EQ(*store->get(TokenKind::MsRefresh), "refresh-1");

  ASSERT_TRUE(store->remove(TokenKind::Launcher));
  EXPECT_EQ(*store->get(TokenKind::Launcher), std::nullopt);
  EXPECT_EQ(*store->get(TokenKind::MsRefresh), "refresh-1");
  EXPECT_TRUE(store->remove(TokenKind::Launcher));  // nothing left to remove
  ASSERT_TRUE(store->remove(TokenKind::MsRefresh));
}

TEST(SecretServiceStore, EntriesAreSharedWithSecretTool) {
  auto store = make_secret_service_store();
  ASSERT_EQ(std::system("printf 'from-tool' | secret-tool store --label=x service com.quorvane.launcher "
                        "username launcher-token"),
            0);
  EXPECT_EQ(*store->get(TokenKind::Launcher), "from-tool");
  ASSERT_TRUE(store->set(TokenKind::Launcher, "from-launcher"));
  EXPECT_EQ(run("secret-tool lookup service com.quorvane.launcher username launcher-token"), "from-launcher");
  // Only one item holds the kind: a store replaces, it does not add.
  EXPECT_EQ(run("secret-tool search --all service com.quorvane.launcher username launcher-token 2>&1 | "
                "grep -c '^secret = '"),
            "1\n");
  ASSERT_TRUE(store->remove(TokenKind::Launcher));
}

// The token is stored even when another tool's item of the same kind cannot be removed: the store answers
// success, and the item left behind is noted without the token.
TEST(SecretServiceStore, AStoreSucceedsWhenAnotherToolsItemCannotBeRemoved) {
  auto store = make_secret_service_store();
  ASSERT_EQ(std::system("printf 'from-tool' | secret-tool store --label=x service com.quorvane.launcher "
                        "username launcher-token"),
            0);
  g_refuse_item_deletes = true;
  testing::internal::CaptureStderr();
  auto stored = store->set(TokenKind::Launcher, "secret-value-456");
  const std::string log = testing::internal::GetCapturedStderr();
  g_refuse_item_deletes = false;
  EXPECT_TRUE(stored) << stored.error().message();
  EXPECT_NE(log.find("launcher-token"), std::string::npos) << log;
  EXPECT_NE(log.find("the item may not be deleted"), std::string::npos) << log;
  EXPECT_EQ(log.find("secret-value-456"), std::string::npos) << log;
  EXPECT_EQ(run("secret-tool search --all service com.quorvane.launcher username launcher-token 2>&1 | "
                "grep -c '^secret = secret-value-456$'"),
            "1\n");
  ASSERT_TRUE(store->remove(TokenKind::Launcher));
  EXPECT_EQ(*store->get(TokenKind::Launcher), std::nullopt);
}

// A program may end at any moment of a write: storing over the launcher's own item replaces its secret in place
// (the keyring keeps the item's path), never through a moment without any item.
TEST(SecretServiceStore, AStoreOverTheLaunchersOwnItemReplacesItInPlace) {
  auto store = make_secret_service_store();
  const std::string item =
      "secret-tool search --all service com.quorvane.launcher username ms-refresh-token 2>&1 | grep '^\\['";
  ASSERT_TRUE(store->set(TokenKind::MsRefresh, "refresh-1"));
  const std::string first = run(item);
  ASSERT_FALSE(first.empty());
  ASSERT_TRUE(store->set(TokenKind::MsRefresh, "refresh-2"));
  EXPECT_EQ(run(item), first);
  EXPECT_EQ(*store->get(TokenKind::MsRefresh), "refresh-2");
  ASSERT_TRUE(store->remove(TokenKind::MsRefresh));
}

TEST(NoSecretService, EveryCallFailsWithTheStoreTextsAndNoSecret) {
  auto store = make_secret_service_store();
  auto g = store->get(TokenKind::Launcher);
  ASSERT_FALSE(g);
  EXPECT_TRUE(g.error().message().starts_with("인증 실패: 키체인 조회 실패: ")) << g.error().message();
  auto s = store->set(TokenKind::Launcher, "secret-value-123");
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().message().starts_with("인증 실패: 키체인 저장 실패: ")) << s.error().message();
  EXPECT_EQ(s.error().message().find("secret-value-123"), std::string::npos);
  auto d = store->remove(TokenKind::MsRefresh);
  ASSERT_FALSE(d);
  EXPECT_TRUE(d.error().message().starts_with("인증 실패: 키체인 삭제 실패: ")) << d.error().message();
}

}  // namespace
}  // namespace qv
