/*
 * Tests the command table and the handle dispatcher against a RecordingApp context. The tests
 * check the table's size and its main-thread entries, refusal of unknown names, argument errors
 * that name the command and key before any body runs, optional arguments that accept missing or
 * null, and main-thread commands answering synchronously. call adapts handle's answer callback
 * into a future so each test can wait for one result.
 */
#include "commands.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <set>

#include "support/recording_app.hpp"

namespace qv::commands {
namespace {

using json = nlohmann::json;

struct Answer {
  bool ok;
  std::string json;
};

// Calls the handler and waits for the one answer (main-thread commands answer before handle returns).
std::optional<Answer> call(std::string name, json args) {
  // The shared_ptr keeps the promise alive for as long as the callback copy that holds it,
  // whichever thread answers.
  auto p = std::make_shared<std::promise<Answer>>();
  auto f = p->get_future();
  Context ctx{std::make_shared<test::RecordingApp>(), std::make_shared<AuthLockState>()};
  bool known = handle(ctx, Call{std::move(name), std::move(args), [p](bool ok, std::string j) {
                                  p->set_value(Answer{ok, std::move(j)});
                                }});
  // handle returns false for names not in the table, and then no answer is awaited.
  if (!known) return std::nullopt;
  // The 10 s bound turns a missing answer into a failed "timeout" Answer instead of hanging the
  // test.
  if (f.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return Answer{false, "timeout"};
  return f.get();
}

TEST(CommandTable, HasTheFortyNineNamesWithFourOnTheMainThread) {
  const auto& t = table();
  EXPECT_EQ(t.size(), 49u);
  std::set<std::string_view> names, main;
  for (const auto& e : t) {
    names.insert(e.name);
    if (e.where == Where::MainThread) main.insert(e.name);
  }
  // A set size equal to the table size means no name appears twice.
  EXPECT_EQ(names.size(), 49u);
  EXPECT_EQ(main, (std::set<std::string_view>{"get_settings", "set_settings", "clear_precondition_failed_cache",
                                               "begin_discord_link"}));
}

TEST(CommandTable, UnknownNamesAreNotHandled) {
  // Matching is exact: case, trailing space or newline, and the empty name all miss.
  for (const char* n : {"GET_SETTINGS", "Launch", "", "get_settings ", "fetch_shop_items\n"}) {
    EXPECT_EQ(call(n, json::object()), std::nullopt) << n;
  }
}

TEST(CommandTable, ArgumentErrorsNameCommandAndKeyBeforeTheBodyRuns) {
  struct Case {
    const char* name;
    json args;
    const char* key;
  };
  // The cases cover four kinds of bad argument: out of range, negative, fractional or above 32
  // bits; missing required keys; a kind value not accepted; and null for a required key. A bad
  // nested amount is reported under its outer key, items.
  const Case cases[] = {
      {"pull_gacha", {{"poolId", "p"}, {"count", 256}}, "count"},
      {"pull_gacha", {{"poolId", "p"}, {"count", -1}}, "count"},
      {"pull_gacha", {{"poolId", "p"}, {"count", 1.5}}, "count"},
      {"pull_gacha", {{"count", 1}}, "poolId"},
      {"purchase_shop_item", {{"itemId", "a"}, {"quantity", 1}}, "expectedUnitPrice"},
      {"purchase_shop_item", {{"itemId", "a"}, {"quantity", 4294967296}, {"expectedUnitPrice", 1}}, "quantity"},
      {"open_launcher_folder", {{"profile", "main"}, {"kind", "Logs"}}, "kind"},
      {"launch", {{"profile", nullptr}}, "profile"},
      {"fetch_my_clears", {{"page", 1}}, "pageSize"},
      {"sell_items", {{"items", {{{"material", "x"}, {"amount", -2}}}}}, "items"},
      {"fetch_auctions", {{"query", 5}}, "query"},
  };
  for (const auto& c : cases) {
    auto a = call(c.name, c.args);
    ASSERT_TRUE(a) << c.name;
    EXPECT_FALSE(a->ok);
    // The answer is a JSON string holding the message, in which the key and command appear in
    // backticks.
    auto text = json::parse(a->json).get<std::string>();
    EXPECT_NE(text.find(std::string("`") + c.key + "`"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("`") + c.name + "`"), std::string::npos) << text;
    // This text appears only when a body runs, so its absence shows argument checking stopped the
    // call first.
    EXPECT_EQ(text.find("아직 구현되지 않음"), std::string::npos) << "body ran: " << text;
  }
}

TEST(CommandTable, OptionalArgumentsAcceptMissingAndNull) {
  // Each form must pass argument checking; any later failure must not mention "invalid argument".
  for (json args : {json::object(), json{{"query", nullptr}}, json{{"query", "q=1"}}}) {
    auto a = call("fetch_auctions", args);
    ASSERT_TRUE(a);
    // Reaches the body (which fails on the token or the keyring in this test, never on the argument).
    EXPECT_EQ(json::parse(a->json).get<std::string>().find("invalid argument"), std::string::npos);
  }
  auto a = call("fetch_skin", json::object());
  ASSERT_TRUE(a);
  EXPECT_EQ(json::parse(a->json).get<std::string>().find("invalid argument"), std::string::npos);
}

TEST(CommandTable, MainThreadCommandAnswersInsideTheCall) {
  bool answered = false;
  Context ctx{std::make_shared<test::RecordingApp>(), std::make_shared<AuthLockState>()};
  // The callback has already run by the time handle returns true, with no waiting.
  EXPECT_TRUE(handle(ctx, Call{"get_settings", json::object(), [&](bool, std::string) { answered = true; }}));
  EXPECT_TRUE(answered);
}

}  // namespace
}  // namespace qv::commands
