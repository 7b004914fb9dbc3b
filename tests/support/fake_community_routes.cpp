/*
 * Serves the community endpoints on a FakeServer from a fixed table of sample JSON bodies, with a
 * per-route queue of scripted replies that are used first. install registers one handler per route
 * that holds only a weak pointer to the CommunityFake, so a handler falls back to the sample once
 * the fake is gone. next pops the front queued reply under the mutex and turns two negative marker
 * statuses into behaviour: a stall sleeps and then answers 503, a hang-up shuts the server side of
 * the open connections. install_controls adds a route that builds queued replies from a JSON
 * script and a route that lists the logged community requests; it needs the fake to be owned by a
 * shared_ptr, because it calls shared_from_this.
 */
#include "support/fake_community_routes.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <nlohmann/json.hpp>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace qv::test {
namespace {

// Joined to every relative path in routes() and used to pick the community requests out of the
// server log.
constexpr const char* kBase = "/api/minecraft/launcher/";
// Negative markers are not HTTP statuses, so no real reply can be mistaken for them; next acts on
// them before the server sees the reply.
constexpr int kHangUp = -1;  // the status of the reply that hangs up
constexpr int kStall = -2;   // the status of the reply that answers nothing for as many milliseconds as its body says

// Shuts the server's side of every connection accepted on `server_port` among this process's sockets (the
// server takes one request per connection, so in a test that sends one at a time this is the current one).
void shut_connections(int server_port) {
  // all found before any is shut: once the current one is, the client may already open the next
  std::vector<int> open;
  // Descriptors 0 to 2 are skipped as standard streams; only numbers below 4096 are scanned.
  for (int fd = 3; fd < 4096; ++fd) {
    sockaddr_storage local{}, peer{};
    socklen_t len = sizeof local, plen = sizeof peer;
    // A descriptor that is not a socket fails getsockname and is skipped, as is any socket that is
    // not IPv4.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0 || local.ss_family != AF_INET) continue;
    // Matching the local port selects the server's own sockets; a client in this process connected
    // to the server has the server port only as its peer, so it is skipped.
    if (ntohs(reinterpret_cast<const sockaddr_in*>(&local)->sin_port) != server_port) continue;
    // The listening socket shares the port but has no peer, so getpeername fails for it.
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &plen) != 0) continue;  // the listening socket
    open.push_back(fd);
  }
  // shutdown ends both directions without closing the descriptor, so its number is not freed under
  // the server code that still holds it; the client reads end of stream with no status line.
  for (int fd : open) ::shutdown(fd, SHUT_RDWR);
}

// The one listing, id a1, used whole by the detail, bid, buyout and encoded-id routes and as the
// only item of the listings page.
const char* kAuctionListing =
    R"({"id":"a1","itemName":"다이아몬드 검","itemRarity":"EPIC","itemLevel":30,"itemData":{"id":"minecraft:diamond_sword","count":1,"components":{"b":2,"a":1}},"startPrice":1000,"buyoutPrice":null,"currentBid":7500,"currency":"GOLD","status":"ACTIVE","expiresAt":"2026-12-20T12:00:00Z","sellerName":"steve"})";

}  // namespace

// Built on the first call and kept in a function-local static, whose initialization the language
// makes run once even with concurrent callers.
const std::vector<CommunityRoute>& CommunityFake::routes() {
  static const std::vector<CommunityRoute> r =
      [] {
        // Paths here are relative to kBase, and "shop/sell" appears twice, told apart only by
        // method. The detail body inserts bids at size() - 1, the index of the listing's final
        // closing brace, so the text ends as ...,"bids":[...]} and stays one object.
        std::vector<CommunityRoute>
            v =
                {
                    {"GET", "shop/items",
                     R"({"items":[{"id":"g1","name":"경험치 부스터","category":"BOOST","pointsPrice":1500,"stock":null,"isActive":true,"thumbnail":"","mcItemData":{"command":"give @p minecraft:experience_bottle"}},{"id":"g2","name":"칭호","category":"TITLE","pointsPrice":null,"stock":0,"isActive":false}],"total":2})"},
                    {"POST", "shop/purchase",
                     R"({"orderId":"o9","itemName":"경험치 부스터","quantity":1,"totalPrice":1500})"},
                    {"GET", "shop/orders",
                     R"({"orders":[{"id":"o1","itemName":"경험치 부스터","itemThumbnail":"","quantity":2,"createdAt":"2026-12-01T09:00:00Z","totalPrice":3000,"deliveryStatus":"DELIVERED"}]})"},
                    {"GET", "shop/sell",
                     R"({"prices":[{"material":"DIAMOND","label":"다이아몬드","pointsPerUnit":25},{"material":"IRON_INGOT","label":"철 주괴","pointsPerUnit":2}],"onlineServerId":"survival-1"})"},
                    {"POST", "shop/sell", R"({"lines":[{"label":"다이아몬드","amount":3}],"totalPoints":75})"},
                    {"GET", "inventory",
                     R"({"snapshot":{"takenAt":"2026-12-14T10:00:00Z","inventory":[{"slot":0,"type":"DIAMOND","amount":3,"plain":true},{"slot":36,"type":"IRON_HELMET","amount":1,"plain":false}]},"serverId":"survival-1"})"},
                    {"GET", "auction/listings",
                     std::string(R"({"items":[)") + kAuctionListing + R"(],"total":1,"page":1,"pageSize":20})"},
                    {"GET", "auction/listings/a1",
                     std::string(kAuctionListing)
                         .insert(std::string(kAuctionListing).size() - 1,
                                 R"(,"bids":[{"amount":7500,"refunded":false,"createdAt":"2026-12-14T09:30:00Z"}])")},
                    {"GET", "auction/listings/..%2Fadmin", kAuctionListing},
                    {"POST", "auction/listings/a1/bid", kAuctionListing},
                    {"POST", "auction/listings/a1/buyout", kAuctionListing},
                    {"GET", "auction/wallet",
                     R"({"mcPlayerUuid":"0f3a9c2e8b7d4e6fa1b2c3d4e5f60718","gold":123456,"gem":42})"},
                    {"GET", "gacha/pools",
                     R"([{"id":"summer","name":"여름 가챠","costType":"GEM","costAmount":10,"pityCount":90,"startsAt":"2026-07-01T00:00:00Z","endsAt":null,"rarityRates":[{"rarity":"SSR","probability":0.6},{"rarity":"N","probability":80}],"banner":"x.png"}])"},
                    {"POST", "gacha/pull",
                     R"({"poolId":"summer","count":1,"totalCost":10,"costType":"GEM","pityCounter":12,"results":[{"itemId":"r1","rewardType":"WEAPON","rewardRefId":"sword_9","rewardName":"전설의 검","rarity":"SSR","isPity":false,"extra":1}]})"},
                    {"GET", "hud/rpg",
                     R"({"hasMcLink":true,"rpgClass":"warrior","level":12,"exp":"12345","expInLevel":45,"expForLevel":200,"statPoints":3,"skillPoints":0,"skills":[{"skillId":"slash","level":2}],"equipment":[["weapon","iron_sword"]],"unknown":{"x":1}})"},
                    {"GET", "hud/rpg/catalog",
                     R"({"advanceUnlockLevel":30,"equipment":[{"id":"iron_sword","displayName":"철 검","slot":"weapon","requiredLevel":5}],"classes":[{"id":"warrior","displayName":"전사"}],"advancedClasses":[],"accessories":[],"skills":[{"id":"slash","displayName":"베기"}]})"},
                    {"GET", "hud/quest",
                     R"({"hasMcLink":true,"available":[["q2","wolf","늑대 사냥","","DAILY",1,100,0,50,[["KILL","minecraft:wolf",5]]]],"active":[{"completed":false,"id":"q1","slug":"first","title":"첫 걸음","description":"마을로 가세요","type":"MAIN","minLevel":1,"rewardGold":12000,"rewardGem":0,"rewardExp":10,"objectives":[{"type":"REACH","required":1,"progress":0}],"note":"x"}]})"},
                    {"GET", "hud/economy", R"({"totalGoldEarned":1000000,"totalGoldSpent":800000,"circulatingGold":200000,"circulatingGem":5000,"sinkFaucetRatio":0.8,"goldFlow":{"windowDays":7,"mintedTotal":50000,"burnedTotal":61700,"burnToMintRatio":1.234},"walletCount":321,"distribution":[{"label":"0-1k","min":0,"count":200},{"label":"1k+","min":1000,"count":121}]})"},
                    {"GET", "hud/dungeon/list",
                     R"({"items":[{"id":"d1","slug":"crypt","name":"지하 묘지","description":null,"difficulty":"NORMAL","minLevel":10,"maxPlayers":4,"bossName":"리치"}],"total":1,"page":1,"pageSize":20})"},
                    {"GET", "hud/dungeon/d1/ranking",
                     R"([{"rank":1,"mcPlayerUuid":"0f3a9c2e8b7d4e6fa1b2c3d4e5f60718","username":"steve","clearTimeMs":83042,"partySize":2,"clearedAt":"2026-12-10T20:00:00Z"}])"},
                    {"GET", "hud/dungeon/my-clears",
                     R"({"hasMcLink":true,"items":[{"id":"c1","clearTimeMs":83042,"partySize":2,"clearedAt":"2026-12-10T20:00:00Z","dungeon":{"name":"지하 묘지","slug":"crypt","difficulty":"NORMAL"}}],"total":1,"page":1,"pageSize":20})"},
                    {"GET", "hud/server-status",
                     R"({"servers":[{"id":"survival-1","name":"야생","onlineCount":12,"maxPlayers":100,"lastHeartbeatAt":"2026-12-14T10:00:00Z"}],"updatedAt":"2026-12-14T10:00:01Z"})"},
                    {"GET", "hud/online-members",
                     R"({"members":[{"uuid":"0f3a9c2e8b7d4e6fa1b2c3d4e5f60718","username":"steve","linkedUser":{"discordId":"1","nickname":"스티브","globalName":null,"username":"steve","avatar":null,"guildAvatar":null}}],"avatarGuildId":"99"})"},
                };
        // Prefixing in place turns "shop/items" into "/api/minecraft/launcher/shop/items", the
        // form that queue and the server routes use.
        for (auto& e : v) e.path = kBase + e.path;
        return v;
      }();
  return r;
}

// The key "METHOD path" has the same form that queue builds, so queue("POST", full path) reaches
// this handler. The server port is captured once, here, for next's hang-up.
std::shared_ptr<CommunityFake> CommunityFake::install(FakeServer& server) {
  auto fake = std::make_shared<CommunityFake>();
  for (const auto& route : routes()) {
    std::string key = route.method + " " + route.path;
    std::weak_ptr<CommunityFake> weak = fake;
    server.route(route.method, route.path,
                 [weak, key, sample = route.sample, port = server.port()](const RecordedRequest&) {
                   auto f = weak.lock();
                   return f ? f->next(port, key, sample) : Reply::json(200, sample);
                 });
  }
  return fake;
}

// Appends after replies already waiting; next takes them one per request. The path must include
// kBase, or the key matches no route and the replies are never used.
void CommunityFake::queue(const std::string& method, const std::string& path, std::vector<Reply> replies) {
  std::lock_guard lk(mu_);
  auto& q = queued_[method + " " + path];
  for (auto& r : replies) q.push_back(std::move(r));
}

// The requests route keeps a plain pointer to the server, so it reads the log of the very server
// it is routed on.
void CommunityFake::install_controls(FakeServer& server) {
  std::weak_ptr<CommunityFake> weak = shared_from_this();
  server.route("POST", "/__community/queue", [weak](const RecordedRequest& r) {
    auto f = weak.lock();
    auto j = nlohmann::json::parse(r.body, nullptr, false);
    // Parsing with exceptions off yields a discarded value for bad JSON, which is not an object,
    // so a malformed script gets 400, as does one without replies or a fake that is already gone.
    if (!f || !j.is_object() || !j.contains("replies")) return Reply::json(400, R"({"error":"bad script"})");
    std::vector<Reply> replies;
    // The first key present wins, in the order hangUp, endless, trickle, stallMs; anything else is
    // a plain reply. For example {"hangUp":false,"status":404} falls through to a 404 with an
    // empty body.
    for (const auto& e : j["replies"]) {
      if (e.value("hangUp", false)) {
        replies.push_back(hang_up());
      } else if (e.value("endless", false)) {
        replies.push_back(Reply::endless());
      } else if (e.contains("trickle")) {
        replies.push_back(Reply::trickle(e.value("trickle", std::string())));
      } else if (e.contains("stallMs")) {
        // The stall length travels as decimal text in the body: {"stallMs":1500} gives status
        // kStall and body "1500", which next reads back with atol.
        Reply stall = Reply::json(kStall, std::to_string(e.value("stallMs", 0)));
        replies.push_back(std::move(stall));
      } else {
        replies.push_back(Reply::json(e.value("status", 200), e.value("body", std::string())));
      }
    }
    // The method defaults to GET; with no path the key is "GET " and matches no route.
    f->queue(j.value("method", std::string("GET")), j.value("path", std::string()), std::move(replies));
    return Reply::json(200, "{}");
  });
  FakeServer* raw = &server;
  server.route("GET", "/__community/requests", [raw](const RecordedRequest&) {
    nlohmann::json log = nlohmann::json::array();
    // Absent headers become JSON null rather than an empty string, so a test can tell a missing
    // header from an empty one.
    auto header = [](const RecordedRequest& r, std::string_view name) -> nlohmann::json {
      auto v = r.header(name);
      return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
    };
    for (const auto& r : raw->requests()) {
      if (!r.path.starts_with(kBase)) continue;
      log.push_back({{"method", r.method},
                     {"path", r.path},
                     {"query", r.query},
                     {"authorization", header(r, "Authorization")},
                     {"contentType", header(r, "Content-Type")},
                     {"idempotencyKey", header(r, "X-Idempotency-Key")},
                     {"body", r.body}});
    }
    // The replace handler turns invalid UTF-8 in a logged body into replacement characters instead
    // of making dump throw.
    return Reply::json(200, log.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  });
}

// Only the status is set; the marker takes effect when next pops it from a queue.
Reply CommunityFake::hang_up() {
  Reply r;
  r.status = kHangUp;
  return r;
}

// The lock covers only the pop, so the sleep and the shutdown below never block other requests or
// queue calls. With nothing queued, the sample goes out as a 200.
Reply CommunityFake::next(int port, const std::string& key, const std::string& sample) {
  Reply reply = Reply::json(200, sample);
  {
    std::lock_guard lk(mu_);
    auto it = queued_.find(key);
    if (it != queued_.end() && !it->second.empty()) {
      reply = std::move(it->second.front());
      it->second.pop_front();
    }
  }
  // A body that is not a number gives atol 0, so the stall ends at once with the 503.
  if (reply.kind == Reply::Kind::Answer && reply.status == kStall) {
    // Accepted, and nothing at all until the client has given up; then the server thread is free again.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(reply.body.c_str())));
    return Reply::json(503, "{}");
  }
  if (reply.kind == Reply::Kind::Answer && reply.status == kHangUp) {
    ::signal(SIGPIPE, SIG_IGN);  // the server's late write to the closed socket must not end the process
    // The connection is already shut, so the 500 below never reaches the client.
    shut_connections(port);
    return Reply::json(500, "{}");
  }
  // Any other queued reply, such as endless or trickle, goes back to the server unchanged.
  return reply;
}

}  // namespace qv::test
