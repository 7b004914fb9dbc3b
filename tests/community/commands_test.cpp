/*
 * Runs each community command against an HTTPS server with sample routes and services bound to its
 * address. The fixture stores the launcher token "tok", and run blocks on a command's Answer;
 * keys_sent reads back the idempotency header of each logged request. Covers the token
 * requirement, exact request shapes, id and query handling, failure texts per label, idempotency
 * keys across retries and renewals, the in-flight pull guard, redirects and stall limits. Then
 * covers sale fingerprints, parsing of the sale arguments, and how the refusal text is chosen.
 */
#include "commands.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

#include "commands/community.hpp"
#include "core/community/client.hpp"
#include "core/idempotency.hpp"
#include "support/fake_community_routes.hpp"
#include "support/fake_server.hpp"
#include "support/recording_app.hpp"
#include "support/test_services.hpp"

namespace qv::commands::community {
namespace {

using namespace std::chrono_literals;
using test::CommunityFake;
using test::FakeServer;
using test::RecordedRequest;
using test::Reply;

// Shared prefix of every community route; tests join it with the relative paths.
const std::string kBase = "/api/minecraft/launcher/";

// The name labels assertion failures; run turns services into that command's Answer.
struct Command {
  const char* name;
  std::function<Answer(Services)> run;
};

// Every command with arguments that reach the fake's sample routes.
const std::vector<Command>& all_commands() {
  // Built once and shared by every test; the arguments match the sample routes, e.g. pool "summer"
  // and listing "a1".
  static const std::vector<Command> c = {
      {"fetch_shop_items", [](Services s) { return fetch_shop_items(s); }},
      {"purchase_shop_item", [](Services s) { return purchase_shop_item(s, "g1", 1, 1500); }},
      {"fetch_shop_orders", [](Services s) { return fetch_shop_orders(s); }},
      {"fetch_sell_status", [](Services s) { return fetch_sell_status(s); }},
      {"sell_items",
       [](Services s) {
         return sell_items(s, {SellLine{"DIAMOND", 3}});
       }},
      {"fetch_inventory", [](Services s) { return fetch_inventory(s); }},
      {"fetch_auctions", [](Services s) { return fetch_auctions(s, std::nullopt); }},
      {"fetch_auction_detail", [](Services s) { return fetch_auction_detail(s, "a1"); }},
      {"place_auction_bid", [](Services s) { return place_auction_bid(s, "a1", 7501); }},
      {"buyout_auction", [](Services s) { return buyout_auction(s, "a1"); }},
      {"fetch_mc_wallet", [](Services s) { return fetch_mc_wallet(s); }},
      {"fetch_gacha_pools", [](Services s) { return fetch_gacha_pools(s); }},
      {"pull_gacha", [](Services s) { return pull_gacha(s, "summer", 1); }},
      {"fetch_rpg", [](Services s) { return fetch_rpg(s); }},
      {"fetch_rpg_catalog", [](Services s) { return fetch_rpg_catalog(s); }},
      {"fetch_quest", [](Services s) { return fetch_quest(s); }},
      {"fetch_economy_health", [](Services s) { return fetch_economy_health(s); }},
      {"fetch_dungeons", [](Services s) { return fetch_dungeons(s); }},
      {"fetch_dungeon_ranking", [](Services s) { return fetch_dungeon_ranking(s, "d1"); }},
      {"fetch_my_clears", [](Services s) { return fetch_my_clears(s, 1, 20); }},
      {"fetch_server_status", [](Services s) { return fetch_server_status(s); }},
      {"fetch_online_members", [](Services s) { return fetch_online_members(s); }},
  };
  return c;
}

class Community : public ::testing::Test {
 protected:
  // Services get the fake's URLs for "api.localhost" and "localhost" and a 2 s stall limit.
  void SetUp() override {
    srv_ = FakeServer::start_https(test::TestCa::shared());
    fake_ = CommunityFake::install(*srv_);
    t_ = test::make_test_services(srv_->url("api.localhost"), srv_->url("localhost"), 2s);
    ASSERT_TRUE(t_->store->set(TokenKind::Launcher, "tok"));
  }
  Result<std::string> run(const std::function<Answer(Services)>& f) { return async::block_on(f(t_->services)); }
  Result<std::string> run(Answer a) { return async::block_on(std::move(a)); }
  // Success is prefixed "<ok> ", so a successful answer can never equal an expected error text;
  // failures give their JSON form.
  std::string error_of(Answer a) {
    auto r = run(std::move(a));
    return r ? "<ok> " + *r : r.error().to_json();
  }
  // Same as error_of but with the plain message.
  std::string text_of(Answer a) {
    auto r = run(std::move(a));
    return r ? "<ok> " + *r : r.error().message();
  }
  std::vector<std::string> keys_sent(const std::string& path) {
    std::vector<std::string> out;
    for (const auto& r : srv_->requests(kBase + path)) out.push_back(r.header("X-Idempotency-Key").value_or("<none>"));
    return out;
  }

  std::unique_ptr<FakeServer> srv_;
  std::shared_ptr<CommunityFake> fake_;
  std::unique_ptr<test::TestServices> t_;
};

// Every command checks for the token before sending anything, and all of them fail with the same
// text.
TEST_F(Community, WithoutATokenNoCommandSendsAnything) {
  ASSERT_TRUE(t_->store->remove(TokenKind::Launcher));
  for (const auto& c : all_commands()) {
    auto r = run(c.run);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(
        r.error().message(),
        "인증 실패: LAUNCHER_TOKEN_MISSING: 런처 토큰 없음 — 먼저 Discord 로그인이 필요합니다(부팅 시 Discord 진입).")
        << c.name;
  }
  EXPECT_TRUE(srv_->requests().empty());
}

TEST_F(Community, EveryCommandAnswersTheServersDocument) {
  for (const auto& c : all_commands()) {
    auto r = run(c.run);
    ASSERT_TRUE(r) << c.name << ": " << r.error().message();
    EXPECT_FALSE(r->empty()) << c.name;
  }
  auto log = srv_->requests();
  // Exactly as many requests as there are commands, each with the bearer.
  ASSERT_EQ(log.size(), all_commands().size());
  for (const auto& r : log) EXPECT_EQ(r.header("Authorization"), "Bearer tok") << r.path;
  // pass-through: the same content with sorted keys; typed: declaration order, unknown keys dropped
  EXPECT_EQ(*run(fetch_server_status(t_->services)),
            R"({"servers":[{"id":"survival-1","lastHeartbeatAt":"2026-12-14T10:00:00Z","maxPlayers":100,"name":"야생",)"
            R"("onlineCount":12}],"updatedAt":"2026-12-14T10:00:01Z"})");
  EXPECT_EQ(*run(fetch_rpg(t_->services)),
            R"({"hasMcLink":true,"rpgClass":"warrior","level":12,"exp":"12345","expInLevel":45,"expForLevel":200,)"
            R"("statPoints":3,"skillPoints":0,"skills":[{"skillId":"slash","level":2}],"professions":[],)"
            R"("professionSkills":[],"equipment":[{"slot":"weapon","equipmentId":"iron_sword"}],"accessories":[],)"
            R"("skillBindings":[]})");
  EXPECT_EQ(*run(fetch_gacha_pools(t_->services)),
            R"([{"id":"summer","name":"여름 가챠","description":null,"costType":"GEM","costAmount":10,"pityCount":90,)"
            R"("startsAt":"2026-07-01T00:00:00Z","endsAt":null,"rarityRates":[{"rarity":"SSR","probability":0.6},)"
            R"({"rarity":"N","probability":80.0}]}])");
}

TEST_F(Community, RequestsCarryTheirMethodsPathsAndBodies) {
  // A negative expected price is sent unchanged, with no checks on the client side.
  ASSERT_TRUE(run(purchase_shop_item(t_->services, "g1", 2, -5)));
  ASSERT_TRUE(run(sell_items(t_->services, {SellLine{"B", 1}, SellLine{"A", 2}})));
  ASSERT_TRUE(run(pull_gacha(t_->services, "summer", 10)));
  // The largest 64-bit value appears in the body as an exact integer.
  ASSERT_TRUE(run(place_auction_bid(t_->services, "a1", 18446744073709551615ull)));
  ASSERT_TRUE(run(buyout_auction(t_->services, "a1")));
  // The page size of 4294967295 goes into the query unchanged.
  ASSERT_TRUE(run(fetch_my_clears(t_->services, 0, 4294967295u)));
  struct Want {
    const char* method;
    const char* path;
    const char* query;
    const char* body;
    std::optional<std::string> content_type;
  };
  const std::vector<Want> want = {
      {"POST", "shop/purchase", "", R"({"itemId":"g1","quantity":2,"expectedUnitPrice":-5})", "application/json"},
      {"POST", "shop/sell", "", R"({"items":[{"material":"B","amount":1},{"material":"A","amount":2}]})",
       "application/json"},
      {"POST", "gacha/pull", "", R"({"poolId":"summer","count":10})", "application/json"},
      {"POST", "auction/listings/a1/bid", "", R"({"amount":18446744073709551615})", "application/json"},
      {"POST", "auction/listings/a1/buyout", "", "", std::nullopt},
      {"GET", "hud/dungeon/my-clears", "page=0&pageSize=4294967295", "", std::nullopt},
  };
  auto log = srv_->requests();
  ASSERT_EQ(log.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(log[i].method, want[i].method) << i;
    EXPECT_EQ(log[i].path, kBase + want[i].path) << i;
    EXPECT_EQ(log[i].query, want[i].query) << i;
    EXPECT_EQ(log[i].body, want[i].body) << i;
    EXPECT_EQ(log[i].header("Content-Type"), want[i].content_type) << i;
    // Only the first three requests (purchase, sell, pull) carry an idempotency key; the bid and
    // the buyout do not.
    EXPECT_EQ(log[i].header("X-Idempotency-Key").has_value(), i < 3) << i;
  }
}

// Ids become exactly one encoded path segment: unreserved characters stay, "/", "?" and "#" are
// encoded, so "../admin" stays one segment, and UTF-8 bytes, the space and "%" are encoded as
// well.
TEST_F(Community, IdsAreOnePercentEncodedSegmentAndDotSegmentsAreRefused) {
  struct Case {
    std::string id;
    std::string segment;
  };
  for (const Case& c : {Case{"abc-1_2.~", "abc-1_2.~"}, Case{"a/b?c#d", "a%2Fb%3Fc%23d"},
                        Case{"../admin", "..%2Fadmin"}, Case{"한 %", "%ED%95%9C%20%25"}, Case{"...", "..."}}) {
    // Cleared per case, so the log holds exactly this case's three requests.
    srv_->clear_log();
    (void)run(fetch_auction_detail(t_->services, c.id));
    (void)run(fetch_dungeon_ranking(t_->services, c.id));
    (void)run(place_auction_bid(t_->services, c.id, 1));
    auto log = srv_->requests();
    ASSERT_EQ(log.size(), 3u) << c.id;
    EXPECT_EQ(log[0].path, kBase + "auction/listings/" + c.segment);
    EXPECT_EQ(log[1].path, kBase + "hud/dungeon/" + c.segment + "/ranking");
    EXPECT_EQ(log[2].path, kBase + "auction/listings/" + c.segment + "/bid");
  }
  // Empty, "." and ".." are refused for every command before a request; the check below proves
  // none reached the server.
  srv_->clear_log();
  for (std::string id : {"", ".", ".."}) {
    EXPECT_EQ(text_of(fetch_auction_detail(t_->services, id)),
              "인증 실패: auction/detail 요청 실패: 주소에 쓸 수 없는 id \"" + id + "\"");
    EXPECT_TRUE(text_of(buyout_auction(t_->services, id)).starts_with("인증 실패: auction/buyout 요청 실패: "));
    EXPECT_TRUE(
        text_of(fetch_dungeon_ranking(t_->services, id)).starts_with("인증 실패: hud/dungeon/ranking 요청 실패: "));
  }
  EXPECT_TRUE(srv_->requests().empty());
}

TEST_F(Community, AuctionQueryIsAppendedAsGiven) {
  // Neither an absent nor an empty query adds a query string.
  for (std::optional<std::string> q : {std::optional<std::string>(), std::optional<std::string>("")}) {
    (void)run(fetch_auctions(t_->services, q));
  }
  (void)run(fetch_auctions(t_->services, "page=2&x=y%20z"));
  // A query with "#" or a space is refused without a request, so only three requests are logged.
  EXPECT_TRUE(text_of(fetch_auctions(t_->services, "a#b")).starts_with("인증 실패: auction/listings 요청 실패: "));
  EXPECT_TRUE(text_of(fetch_auctions(t_->services, "a b")).starts_with("인증 실패: auction/listings 요청 실패: "));
  auto log = srv_->requests();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].path + "?" + log[0].query, kBase + "auction/listings?");
  EXPECT_EQ(log[1].query, "");
  EXPECT_EQ(log[2].path, kBase + "auction/listings");
  EXPECT_EQ(log[2].query, "page=2&x=y%20z");
}

// The failure texts of each status class, under each command's label (which is not always its path).
TEST_F(Community, FailureTextsNameTheLabel) {
  // Queued replies are served in order, one per call, so the eight calls below each meet the next
  // reply.
  const std::string url = srv_->url("api.localhost") + kBase;
  struct Case {
    std::function<Answer(Services)> run;
    std::string path;  // the route to script (method, path)
    std::string method;
    std::string label;
  };
  const std::vector<Case> cases = {
      {[](Services s) { return fetch_auction_detail(s, "a1"); }, "auction/listings/a1", "GET", "auction/detail"},
      {[](Services s) { return fetch_my_clears(s, 1, 20); }, "hud/dungeon/my-clears", "GET", "hud/dungeon/my-clears"},
      {[](Services s) { return fetch_inventory(s); }, "inventory", "GET", "inventory"},
      {[](Services s) { return buyout_auction(s, "a1"); }, "auction/listings/a1/buyout", "POST", "auction/buyout"},
      {[](Services s) { return purchase_shop_item(s, "g1", 1, 1); }, "shop/purchase", "POST", "shop/purchase"},
      {[](Services s) { return pull_gacha(s, "summer", 1); }, "gacha/pull", "POST", "gacha/pull"},
  };
  for (const auto& c : cases) {
    fake_->queue(c.method, kBase + c.path,
                 {Reply::json(404, "{}"), Reply::json(503, "{}"), Reply::json(204, ""), Reply::text(200, "<html>"),
                  Reply{Reply::Kind::Drop, 200}, Reply{Reply::Kind::Drop, 500}, CommunityFake::hang_up(),
                  Reply::json(200, R"({"unexpected":true})")});
    const std::string p = "인증 실패: " + c.label;
    std::string query = c.path == "hud/dungeon/my-clears" ? "?page=1&pageSize=20" : "";
    // A status refusal names the status with its reason and the full address, with the query
    // included for my-clears.
    EXPECT_EQ(text_of(c.run(t_->services)), p + " 거부: 404 Not Found (" + url + c.path + query + ")");
    EXPECT_EQ(text_of(c.run(t_->services)), p + " 거부: 503 Service Unavailable (" + url + c.path + query + ")");
    for (int i = 0; i < 3; ++i) {  // empty 204, not JSON, cut off after a 200
      // An empty 204, an HTML 200 and a 200 cut off mid-body all fail as parse failures.
      EXPECT_TRUE(text_of(c.run(t_->services)).starts_with(p + " 파싱 실패: ")) << c.label << " " << i;
    }
    // A cut-off reply whose status line said 500 is still reported as a 500 refusal, while a
    // hang-up is a request failure.
    EXPECT_TRUE(text_of(c.run(t_->services)).starts_with(p + " 거부: 500 ")) << c.label;
    EXPECT_TRUE(text_of(c.run(t_->services)).starts_with(p + " 요청 실패: ")) << c.label;
    auto last = run(c.run(t_->services));  // pass-through takes any JSON, typed answers need their fields
    // Pass-through commands accept any JSON, while typed ones fail to parse without their fields.
    if (c.label == "inventory" || c.label == "shop/purchase") {
      EXPECT_EQ(last.value_or(""), R"({"unexpected":true})");
    } else {
      EXPECT_TRUE(!last && last.error().message().starts_with(p + " 파싱 실패: "))
          << c.label << (last ? *last : last.error().message());
    }
  }
}

TEST_F(Community, PriceChangesAndPullsInFlight) {
  // The expected error is a JSON string, since error_of gives the error's JSON form.
  const std::string price = "\"가격이 바뀌었습니다 — 새 가격을 확인한 뒤 다시 시도해 주세요.\"";
  // A 412 maps to the same price-change error whatever the body holds, even non-JSON.
  fake_->queue("POST", kBase + "shop/purchase", {Reply::json(412, R"({"message":"x"})")});
  fake_->queue("POST", kBase + "gacha/pull", {Reply::json(412, "not json")});
  EXPECT_EQ(error_of(purchase_shop_item(t_->services, "g1", 1, 100)), price);
  EXPECT_EQ(error_of(pull_gacha(t_->services, "summer", 10)), price);

  // a second pull of a pool with a pull in flight is refused; another pool is free
  std::promise<void> release;
  auto released = release.get_future().share();
  // Summer pulls block in the handler until released, keeping one pull in flight.
  srv_->route("POST", kBase + "gacha/pull", [released](const RecordedRequest& r) {
    if (r.body.find("summer") != std::string::npos) released.wait();
    return Reply::json(200, R"({"poolId":"p","count":1,"totalCost":1,"costType":"GEM","pityCounter":0,"results":[]})");
  });
  auto first = std::async(std::launch::async, [&] { return run(pull_gacha(t_->services, "summer", 1)); });
  while (srv_->requests(kBase + "gacha/pull").size() < 2) std::this_thread::sleep_for(5ms);
  // A second pull of the same pool while one is in flight is refused, whatever its count.
  EXPECT_EQ(text_of(pull_gacha(t_->services, "summer", 10)),
            "이미 같은 가챠를 뽑는 중입니다 — 결과가 나온 뒤 다시 시도해 주세요.");
  EXPECT_TRUE(run(pull_gacha(t_->services, "winter", 1)));
  release.set_value();
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(run(pull_gacha(t_->services, "summer", 1)));  // free again
}

// The key is reused until a final answer: hang-up, 408, 409, 500 and a cut-off 502 keep keys[0],
// and the 200 at index 5 and the 400 at index 6 each end their key.
TEST_F(Community, IdempotencyKeysFollowTheAnswers) {
  const std::string path = kBase + "shop/purchase";
  fake_->queue("POST", path,
               {CommunityFake::hang_up(), Reply::json(408, "{}"), Reply::json(409, "{}"), Reply::json(500, "{}"),
                Reply{Reply::Kind::Drop, 502}, Reply::json(200, "{}"), Reply::json(400, "{}"), Reply::json(200, "{}")});
  for (int i = 0; i < 8; ++i) (void)run(purchase_shop_item(t_->services, "g1", 1, 100 + i));  // price not in it
  auto keys = keys_sent("shop/purchase");
  ASSERT_EQ(keys.size(), 8u);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(keys[i], keys[0]) << i;  // no final answer until the 200
  EXPECT_NE(keys[6], keys[5]);
  EXPECT_NE(keys[7], keys[6]);  // 400 is final too
  // No key stays pending for ("g1", 1) after the final 200.
  EXPECT_EQ(t_->services.idempotency->find(purchase_fingerprint("g1", 1)), std::nullopt);

  // another quantity is another operation; a 401 renewal resends the same key
  fake_->queue("POST", path, {Reply::json(500, "{}"), Reply{Reply::Kind::Drop, 401}, Reply::json(409, "{}")});
  // The 401 triggers a renewal through this route; "tok2" is stored and used for the resend.
  srv_->script("POST", kBase + "refresh", {Reply::json(200, R"({"token":"tok2"})")});
  (void)run(purchase_shop_item(t_->services, "g1", 1, 1));
  (void)run(purchase_shop_item(t_->services, "g1", 2, 1));
  keys = keys_sent("shop/purchase");
  auto log = srv_->requests(path);
  ASSERT_EQ(keys.size(), 11u);
  // keys[8] was for quantity 1 and keys[9] is for quantity 2, a different operation; keys[10]
  // resends keys[9] after the renewal.
  EXPECT_NE(keys[9], keys[8]);
  EXPECT_EQ(keys[10], keys[9]);
  EXPECT_EQ(log[9].header("Authorization"), "Bearer tok");  // cut off after a 401 status line: renewed
  EXPECT_EQ(log[10].header("Authorization"), "Bearer tok2");
  EXPECT_EQ(t_->store->peek(TokenKind::Launcher), "tok2");

  // sales: the same lines in another order are the same operation
  fake_->queue("POST", kBase + "shop/sell", {Reply::json(503, "{}")});
  (void)run(sell_items(t_->services, {SellLine{"B", 1}, SellLine{"A", 2}}));
  (void)run(sell_items(t_->services, {SellLine{"A", 2}, SellLine{"B", 1}}));
  auto sale_keys = keys_sent("shop/sell");
  ASSERT_EQ(sale_keys.size(), 2u);
  // The 503 is not final, so the reordered sale reuses the same key.
  EXPECT_EQ(sale_keys[0], sale_keys[1]);
}

TEST_F(Community, TheBearerNeverFollowsARedirect) {
  // The 302 is not followed: the redirect body is treated as a parse failure, and nothing is
  // requested at "/elsewhere".
  srv_->route("GET", kBase + "inventory", [](const RecordedRequest&) { return Reply::redirect(302, "/elsewhere"); });
  EXPECT_TRUE(text_of(fetch_inventory(t_->services)).starts_with("인증 실패: inventory 파싱 실패: "));
  EXPECT_TRUE(srv_->requests("/elsewhere").empty());
}

// What the HTTP client gives these requests: the address as built, and a stall limit of the request's own.
TEST_F(Community, RequestsKeepTheirAddressAndTheirOwnStallLimit) {
  auto req = http::Request::get(srv_->url() + kBase + "x/../inventory");
  // exact_target sends "x/../inventory" without normalising the dot segment.
  req.exact_target = true;
  auto out = t_->services.http->perform(req);
  ASSERT_TRUE(out);
  EXPECT_EQ(srv_->requests().back().path, kBase + "x/../inventory");

  srv_->route("GET", "/slow", [](const RecordedRequest&) { return Reply::stall(); });
  auto slow = http::Request::get(srv_->url() + "/slow");
  // The request's stall limit is longer than its 2500 ms total timeout, and the request still ends
  // with a timed-out error.
  slow.timeout = 2500ms;
  slow.stall_timeout = 5s;  // the services' own stall limit is 2 s
  auto cut = t_->services.http->perform(slow);
  ASSERT_FALSE(cut);
  EXPECT_NE(cut.error().text.find("timed out after"), std::string::npos) << cut.error().text;
}

TEST(CommunityFingerprints, SalesSortTheirLinesByByte) {
  // Lines are sorted by byte, so "A*10" precedes "A*9" because "1" < "9"; an empty list gives just
  // the prefix.
  EXPECT_EQ(sell_fingerprint({SellLine{"B", 1}, SellLine{"A", 2}}), "shop/sell:A*2,B*1");
  EXPECT_EQ(sell_fingerprint({SellLine{"A", 9}, SellLine{"A", 10}}), "shop/sell:A*10,A*9");
  EXPECT_EQ(sell_fingerprint({}), "shop/sell:");
  EXPECT_EQ(purchase_fingerprint("g1", 3), "shop/purchase:g1:3");
  EXPECT_EQ(pull_fingerprint("summer", 10), "gacha/pull:summer:10");
}

// A sale line comes as an object or as a two-element array; anything else is refused before the body runs.
TEST(CommunitySale, LineArguments) {
  using nlohmann::json;
  // Returns whether dispatching sell_items with these items fails with the invalid-argument text;
  // the callback's text is read through a promise.
  auto refused_as_argument = [](json items) {
    std::promise<std::string> p;
    auto f = p.get_future();
    Context ctx{std::make_shared<test::RecordingApp>(), std::make_shared<AuthLockState>()};
    handle(ctx, Call{"sell_items", json{{"items", std::move(items)}},
                     [&p](bool, std::string text) { p.set_value(std::move(text)); }});
    return f.get().find("invalid argument `items` for command `sell_items`") != std::string::npos;
  };
  // Mixed array and object lines, an amount of 0, and an empty array are all accepted.
  EXPECT_FALSE(refused_as_argument(json::parse(R"([["DIAMOND",3],{"material":"A","amount":0}])")));
  EXPECT_FALSE(refused_as_argument(json::array()));
  // Refused: one or three elements, swapped types, a negative amount, 4294967296 (one past the
  // 32-bit range), a missing amount, and a bare string.
  for (const char* bad : {R"([["DIAMOND"]])", R"([["DIAMOND",3,1]])", R"([[3,"DIAMOND"]])", R"([["D",-1]])",
                          R"([{"material":"D","amount":4294967296}])", R"([{"material":"D"}])", R"(["D"])"}) {
    EXPECT_TRUE(refused_as_argument(json::parse(bad))) << bad;
  }
}

TEST(CommunitySale, RefusalTexts) {
  struct Case {
    long status;
    std::string body;
    std::string text;
    bool rejected;
  };
  const std::string http = "인증 실패: shop/sell 거부: HTTP ";
  for (const Case& c : {
           // A non-blank string message is used as is with its spaces, the last duplicate key
           // wins, and this holds for 302 and 500 too; an invalid byte becomes U+FFFD.
           Case{400, R"({"message":"  보유 수량이 부족합니다 "})", "  보유 수량이 부족합니다 ", true},
           Case{409, R"({"message":"a","message":"나중 값"})", "나중 값", true},
           Case{500, R"({"message":"서버 점검 중"})", "서버 점검 중", true},
           Case{302, R"({"message":"옮겨짐"})", "옮겨짐", true},
           Case{400, R"({"message":" \t\u3000 "})", http + "400 Bad Request", false},
           Case{401, R"({"message":"로그인 필요"})", http + "401 Unauthorized", false},
           Case{409, R"({"message":5})", http + "409 Conflict", false},
           Case{409, R"({"message":{"text":"x"}})", http + "409 Conflict", false},
           Case{422, R"([{"message":"x"}])", http + "422 Unprocessable Entity", false},
           Case{400, "잘못된 요청", http + "400 Bad Request", false},
           Case{499, R"({"error":"x"})", http + "499 <unknown status code>", false},
           Case{400, "{\"message\":\"a\xff b\"}", "a\xEF\xBF\xBD b", true},
       }) {
    // Whitespace-only (including U+3000), non-string or non-object messages, non-JSON bodies and a
    // 401 fall back to the status with its reason; 499 has no known reason.
    auto e = sale_refusal(c.status, c.body);
    EXPECT_EQ(e.message(), c.text) << c.body;
    EXPECT_EQ(e.index() == 5, c.rejected) << c.body;
  }
}

}  // namespace
}  // namespace qv::commands::community
