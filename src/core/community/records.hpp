// The community's typed answers and the JSON text the launcher hands to the interface.
//
// A community record is described like a record of the strict JSON facility, but with a static
// community_record() instead of json_record(), and is read by the community's own rules:
//   - keys are matched exactly; a key the record does not list is skipped whatever it holds, even when it
//     occurs twice; a listed key that occurs twice fails the read;
//   - a missing required field, a wrong JSON type or a number outside the field's type fails;
//   - .defaulted() fields read their initial value when missing (a list as empty, a count as 0);
//   - with_array_form() records may also come as an array of their values in field order.
// Written compactly with the fields in declared order, absent optionals as null unless
// .omit_when_absent(); doubles in the shortest text that reads back the same (a whole value keeps ".0"),
// a non-finite double as null.
//
// A free value (AnyJson, and every pass-through answer) is written in one canonical form: compact, the
// keys of every object in ascending byte order, a key repeated in one object keeping its last value.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json/json.hpp"

namespace qv::community {

// A type that satisfies this concept is handled by the community Codec<T> specialisation at the
// end of this header.
template <class T>
concept CommunityRecord = requires {
  T::community_record();
};

template <CommunityRecord T>
const auto& community_description() {
  // The description is built once per type on first call, and every later call returns that same
  // object.
  static const auto d = T::community_record();
  return d;
}

// Any JSON value inside a typed record, carried in the canonical form.
struct AnyJson {
  // Holds the tree produced by canonical(). nlohmann::json keeps object keys sorted by bytes, so
  // its text comes out in canonical key order.
  nlohmann::json value;
  // Defaulted equality compares the trees, so two values that are equal as JSON compare equal
  // whatever their key order or repeats in the body.
  bool operator==(const AnyJson&) const = default;
};

// The canonical free value of a parsed tree (a repeated key keeps its last value).
nlohmann::json canonical(const json::Value& v);

// JSON text of a value: compact, doubles by the rules above.
std::string compact_text(const nlohmann::json& j);
// This overload writes keys in the order they were inserted, which is how a typed answer keeps its
// declared field order.
std::string compact_text(const nlohmann::ordered_json& j);
// A double as JSON text: "null" when not finite, else the shortest text that reads back the same.
std::string double_text(double d);

// A pass-through answer: the body parsed as one JSON value and written in the canonical form.
json::Expected<std::string> pass_through_text(std::string_view body);

// A typed answer: the body read as T and written back in declaration order.
template <class T>
json::Expected<std::string> typed_text(std::string_view body) {
  // The body is read into T and encoded back, so a key T does not list never reaches the answer.
  auto v = json::read<T>(body, json::Numbers::beyond_range_inf);
  if (!v) return qv::unexpected(std::move(v).error());
  return compact_text(json::encode(*v));
}

// ---------------------------------------------------------------------------------------------
// Auction house and wallet

struct AuctionListing {
  std::string id;
  std::string item_name;
  std::string item_rarity;
  std::int64_t item_level = 0;
  // Whatever JSON the item carries is kept whole and written back in canonical form.
  AnyJson item_data;
  std::int64_t start_price = 0;
  // Has no omit_when_absent(), so an absent buyout price is written as "buyoutPrice":null.
  std::optional<std::int64_t> buyout_price;
  std::int64_t current_bid = 0;
  std::string currency;
  std::string status;
  std::string expires_at;
  static auto community_record() {
    using json::field;
    using T = AuctionListing;
    // The order of these fields is the order of keys in the written answer; the strings are the
    // JSON names.
    return json::record(field("id", &T::id), field("itemName", &T::item_name), field("itemRarity", &T::item_rarity),
                        field("itemLevel", &T::item_level), field("itemData", &T::item_data),
                        field("startPrice", &T::start_price), field("buyoutPrice", &T::buyout_price),
                        field("currentBid", &T::current_bid), field("currency", &T::currency),
                        field("status", &T::status), field("expiresAt", &T::expires_at));
  }
};

struct AuctionBid {
  std::int64_t amount = 0;
  bool refunded = false;
  std::string created_at;
  static auto community_record() {
    using json::field;
    return json::record(field("amount", &AuctionBid::amount), field("refunded", &AuctionBid::refunded),
                        field("createdAt", &AuctionBid::created_at));
  }
};

// The listing's fields, then its bids.
struct AuctionDetail {
  std::string id;
  std::string item_name;
  std::string item_rarity;
  std::int64_t item_level = 0;
  AnyJson item_data;
  std::int64_t start_price = 0;
  std::optional<std::int64_t> buyout_price;
  std::int64_t current_bid = 0;
  std::string currency;
  std::string status;
  std::string expires_at;
  // Defaulted: an answer without "bids" reads as an empty list, and it is still written as
  // "bids":[].
  std::vector<AuctionBid> bids;
  static auto community_record() {
    using json::field;
    using T = AuctionDetail;
    // Same keys and order as AuctionListing, with bids appended. A detail answer therefore writes
    // the listing's fields first.
    return json::record(
        field("id", &T::id), field("itemName", &T::item_name), field("itemRarity", &T::item_rarity),
        field("itemLevel", &T::item_level), field("itemData", &T::item_data), field("startPrice", &T::start_price),
        field("buyoutPrice", &T::buyout_price), field("currentBid", &T::current_bid), field("currency", &T::currency),
        field("status", &T::status), field("expiresAt", &T::expires_at), field("bids", &T::bids).defaulted());
  }
};

struct AuctionListResponse {
  // Required, and read under the AuctionListing rules for each element. One bad listing fails the
  // whole page.
  std::vector<AuctionListing> items;
  std::int64_t total = 0;
  std::int64_t page = 0;
  std::int64_t page_size = 0;
  static auto community_record() {
    using json::field;
    using T = AuctionListResponse;
    return json::record(field("items", &T::items), field("total", &T::total), field("page", &T::page),
                        field("pageSize", &T::page_size));
  }
};

struct McWallet {
  std::string mc_player_uuid;
  std::int64_t gold = 0;
  std::int64_t gem = 0;
  // Optional without omit_when_absent(), so the wallet always has a "points" key, null when
  // absent.
  std::optional<std::int64_t> points;
  static auto community_record() {
    using json::field;
    return json::record(field("mcPlayerUuid", &McWallet::mc_player_uuid), field("gold", &McWallet::gold),
                        field("gem", &McWallet::gem), field("points", &McWallet::points));
  }
};

// ---------------------------------------------------------------------------------------------
// Gacha

struct GachaRarityRate {
  std::string rarity;
  // Written through double_text, so 0.25 stays "0.25" and a whole 1 is written "1.0".
  double probability = 0;
  static auto community_record() {
    using json::field;
    return json::record(field("rarity", &GachaRarityRate::rarity), field("probability", &GachaRarityRate::probability));
  }
};

struct GachaPool {
  std::string id;
  std::string name;
  // Absent is written as null here, unlike DungeonSummary, which drops the key.
  std::optional<std::string> description;
  std::string cost_type;
  std::int64_t cost_amount = 0;
  std::int64_t pity_count = 0;
  std::optional<std::string> starts_at;
  std::optional<std::string> ends_at;
  std::vector<GachaRarityRate> rarity_rates;
  static auto community_record() {
    using json::field;
    using T = GachaPool;
    return json::record(field("id", &T::id), field("name", &T::name), field("description", &T::description),
                        field("costType", &T::cost_type), field("costAmount", &T::cost_amount),
                        field("pityCount", &T::pity_count), field("startsAt", &T::starts_at),
                        field("endsAt", &T::ends_at), field("rarityRates", &T::rarity_rates).defaulted());
  }
};

struct GachaPullResult {
  std::string item_id;
  std::string reward_type;
  std::string reward_ref_id;
  std::string reward_name;
  std::string rarity;
  bool is_pity = false;
  static auto community_record() {
    using json::field;
    using T = GachaPullResult;
    return json::record(field("itemId", &T::item_id), field("rewardType", &T::reward_type),
                        field("rewardRefId", &T::reward_ref_id), field("rewardName", &T::reward_name),
                        field("rarity", &T::rarity), field("isPity", &T::is_pity));
  }
};

struct GachaPullResponse {
  std::string pool_id;
  std::int64_t count = 0;
  std::int64_t total_cost = 0;
  std::string cost_type;
  std::int64_t pity_counter = 0;
  // Required, unlike the defaulted lists elsewhere, so a pull answer without "results" fails the
  // read.
  std::vector<GachaPullResult> results;
  static auto community_record() {
    using json::field;
    using T = GachaPullResponse;
    return json::record(field("poolId", &T::pool_id), field("count", &T::count), field("totalCost", &T::total_cost),
                        field("costType", &T::cost_type), field("pityCounter", &T::pity_counter),
                        field("results", &T::results));
  }
};

// ---------------------------------------------------------------------------------------------
// Economy statistics

struct EconomyGoldFlow {
  std::int64_t window_days = 0;
  std::int64_t minted_total = 0;
  std::int64_t burned_total = 0;
  // Both an absent ratio and a non-finite one end up written as null.
  std::optional<double> burn_to_mint_ratio;
  static auto community_record() {
    using json::field;
    using T = EconomyGoldFlow;
    return json::record(field("windowDays", &T::window_days), field("mintedTotal", &T::minted_total),
                        field("burnedTotal", &T::burned_total), field("burnToMintRatio", &T::burn_to_mint_ratio));
  }
};

struct EconomyBucket {
  std::string label;
  std::int64_t min = 0;
  std::int64_t count = 0;
  static auto community_record() {
    using json::field;
    return json::record(field("label", &EconomyBucket::label), field("min", &EconomyBucket::min),
                        field("count", &EconomyBucket::count));
  }
};

struct EconomyHealth {
  std::int64_t total_gold_earned = 0;
  std::int64_t total_gold_spent = 0;
  std::int64_t circulating_gold = 0;
  std::int64_t circulating_gem = 0;
  // A required double, while the ratio in goldFlow is optional.
  double sink_faucet_ratio = 0;
  // A nested record read by the same community rules; when absent it is written as null.
  std::optional<EconomyGoldFlow> gold_flow;
  std::int64_t wallet_count = 0;
  std::vector<EconomyBucket> distribution;
  static auto community_record() {
    using json::field;
    using T = EconomyHealth;
    return json::record(field("totalGoldEarned", &T::total_gold_earned), field("totalGoldSpent", &T::total_gold_spent),
                        field("circulatingGold", &T::circulating_gold), field("circulatingGem", &T::circulating_gem),
                        field("sinkFaucetRatio", &T::sink_faucet_ratio), field("goldFlow", &T::gold_flow),
                        field("walletCount", &T::wallet_count), field("distribution", &T::distribution));
  }
};

// ---------------------------------------------------------------------------------------------
// Dungeons

struct DungeonSummary {
  std::string id;
  std::string slug;
  std::string name;
  std::optional<std::string> description;
  std::string difficulty;
  // Unsigned 32-bit, so a negative number or one above 4294967295 fails the read under the range
  // rule.
  std::uint32_t min_level = 0;
  std::uint32_t max_players = 0;
  std::optional<std::string> boss_name;
  static auto community_record() {
    using json::field;
    using T = DungeonSummary;
    return json::record(field("id", &T::id), field("slug", &T::slug), field("name", &T::name),
                        field("description", &T::description).omit_when_absent(), field("difficulty", &T::difficulty),
                        field("minLevel", &T::min_level), field("maxPlayers", &T::max_players),
                        field("bossName", &T::boss_name).omit_when_absent());
  }
};

struct DungeonListResponse {
  std::vector<DungeonSummary> items;
  std::int64_t total = 0;
  // page and pageSize are 32-bit unsigned here, while AuctionListResponse uses int64, so a
  // negative page fails only here.
  std::uint32_t page = 0;
  std::uint32_t page_size = 0;
  static auto community_record() {
    using json::field;
    using T = DungeonListResponse;
    return json::record(field("items", &T::items), field("total", &T::total), field("page", &T::page),
                        field("pageSize", &T::page_size));
  }
};

struct DungeonRankingRow {
  std::uint32_t rank = 0;
  std::string mc_player_uuid;
  std::string username;
  // Kept as int64, so a clear time in milliseconds is not bound by the 32-bit range of the other
  // counts.
  std::int64_t clear_time_ms = 0;
  std::uint32_t party_size = 0;
  std::string cleared_at;
  static auto community_record() {
    using json::field;
    using T = DungeonRankingRow;
    return json::record(field("rank", &T::rank), field("mcPlayerUuid", &T::mc_player_uuid),
                        field("username", &T::username), field("clearTimeMs", &T::clear_time_ms),
                        field("partySize", &T::party_size), field("clearedAt", &T::cleared_at));
  }
};

struct DungeonClearDungeon {
  std::string name;
  std::string slug;
  std::string difficulty;
  static auto community_record() {
    using json::field;
    using T = DungeonClearDungeon;
    return json::record(field("name", &T::name), field("slug", &T::slug), field("difficulty", &T::difficulty));
  }
};

struct DungeonClearRow {
  std::string id;
  std::int64_t clear_time_ms = 0;
  std::uint32_t party_size = 0;
  std::string cleared_at;
  // The embedded dungeon must be an object with all three of its keys, or the row fails.
  DungeonClearDungeon dungeon;
  static auto community_record() {
    using json::field;
    using T = DungeonClearRow;
    return json::record(field("id", &T::id), field("clearTimeMs", &T::clear_time_ms),
                        field("partySize", &T::party_size), field("clearedAt", &T::cleared_at),
                        field("dungeon", &T::dungeon));
  }
};

struct DungeonMyClearsResponse {
  bool has_mc_link = false;
  std::vector<DungeonClearRow> items;
  std::int64_t total = 0;
  std::uint32_t page = 0;
  std::uint32_t page_size = 0;
  static auto community_record() {
    using json::field;
    using T = DungeonMyClearsResponse;
    // A missing "items" reads as empty and a missing "total" as 0. hasMcLink, page and pageSize
    // stay required.
    return json::record(field("hasMcLink", &T::has_mc_link), field("items", &T::items).defaulted(),
                        field("total", &T::total).defaulted(), field("page", &T::page),
                        field("pageSize", &T::page_size));
  }
};

// ---------------------------------------------------------------------------------------------
// RPG character and catalogue (these records also come as arrays of their values)

struct RpgSkillState {
  std::string skill_id;
  std::uint32_t level = 0;
  static auto community_record() {
    using json::field;
    // Besides an object, ["someSkill", 3] is read with values in field order. The write always
    // produces an object.
    return json::record(field("skillId", &RpgSkillState::skill_id), field("level", &RpgSkillState::level))
        .with_array_form();
  }
};

struct RpgProfession {
  std::string name;
  std::uint32_t level = 0;
  // A string, not a number, so any size of experience value passes through untouched.
  std::string exp;
  std::uint32_t skill_points = 0;
  static auto community_record() {
    using json::field;
    using T = RpgProfession;
    return json::record(field("name", &T::name), field("level", &T::level), field("exp", &T::exp),
                        field("skillPoints", &T::skill_points))
        .with_array_form();
  }
};

struct RpgProfessionSkillState {
  std::string profession;
  std::string skill_id;
  std::uint32_t level = 0;
  static auto community_record() {
    using json::field;
    using T = RpgProfessionSkillState;
    return json::record(field("profession", &T::profession), field("skillId", &T::skill_id), field("level", &T::level))
        .with_array_form();
  }
};

struct RpgEquipmentSlot {
  std::string slot;
  std::string equipment_id;
  static auto community_record() {
    using json::field;
    return json::record(field("slot", &RpgEquipmentSlot::slot), field("equipmentId", &RpgEquipmentSlot::equipment_id))
        .with_array_form();
  }
};

struct RpgAccessorySlot {
  std::string slot;
  std::string accessory_id;
  static auto community_record() {
    using json::field;
    return json::record(field("slot", &RpgAccessorySlot::slot), field("accessoryId", &RpgAccessorySlot::accessory_id))
        .with_array_form();
  }
};

struct RpgSkillBinding {
  std::uint32_t slot = 0;
  std::string skill_id;
  static auto community_record() {
    using json::field;
    return json::record(field("slot", &RpgSkillBinding::slot), field("skillId", &RpgSkillBinding::skill_id))
        .with_array_form();
  }
};

// Optional fields are left out of the answer when absent.
struct RpgPanelResponse {
  bool has_mc_link = false;
  std::optional<std::string> rpg_class;
  std::optional<std::string> advanced_class;
  std::optional<std::string> tertiary_class;
  std::optional<std::uint32_t> level;
  std::optional<std::string> exp;
  std::optional<std::uint64_t> exp_in_level;
  std::optional<std::uint64_t> exp_for_level;
  std::optional<std::uint32_t> stat_points;
  std::optional<std::uint32_t> skill_points;
  std::vector<RpgSkillState> skills;
  std::vector<RpgProfession> professions;
  std::vector<RpgProfessionSkillState> profession_skills;
  std::vector<RpgEquipmentSlot> equipment;
  std::vector<RpgAccessorySlot> accessories;
  std::vector<RpgSkillBinding> skill_bindings;
  static auto community_record() {
    using json::field;
    using T = RpgPanelResponse;
    // Every optional is both defaulted and omitted. An object holding only hasMcLink therefore
    // reads, and is written back as hasMcLink followed by the six empty lists. In array form the
    // values follow this same field order.
    return json::record(
               field("hasMcLink", &T::has_mc_link), field("rpgClass", &T::rpg_class).defaulted().omit_when_absent(),
               field("advancedClass", &T::advanced_class).defaulted().omit_when_absent(),
               field("tertiaryClass", &T::tertiary_class).defaulted().omit_when_absent(),
               field("level", &T::level).defaulted().omit_when_absent(),
               field("exp", &T::exp).defaulted().omit_when_absent(),
               field("expInLevel", &T::exp_in_level).defaulted().omit_when_absent(),
               field("expForLevel", &T::exp_for_level).defaulted().omit_when_absent(),
               field("statPoints", &T::stat_points).defaulted().omit_when_absent(),
               field("skillPoints", &T::skill_points).defaulted().omit_when_absent(),
               field("skills", &T::skills).defaulted(), field("professions", &T::professions).defaulted(),
               field("professionSkills", &T::profession_skills).defaulted(),
               field("equipment", &T::equipment).defaulted(), field("accessories", &T::accessories).defaulted(),
               field("skillBindings", &T::skill_bindings).defaulted())
        .with_array_form();
  }
};

struct RpgCatalogEquipment {
  std::string id;
  std::string display_name;
  std::string slot;
  // Unsigned 32-bit, so a negative required level fails the read.
  std::uint32_t required_level = 0;
  static auto community_record() {
    using json::field;
    using T = RpgCatalogEquipment;
    return json::record(field("id", &T::id), field("displayName", &T::display_name), field("slot", &T::slot),
                        field("requiredLevel", &T::required_level))
        .with_array_form();
  }
};

// An id and its display name (classes, accessories, skills of the catalogue).
struct RpgCatalogNamed {
  std::string id;
  std::string display_name;
  static auto community_record() {
    using json::field;
    // Shared by classes, accessories and skills. A catalogue entry may be
    // {"id":..,"displayName":..} or the two values as an array.
    return json::record(field("id", &RpgCatalogNamed::id), field("displayName", &RpgCatalogNamed::display_name))
        .with_array_form();
  }
};
using RpgCatalogAccessory = RpgCatalogNamed;
using RpgCatalogSkill = RpgCatalogNamed;

struct RpgCatalog {
  std::uint32_t advance_unlock_level = 0;
  std::uint32_t tertiary_unlock_level = 0;
  std::vector<RpgCatalogEquipment> equipment;
  std::vector<RpgCatalogNamed> classes;
  std::vector<RpgCatalogNamed> advanced_classes;
  std::vector<RpgCatalogNamed> tertiary_classes;
  std::vector<RpgCatalogAccessory> accessories;
  std::vector<RpgCatalogSkill> skills;
  std::vector<RpgCatalogSkill> profession_skills;
  static auto community_record() {
    using json::field;
    using T = RpgCatalog;
    // advanceUnlockLevel is required and tertiaryUnlockLevel defaults to 0. Likewise
    // tertiaryClasses and professionSkills default to empty, while the other lists are required.
    return json::record(
               field("advanceUnlockLevel", &T::advance_unlock_level),
               field("tertiaryUnlockLevel", &T::tertiary_unlock_level).defaulted(), field("equipment", &T::equipment),
               field("classes", &T::classes), field("advancedClasses", &T::advanced_classes),
               field("tertiaryClasses", &T::tertiary_classes).defaulted(), field("accessories", &T::accessories),
               field("skills", &T::skills), field("professionSkills", &T::profession_skills).defaulted())
        .with_array_form();
  }
};

// ---------------------------------------------------------------------------------------------
// Quests

struct QuestObjective {
  std::string type;
  std::optional<std::string> target;  // must be there in the array form, if only as null
  std::uint32_t required = 0;
  std::uint32_t progress = 0;
  static auto community_record() {
    using json::field;
    using T = QuestObjective;
    // progress is defaulted and reads as 0 when missing. type and required are required.
    return json::record(field("type", &T::type), field("target", &T::target), field("required", &T::required),
                        field("progress", &T::progress).defaulted())
        .with_array_form();
  }
};

struct QuestItem {
  std::string id;
  std::string slug;
  std::string title;
  std::string description;
  std::string type;
  std::uint32_t min_level = 0;
  std::uint32_t reward_gold = 0;
  std::uint32_t reward_gem = 0;
  std::uint32_t reward_exp = 0;
  // Required, with each objective accepted as an object or as an array in its field order.
  std::vector<QuestObjective> objectives;
  static auto community_record() {
    using json::field;
    using T = QuestItem;
    return json::record(field("id", &T::id), field("slug", &T::slug), field("title", &T::title),
                        field("description", &T::description), field("type", &T::type),
                        field("minLevel", &T::min_level), field("rewardGold", &T::reward_gold),
                        field("rewardGem", &T::reward_gem), field("rewardExp", &T::reward_exp),
                        field("objectives", &T::objectives))
        .with_array_form();
  }
};

// A quest in progress: one object holding the quest's keys and "completed" (an object only, never an
// array); written as the quest followed by "completed".
struct QuestActive {
  // QuestActive has no community_record(), so its hand-written Codec below handles it. That codec
  // reads the quest from the same object that holds "completed".
  QuestItem quest;
  bool completed = false;
};

struct QuestPanelResponse {
  bool has_mc_link = false;
  std::vector<QuestItem> available;
  std::vector<QuestActive> active;
  static auto community_record() {
    using json::field;
    using T = QuestPanelResponse;
    // The lists default to empty, but hasMcLink is required. In array form the values come as
    // [hasMcLink, available, active].
    return json::record(field("hasMcLink", &T::has_mc_link), field("available", &T::available).defaulted(),
                        field("active", &T::active).defaulted())
        .with_array_form();
  }
};

}  // namespace qv::community

// ---------------------------------------------------------------------------------------------
// Codecs

namespace qv::json {

template <>
struct Codec<community::AnyJson> {
  static Status read(const Value& v, community::AnyJson& out) {
    // Canonicalising on read means equal values compare equal and write the same, whatever key
    // order or repeated keys the body had.
    out.value = community::canonical(v);
    return {};
  }
  // The source tree is key-sorted, so the ordered copy is filled in byte order and keeps canonical
  // key order when written.
  static nlohmann::ordered_json write(const community::AnyJson& v) { return nlohmann::ordered_json(v.value); }
};

template <community::CommunityRecord T>
struct Codec<T> {
  static Status read(const Value& v, T& out) {
    const auto& r = community::community_description<T>();
    // An object is accepted for every record. An array is accepted only when the description has
    // array_form set.
    if (v.is_object()) return read_object(r, v, out);
    if (r.array_form && v.is_array()) return detail::read_array(r, v, out);
    return fail(r.array_form ? "expected object or array" : "expected object");
  }
  static nlohmann::ordered_json write(const T& v) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    // The fold visits fields in declared order, and each one is inserted into the ordered_json,
    // which fixes the key order of the text.
    std::apply([&](const auto&... f) { (write_field(j, f, v), ...); }, community::community_description<T>().fields);
    return j;
  }

 private:
  template <class R>
  static Status read_object(const R& r, const Value& v, T& out) {
    // repeats_key gates the pairwise scan, so an object with no repeated key skips it.
    if (v.repeats_key()) {
      // only a listed key may not repeat; the others are skipped unseen
      const auto keys = v.keys();
      for (std::size_t j = 1; j < keys.size(); ++j) {
        // Example: with keys x, id, x, id where only id is listed, the second x is skipped. The
        // second id matches the earlier one and fails the read.
        if (!detail::is_field_key(r, keys[j])) continue;
        for (std::size_t i = 0; i < j; ++i)
          if (keys[i] == keys[j]) return fail_at(keys[j], "key occurs twice");
      }
    }
    Status st;
    std::apply(
        [&](const auto&... f) { (void)(static_cast<bool>(st = detail::read_field(f, v.find(f.key), out)) && ...); },
        r.fields);
    return st;
  }
  template <class M>
  static void write_field(nlohmann::ordered_json& j, const Field<T, M>& f, const T& v) {
    const M& m = v.*(f.member);
    // Only an optional member can be left out, and only when it is empty and marked
    // omit_when_absent(). Every other member is always written.
    if constexpr (detail::is_optional<M>::value)
      if (!m && f.omit_absent) return;
    j[std::string(f.key)] = Codec<M>::write(m);
  }
};

template <>
struct Codec<community::QuestActive> {
  // Declared here and defined in records.cpp, because "completed" shares one object with the
  // quest's keys and cannot be described as a plain record.
  static Status read(const Value& v, community::QuestActive& out);
  static nlohmann::ordered_json write(const community::QuestActive& v);
};

}  // namespace qv::json
