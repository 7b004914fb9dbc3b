/*
 * Implements the community commands as coroutines that each load the launcher token, build one
 * HTTP request against the community API and yield the answer text. Reads go through three
 * helpers: get_value for untyped answers, get_typed for answers read as a record type, and
 * get_typed_by_id when an id must go into the path. Purchases, sales and gacha pulls are posted
 * through post_json_idempotent under a fingerprint of the operation, and their refusals are mapped
 * by priced_refusal or sale_refusal. Bids and buyouts are plain typed requests. A token failure
 * ends a command before any request is built.
 */
#include "commands/community.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/api_client.hpp"
#include "core/community/client.hpp"
#include "core/community/records.hpp"
#include "core/idempotency.hpp"
#include "util/text.hpp"

namespace qv::commands::community {
namespace {

using namespace qv::community;
using ojson = nlohmann::ordered_json;

// A request body as compact JSON with the keys in the order built.
std::string body_text(const ojson& j) { return j.dump(-1, ' ', false, ojson::error_handler_t::replace); }

// The label names the operation for request_value; the public readers pass the path itself as the
// label.
Answer get_value(Services s, std::string path, std::string label) {
  auto token = load_launcher_token(s);
  if (!token) co_return Unexpected(std::move(token.error()));
  auto request = request_value(s, http::Request::get(api_url(s, path)), std::move(*token), std::move(label));
  co_return co_await std::move(request);
}

// The same as get_value, except that T goes to request_typed instead of the untyped request_value.
template <class T>
Answer get_typed(Services s, std::string path, std::string label) {
  auto token = load_launcher_token(s);
  if (!token) co_return Unexpected(std::move(token.error()));
  auto request = request_typed<T>(s, http::Request::get(api_url(s, path)), std::move(*token), std::move(label));
  co_return co_await std::move(request);
}

// A GET of "<prefix><id as one segment><suffix>".
template <class T>
Answer get_typed_by_id(Services s, std::string prefix, std::string id, std::string suffix, std::string label) {
  auto token = load_launcher_token(s);
  if (!token) co_return Unexpected(std::move(token.error()));
  // id_segment turns the raw id into one path segment and may refuse it, which ends the call
  // before any request. With segment abc, prefix hud/dungeon/ and suffix /ranking, the path is
  // hud/dungeon/abc/ranking.
  auto seg = id_segment(label, id);
  if (!seg) co_return Unexpected(std::move(seg.error()));
  auto request = http::Request::get(api_url(s, prefix + *seg + suffix));
  auto send = request_typed<T>(s, std::move(request), std::move(*token), std::move(label));
  co_return co_await std::move(send);
}

// A purchase or a pull: 412 is the price change, another refusal reads as refused.
std::optional<LauncherError> priced_refusal(std::string_view label, const http::Response& r) {
  // 412 is tested first so that it keeps its own PriceChanged kind; nullopt tells the caller to
  // read the response as an answer.
  if (r.status == 412) return LauncherError(LauncherError::PriceChanged{});
  if (http::is_error_status(r.status)) return request_refused(label, r);
  return std::nullopt;
}

}  // namespace

// Item sword with quantity 3 gives shop/purchase:sword:3. The expected unit price is not included,
// so the same item and quantity share one fingerprint whatever price is expected.
std::string purchase_fingerprint(const std::string& item_id, std::uint32_t quantity) {
  return "shop/purchase:" + item_id + ":" + std::to_string(quantity);
}

std::string sell_fingerprint(const std::vector<SellLine>& items) {
  std::vector<std::string> parts;
  parts.reserve(items.size());
  for (const auto& l : items) parts.push_back(l.material + "*" + std::to_string(l.amount));
  // Sorting makes the fingerprint independent of line order: stone*5 then dirt*2 gives
  // shop/sell:dirt*2,stone*5. Repeated lines stay separate parts, and an empty sale gives just
  // shop/sell:.
  std::stable_sort(parts.begin(), parts.end());
  std::string out = "shop/sell:";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += ',';
    out += parts[i];
  }
  return out;
}

std::string pull_fingerprint(const std::string& pool_id, std::uint8_t count) {
  // std::to_string promotes the uint8_t count to an integer, so pool p1 with count 10 gives
  // gacha/pull:p1:10.
  return "gacha/pull:" + pool_id + ":" + std::to_string(count);
}

LauncherError sale_refusal(long status, std::string_view body) {
  // A 401 never reads the body. For any other status the body is decoded lossily as UTF-8 and must
  // parse as a JSON object.
  if (status != 401) {
    auto v = json::parse(text::utf8_lossy(body));
    if (v && v->is_object()) {
      const json::Value* message = nullptr;  // a repeated key keeps its last value
      for (std::size_t i = 0; i < v->size(); ++i)
        if (v->keys()[i] == "message") message = &v->items()[i];
      // Only a non-blank string becomes the rejection; a message that is missing, not a string or
      // blank falls through to the status text.
      if (message && message->is_string() && !text::is_blank(message->as_string())) {
        return rejected_error(message->as_string());
      }
    }
  }
  // The fallback carries the status and its reason phrase, with a placeholder when reason_phrase
  // gives an empty one.
  std::string reason(http::reason_phrase(status));
  if (reason.empty()) reason = "<unknown status code>";
  return auth_message("shop/sell 거부: HTTP " + std::to_string(status) + " " + reason);
}

Answer fetch_shop_items(Services s) { return get_value(std::move(s), "shop/items", "shop/items"); }
Answer fetch_shop_orders(Services s) { return get_value(std::move(s), "shop/orders", "shop/orders"); }
Answer fetch_sell_status(Services s) { return get_value(std::move(s), "shop/sell", "shop/sell"); }
Answer fetch_inventory(Services s) { return get_value(std::move(s), "inventory", "inventory"); }
Answer fetch_server_status(Services s) { return get_value(std::move(s), "hud/server-status", "hud/server-status"); }
Answer fetch_online_members(Services s) { return get_value(std::move(s), "hud/online-members", "hud/online-members"); }

Answer purchase_shop_item(Services s, std::string item_id, std::uint32_t quantity, std::int64_t expected_unit_price) {
  const std::string label = "shop/purchase";
  auto token = load_launcher_token(s);
  if (!token) co_return Unexpected(std::move(token.error()));
  // ordered_json keeps insertion order, so the body goes out with its keys as itemId, quantity,
  // expectedUnitPrice.
  ojson body = ojson::object();
  body["itemId"] = item_id;
  body["quantity"] = quantity;
  body["expectedUnitPrice"] = expected_unit_price;
  auto request = http::Request::post_json(api_url(s, "shop/purchase"), body_text(body));
  auto send =
      post_json_idempotent(s, std::move(request), std::move(*token), label, purchase_fingerprint(item_id, quantity));
  auto out = co_await std::move(send);
  // A failure of the send is forwarded as is; only a response that arrived reaches priced_refusal.
  if (!out) co_return Unexpected(std::move(out.error()));
  if (auto refused = priced_refusal(label, *out)) co_return Unexpected(std::move(*refused));
  co_return value_answer(label, *out);
}

Answer sell_items(Services s, std::vector<SellLine> items) {
  const std::string label = "shop/sell";
  auto token = load_launcher_token(s);
  if (!token) co_return Unexpected(std::move(token.error()));
  ojson lines = ojson::array();
  for (const auto& l : items) {
    ojson line = ojson::object();
    line["material"] = l.material;
    line["amount"] = l.amount;
    lines.push_back(std::move(line));
  }
  ojson body = ojson::object();
  body["items"] = std::move(lines);
  auto request = http::Request::post_json(api_url(s, "shop/sell"), body_text(body));
  // items is still whole here, because the loop above only read from it.
  auto send = post_json_idempotent(s, std::move(request), std::move(*token), label, sell_fingerprint(items));
  auto out = co_await std::move(send);
  if (!out) co_return Unexpected(std::move(out.error()));
  // Every status outside 200 to 299 goes to sale_refusal, so a 412 here gets no PriceChanged kind,
  // unlike in purchases and pulls.
  if (out->status < 200 || out->status > 299) co_return Unexpected(sale_refusal(out->status, out->body));
  co_return value_answer(label, *out);
}

Answer fetch_auctions(Services s, std::optional<std::string> query) {
  const std::string label = "auction/listings";
  auto token = load_launcher_token(s);
  if (!token) co_return Unexpected(std::move(token.error()));
  std::string path = "auction/listings";
  // An absent or empty query requests the bare listing path; otherwise listing_query builds the
  // query text or refuses it, and the path becomes auction/listings? followed by that text.
  if (query && !query->empty()) {
    auto q = listing_query(label, *query);
    if (!q) co_return Unexpected(std::move(q.error()));
    path += "?" + *q;
  }
  auto request = request_typed<AuctionListResponse>(s, http::Request::get(api_url(s, path)), std::move(*token), label);
  co_return co_await std::move(request);
}

Answer fetch_auction_detail(Services s, std::string id) {
  return get_typed_by_id<AuctionDetail>(std::move(s), "auction/listings/", std::move(id), "", "auction/detail");
}

Answer place_auction_bid(Services s, std::string id, std::uint64_t amount) {
  const std::string label = "auction/bid";
  auto token = load_launcher_token(s);
  if (!token) co_return Unexpected(std::move(token.error()));
  auto seg = id_segment(label, id);
  if (!seg) co_return Unexpected(std::move(seg.error()));
  ojson body = ojson::object();
  body["amount"] = amount;
  // For segment 42 the bid goes to auction/listings/42/bid, posted without any idempotency
  // fingerprint.
  auto request = http::Request::post_json(api_url(s, "auction/listings/" + *seg + "/bid"), body_text(body));
  auto send = request_typed<AuctionListing>(s, std::move(request), std::move(*token), label);
  co_return co_await std::move(send);
}

Answer buyout_auction(Services s, std::string id) {
  const std::string label = "auction/buyout";
  auto token = load_launcher_token(s);
  if (!token) co_return Unexpected(std::move(token.error()));
  auto seg = id_segment(label, id);
  if (!seg) co_return Unexpected(std::move(seg.error()));
  http::Request request;  // a POST without a body and without a content type
  request.method = "POST";
  request.url = api_url(s, "auction/listings/" + *seg + "/buyout");
  // Like the bid, the buyout has no idempotency fingerprint, and its answer is read as an
  // AuctionListing.
  auto send = request_typed<AuctionListing>(s, std::move(request), std::move(*token), label);
  co_return co_await std::move(send);
}

Answer fetch_mc_wallet(Services s) { return get_typed<McWallet>(std::move(s), "auction/wallet", "auction/wallet"); }

Answer fetch_gacha_pools(Services s) {
  return get_typed<std::vector<GachaPool>>(std::move(s), "gacha/pools", "gacha/pools");
}

Answer pull_gacha(Services s, std::string pool_id, std::uint8_t count) {
  const std::string label = "gacha/pull";
  auto token = load_launcher_token(s);
  if (!token) co_return Unexpected(std::move(token.error()));
  // The token is loaded before the hold is taken, so a token failure takes no hold. The hold lives
  // in the frame until the body ends, across the awaited post; when hold gives nothing, the pull
  // is rejected before any request.
  auto hold = pulls_in_flight().hold(pool_id);
  if (!hold) co_return Unexpected(other_error("이미 같은 가챠를 뽑는 중입니다 — 결과가 나온 뒤 다시 시도해 주세요."));
  ojson body = ojson::object();
  body["poolId"] = pool_id;
  body["count"] = count;
  auto request = http::Request::post_json(api_url(s, "gacha/pull"), body_text(body));
  auto send = post_json_idempotent(s, std::move(request), std::move(*token), label, pull_fingerprint(pool_id, count));
  auto out = co_await std::move(send);
  if (!out) co_return Unexpected(std::move(out.error()));
  // Refusals are mapped as for purchases; a pull that is not refused is read as a
  // GachaPullResponse.
  if (auto refused = priced_refusal(label, *out)) co_return Unexpected(std::move(*refused));
  co_return typed_answer<GachaPullResponse>(label, *out);
}

Answer fetch_rpg(Services s) { return get_typed<RpgPanelResponse>(std::move(s), "hud/rpg", "hud/rpg"); }
Answer fetch_rpg_catalog(Services s) {
  return get_typed<RpgCatalog>(std::move(s), "hud/rpg/catalog", "hud/rpg/catalog");
}
Answer fetch_quest(Services s) { return get_typed<QuestPanelResponse>(std::move(s), "hud/quest", "hud/quest"); }
Answer fetch_economy_health(Services s) { return get_typed<EconomyHealth>(std::move(s), "hud/economy", "hud/economy"); }
Answer fetch_dungeons(Services s) {
  return get_typed<DungeonListResponse>(std::move(s), "hud/dungeon/list", "hud/dungeon/list");
}
Answer fetch_dungeon_ranking(Services s, std::string id) {
  return get_typed_by_id<std::vector<DungeonRankingRow>>(std::move(s), "hud/dungeon/", std::move(id), "/ranking",
                                                         "hud/dungeon/ranking");
}
// Page 2 with size 20 requests hud/dungeon/my-clears?page=2&pageSize=20, while the label stays
// without the query.
Answer fetch_my_clears(Services s, std::uint32_t page, std::uint32_t page_size) {
  return get_typed<DungeonMyClearsResponse>(
      std::move(s), "hud/dungeon/my-clears?page=" + std::to_string(page) + "&pageSize=" + std::to_string(page_size),
      "hud/dungeon/my-clears");
}

}  // namespace qv::commands::community
