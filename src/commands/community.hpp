// Bodies of the 22 community commands: one request each through the community API client, answered as
// the JSON text the interface receives. The command table reads the arguments and calls these with the
// process-wide services; tests call them with their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/services.hpp"
#include "util/async.hpp"

namespace qv::commands::community {

using Answer = async::Task<Result<std::string>>;

// One line of a sale: a material and how many of it.
struct SellLine {
  std::string material;
  std::uint32_t amount;
};

// Shop goods, purchase and orders
Answer fetch_shop_items(Services s);
Answer purchase_shop_item(Services s, std::string item_id, std::uint32_t quantity, std::int64_t expected_unit_price);
Answer fetch_shop_orders(Services s);
// Selling
Answer fetch_sell_status(Services s);
Answer sell_items(Services s, std::vector<SellLine> items);
// Inventory
Answer fetch_inventory(Services s);
// Auction house and wallet
Answer fetch_auctions(Services s, std::optional<std::string> query);
Answer fetch_auction_detail(Services s, std::string id);
Answer place_auction_bid(Services s, std::string id, std::uint64_t amount);
Answer buyout_auction(Services s, std::string id);
Answer fetch_mc_wallet(Services s);
// Gacha
Answer fetch_gacha_pools(Services s);
Answer pull_gacha(Services s, std::string pool_id, std::uint8_t count);
// RPG character, catalogue and quests
Answer fetch_rpg(Services s);
Answer fetch_rpg_catalog(Services s);
Answer fetch_quest(Services s);
// Economy statistics
Answer fetch_economy_health(Services s);
// Dungeons
Answer fetch_dungeons(Services s);
Answer fetch_dungeon_ranking(Services s, std::string id);
Answer fetch_my_clears(Services s, std::uint32_t page, std::uint32_t page_size);
// Game servers and members online
Answer fetch_server_status(Services s);
Answer fetch_online_members(Services s);

// The operation fingerprints under which an idempotency key is kept.
std::string purchase_fingerprint(const std::string& item_id, std::uint32_t quantity);
// "shop/sell:" and the lines as material*amount, sorted in byte order and joined with ",".
std::string sell_fingerprint(const std::vector<SellLine>& items);
std::string pull_fingerprint(const std::string& pool_id, std::uint8_t count);

// The text of a refused sale: the server's own non-blank "message" (never for a 401), else the status.
LauncherError sale_refusal(long status, std::string_view body);

}  // namespace qv::commands::community
