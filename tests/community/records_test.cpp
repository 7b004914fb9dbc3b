/*
 * Table-driven tests for reading community JSON and writing it back in canonical form. Each Case
 * pairs a Reader with input text and either the expected output or an expected error fragment, and
 * check runs the rows in order. typed<T> wraps typed_text<T> so every record type shares the
 * Reader signature with pass_through_text, which rewrites any JSON without a schema. The rows pin
 * down several behaviours: key order, duplicate keys, number formatting, non-finite values,
 * defaults for missing optionals, required fields, and whether a record accepts an array form as
 * well as an object.
 */
#include "core/community/records.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace qv::community {
namespace {

using Reader = std::function<json::Expected<std::string>(std::string_view)>;

// Gives each record type the same Reader shape, so one table can mix record types with
// pass_through_text.
template <class T>
Reader typed() {
  return [](std::string_view body) { return typed_text<T>(body); };
}

// One table row; what labels the row in failure messages.
struct Case {
  const char* what;
  Reader read;
  const char* in;
  // The answer written back, or "!" followed by a part of the error message.
  const char* out;
};

// ASSERT_* returns from check on failure, so the rows after the first failed assertion in a table
// are not run.
void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    auto r = c.read(c.in);
    std::string_view want = c.out;
    // A lone "!" leaves want.substr(1) empty, and find of an empty string returns 0, so such rows
    // only demand that the read fails, whatever the message.
    if (want.starts_with("!")) {
      // The streamed *r is evaluated only when the assertion fails, which is exactly when r holds
      // a value, so the dereference is valid.
      ASSERT_FALSE(r) << c.what << ": read as " << *r;
      EXPECT_NE(r.error().message().find(want.substr(1)), std::string::npos) << c.what << ": " << r.error().message();
    } else {
      // Likewise r.error() is only evaluated when r holds an error.
      ASSERT_TRUE(r) << c.what << ": " << r.error().message();
      EXPECT_EQ(*r, want) << c.what;
    }
  }
}

// Keys are sorted by byte value, so "Z" (0x5A) precedes "a", "B" precedes "z", and the Hangul key,
// whose UTF-8 bytes exceed 0x7F, comes last. In pass-through a repeated key keeps its last value,
// nested keys included. The integer token -0 becomes 0 while 1.0 and 2500.0 keep a point, so
// integer and fractional tokens keep their kind, and 64-bit extremes stay exact. Numbers past the
// double range, including 1 followed by 400 zeros, become null, but the string "1e400" is
// untouched.
TEST(CommunityJson, PassThroughIsCanonical) {
  check({
      {"keys sorted by byte, nested too", pass_through_text,
       R"( {"b":1,"a":{"z":[1,{"y":2,"x":3}],"B":null},"가":true,"Z":"é"} )",
       R"({"Z":"é","a":{"B":null,"z":[1,{"x":3,"y":2}]},"b":1,"가":true})"},
      {"a repeated key keeps its last value", pass_through_text, R"({"a":1,"b":2,"a":{"c":3,"c":4}})",
       R"({"a":{"c":4},"b":2})"},
      {"numbers", pass_through_text, R"([1.0,-0,2.5e3,1e16,0.00001,1e-7,18446744073709551615,-9223372036854775808])",
       R"([1.0,0,2500.0,1e16,0.00001,1e-7,18446744073709551615,-9223372036854775808])"},
      {"escapes", pass_through_text, R"(["a\"b\\c\u0001\n\/"])", R"(["a\"b\\c\u0001\n/"])"},
      {"numbers beyond a double are not finite", pass_through_text,
       (R"({"r":1e400,"s":[-1E+999,"1e400",0.5,1)" + std::string(400, '0') + R"(]})").c_str(),
       R"({"r":null,"s":[null,"1e400",0.5,null]})"},
      {"a token that only looks like a number", pass_through_text, "[1e400e1]", "!"},
      {"not JSON", pass_through_text, "", "!"},
      {"trailing text", pass_through_text, "{} x", "!"},
  });
}

// Whole values gain ".0" up to 1e15, and 1e16 switches to exponent form. 1e-5 stays plain while
// 1.5e-7 uses an exponent, and 0.1 + 0.2 shows the shortest round-tripping digits rather than a
// rounded 0.3. Infinity and NaN become null, and -0.0 keeps its sign as a double. The record below
// checks that json::encode also writes those non-finite fields as null rather than failing.
TEST(CommunityJson, DoublesAreShortestAndWholeValuesKeepTheirPoint) {
  struct D {
    double v;
    const char* text;
  };
  for (const D d : {D{5, "5.0"}, D{0.6, "0.6"}, D{12.5, "12.5"}, D{1.234, "1.234"}, D{-0.0, "-0.0"},
                    D{0.1 + 0.2, "0.30000000000000004"}, D{1e15, "1000000000000000.0"}, D{1e16, "1e16"},
                    D{1.5e-7, "1.5e-7"}, D{1e-5, "0.00001"}, D{123456789012345680000.0, "1.2345678901234568e20"},
                    D{std::numeric_limits<double>::infinity(), "null"}, D{std::nan(""), "null"}}) {
    EXPECT_EQ(double_text(d.v), d.text);
  }
  EconomyHealth e;
  e.sink_faucet_ratio = std::numeric_limits<double>::infinity();
  e.gold_flow = EconomyGoldFlow{7, 1, 2, std::nan("")};
  EXPECT_EQ(compact_text(json::encode(e)),
            R"({"totalGoldEarned":0,"totalGoldSpent":0,"circulatingGold":0,"circulatingGem":0,"sinkFaucetRatio":null,)"
            R"("goldFlow":{"windowDays":7,"mintedTotal":1,"burnedTotal":2,"burnToMintRatio":null},"walletCount":0,)"
            R"("distribution":[]})");
}

// Written without braces so rows can prepend unknown keys or append a repeated one. Its itemData
// repeats "b" and lists keys unsorted.
constexpr const char* kListing =
    R"("id":"a1","itemName":"검","itemRarity":"EPIC","itemLevel":3,"itemData":{"b":1,"a":[{"d":1,"c":2}],"b":5},"startPrice":100,)"
    R"("currentBid":0,"currency":"GEM","status":"ACTIVE","expiresAt":"2026-12-20T12:00:00Z")";
// The free itemData is canonicalised: the last "b" wins and keys are sorted. The record's own
// fields keep a fixed order that is not byte order, for example startPrice before buyoutPrice, and
// the absent buyoutPrice is written as null.
constexpr const char* kListingOut =
    R"({"id":"a1","itemName":"검","itemRarity":"EPIC","itemLevel":3,"itemData":{"a":[{"c":2,"d":1}],"b":5},"startPrice":100,)"
    R"("buyoutPrice":null,"currentBid":0,"currency":"GEM","status":"ACTIVE","expiresAt":"2026-12-20T12:00:00Z"})";

TEST(CommunityRecords, AuctionAndWallet) {
  const std::string listing = std::string("{") + kListing + "}";
  // strlen - 1 is the index of the closing brace, so the detail output is the listing output with
  // an empty bids list added last. An absent bids key therefore reads as [].
  const std::string detail_out = std::string(kListingOut).insert(std::strlen(kListingOut) - 1, R"(,"bids":[])");
  // A repeated key inside an unknown field is ignored, and so is a repeated unknown key. A listed
  // field occurring twice is an error. A fractional itemLevel and gold given as text are rejected.
  // Points may be absent and is written as null, while gem is required. The list response accepts
  // only an object form.
  check({
      {"listing: absent buyout written as null, free item data canonical", typed<AuctionListing>(), listing.c_str(),
       kListingOut},
      {"listing: keys out of order and unknown keys", typed<AuctionListing>(),
       (std::string(R"({"seller":{"x":1,"x":2},"seller":0,)") + kListing + "}").c_str(), kListingOut},
      {"listing: a listed key twice", typed<AuctionListing>(),
       (std::string("{") + kListing + R"(,"itemLevel":4})").c_str(), "!itemLevel: key occurs twice"},
      {"listing: fractional level", typed<AuctionListing>(),
       R"({"id":"a","itemName":"n","itemRarity":"R","itemLevel":1.5})", "!itemLevel"},
      {"detail without bids", typed<AuctionDetail>(), listing.c_str(), detail_out.c_str()},
      {"list", typed<AuctionListResponse>(),
       (std::string(R"({"items":[)") + listing + R"(],"total":1,"page":1,"pageSize":20})").c_str(),
       (std::string(R"({"items":[)") + kListingOut + R"(],"total":1,"page":1,"pageSize":20})").c_str()},
      {"list as an array is not a record", typed<AuctionListResponse>(), R"([[],1,1,20])", "!expected object"},
      {"wallet without points", typed<McWallet>(), R"({"gold":1,"gem":2,"mcPlayerUuid":"u"})",
       R"({"mcPlayerUuid":"u","gold":1,"gem":2,"points":null})"},
      {"wallet without gem", typed<McWallet>(), R"({"gold":1,"mcPlayerUuid":"u"})", "!gem: required field missing"},
      {"wallet gold as text", typed<McWallet>(), R"({"gold":"1","gem":2,"mcPlayerUuid":"u"})", "!gold"},
  });
}

TEST(CommunityRecords, GachaEconomyAndDungeons) {
  // In pools, absent optionals are written as null, absent rarityRates as [], and unknown keys are
  // dropped. An explicit null for rarityRates is rejected, so a defaulted list does not accept
  // null. Probabilities are doubles: 5 is written 5.0, and 1e400 becomes null. Counts are
  // integers, so costAmount 1e400 fails, and the error names the array path "[0].costAmount".
  check({
      {"pool defaults", typed<std::vector<GachaPool>>(),
       R"([{"id":"p","name":"n","costType":"POINT","costAmount":5,"pityCount":90,"x":1}])",
       R"([{"id":"p","name":"n","description":null,"costType":"POINT","costAmount":5,"pityCount":90,"startsAt":null,"endsAt":null,"rarityRates":[]}])"},
      {"rates as doubles", typed<std::vector<GachaPool>>(),
       R"([{"id":"p","name":"n","costType":"GEM","costAmount":5,"pityCount":0,"rarityRates":[{"rarity":"SSR","probability":5},{"rarity":"R","probability":0.6}]}])",
       R"([{"id":"p","name":"n","description":null,"costType":"GEM","costAmount":5,"pityCount":0,"startsAt":null,"endsAt":null,"rarityRates":[{"rarity":"SSR","probability":5.0},{"rarity":"R","probability":0.6}]}])"},
      {"rate beyond a double", typed<std::vector<GachaPool>>(),
       R"([{"id":"p","name":"n","costType":"GEM","costAmount":5,"pityCount":0,"rarityRates":[{"rarity":"SSR","probability":1e400}]}])",
       R"([{"id":"p","name":"n","description":null,"costType":"GEM","costAmount":5,"pityCount":0,"startsAt":null,"endsAt":null,"rarityRates":[{"rarity":"SSR","probability":null}]}])"},
      {"a whole number beyond a double is no count", typed<std::vector<GachaPool>>(),
       R"([{"id":"p","name":"n","costType":"GEM","costAmount":1e400,"pityCount":0}])", "![0].costAmount"},
      {"rates null", typed<std::vector<GachaPool>>(),
       R"([{"id":"p","name":"n","costType":"GEM","costAmount":5,"pityCount":0,"rarityRates":null}])",
       "![0].rarityRates"},
      {"pull without results", typed<GachaPullResponse>(),
       R"({"poolId":"p","count":1,"totalCost":5,"costType":"GEM","pityCounter":1})",
       "!results: required field missing"},
      {"economy without gold flow", typed<EconomyHealth>(),
       R"({"totalGoldEarned":1,"totalGoldSpent":2,"circulatingGold":3,"circulatingGem":4,"sinkFaucetRatio":1,"walletCount":5,"distribution":[{"label":"0+","min":0,"count":5}]})",
       R"({"totalGoldEarned":1,"totalGoldSpent":2,"circulatingGold":3,"circulatingGem":4,"sinkFaucetRatio":1.0,"goldFlow":null,"walletCount":5,"distribution":[{"label":"0+","min":0,"count":5}]})"},
      {"economy ratio missing in the flow", typed<EconomyHealth>(),
       R"({"totalGoldEarned":1,"totalGoldSpent":2,"circulatingGold":3,"circulatingGem":4,"sinkFaucetRatio":0.25,"goldFlow":{"windowDays":7,"mintedTotal":0,"burnedTotal":0,"burnToMintRatio":null},"walletCount":5,"distribution":[]})",
       R"({"totalGoldEarned":1,"totalGoldSpent":2,"circulatingGold":3,"circulatingGem":4,"sinkFaucetRatio":0.25,"goldFlow":{"windowDays":7,"mintedTotal":0,"burnedTotal":0,"burnToMintRatio":null},"walletCount":5,"distribution":[]})"},
      {"economy ratio null", typed<EconomyHealth>(),
       R"({"totalGoldEarned":1,"totalGoldSpent":2,"circulatingGold":3,"circulatingGem":4,"sinkFaucetRatio":null,"walletCount":5,"distribution":[]})",
       "!sinkFaucetRatio"},
      {"economy without distribution", typed<EconomyHealth>(),
       R"({"totalGoldEarned":1,"totalGoldSpent":2,"circulatingGold":3,"circulatingGem":4,"sinkFaucetRatio":1,"walletCount":5})",
       "!distribution: required field missing"},
      {"dungeon: absent optionals left out", typed<DungeonListResponse>(),
       R"({"items":[{"id":"d","slug":"s","name":"n","description":null,"difficulty":"HARD","minLevel":1,"maxPlayers":4}],"total":1,"page":1,"pageSize":20})",
       R"({"items":[{"id":"d","slug":"s","name":"n","difficulty":"HARD","minLevel":1,"maxPlayers":4}],"total":1,"page":1,"pageSize":20})"},
      {"dungeon: present optionals in place", typed<DungeonListResponse>(),
       R"({"items":[{"bossName":"b","id":"d","slug":"s","name":"n","description":"x","difficulty":"HARD","minLevel":1,"maxPlayers":4}],"total":1,"page":1,"pageSize":20})",
       R"({"items":[{"id":"d","slug":"s","name":"n","description":"x","difficulty":"HARD","minLevel":1,"maxPlayers":4,"bossName":"b"}],"total":1,"page":1,"pageSize":20})"},
      {"my clears defaults", typed<DungeonMyClearsResponse>(), R"({"hasMcLink":false,"page":1,"pageSize":20})",
       R"({"hasMcLink":false,"items":[],"total":0,"page":1,"pageSize":20})"},
      {"my clears without page", typed<DungeonMyClearsResponse>(), R"({"hasMcLink":true,"pageSize":20})",
       "!page: required field missing"},
      {"my clears total null", typed<DungeonMyClearsResponse>(),
       R"({"hasMcLink":true,"total":null,"page":1,"pageSize":20})", "!total"},
      {"ranking with a negative rank", typed<std::vector<DungeonRankingRow>>(),
       R"([{"rank":-1,"mcPlayerUuid":"u","username":"n","clearTimeMs":1,"partySize":1,"clearedAt":"t"}])", "![0].rank"},
  });
}

TEST(CommunityRecords, RpgCharacterAndCatalogue) {
  // Only hasMcLink is required. Every list defaults to [], null or absent optionals are omitted,
  // unknown keys are dropped, and expForLevel keeps the full unsigned 64-bit maximum. In the array
  // form, values sit in field order with null for absent optionals, here positions 10 and 11 carry
  // skills and professions, and nested entries may be arrays too. level must fit 32 unsigned bits,
  // so -1 and 4294967296 (2^32) fail. Both exp fields are text and reject numbers.
  check({
      {"linked, nothing else", typed<RpgPanelResponse>(), R"({"hasMcLink":true})",
       R"({"hasMcLink":true,"skills":[],"professions":[],"professionSkills":[],"equipment":[],"accessories":[],"skillBindings":[]})"},
      {"null optionals left out, unknown dropped", typed<RpgPanelResponse>(),
       R"({"level":7,"rpgClass":null,"hasMcLink":false,"x":{"y":1},"expForLevel":18446744073709551615})",
       R"({"hasMcLink":false,"level":7,"expForLevel":18446744073709551615,"skills":[],"professions":[],"professionSkills":[],"equipment":[],"accessories":[],"skillBindings":[]})"},
      {"array form with entries as arrays", typed<RpgPanelResponse>(),
       R"([true,"warrior",null,null,3,"12",null,null,null,null,[["slash",2]],[["mining",1,"5",0]]])",
       R"({"hasMcLink":true,"rpgClass":"warrior","level":3,"exp":"12","skills":[{"skillId":"slash","level":2}],"professions":[{"name":"mining","level":1,"exp":"5","skillPoints":0}],"professionSkills":[],"equipment":[],"accessories":[],"skillBindings":[]})"},
      {"skills null", typed<RpgPanelResponse>(), R"({"hasMcLink":true,"skills":null})", "!skills"},
      {"level twice", typed<RpgPanelResponse>(), R"({"hasMcLink":true,"level":1,"level":2})",
       "!level: key occurs twice"},
      {"level negative", typed<RpgPanelResponse>(), R"({"hasMcLink":true,"level":-1})", "!level"},
      {"level above 32 bits", typed<RpgPanelResponse>(), R"({"hasMcLink":true,"level":4294967296})", "!level"},
      {"exp as a number", typed<RpgPanelResponse>(), R"({"hasMcLink":true,"exp":12})", "!exp"},
      {"profession exp as a number", typed<RpgPanelResponse>(),
       R"({"hasMcLink":true,"professions":[{"name":"m","level":1,"exp":5,"skillPoints":0}]})", "!professions[0].exp"},
      {"without hasMcLink", typed<RpgPanelResponse>(), R"({})", "!hasMcLink: required field missing"},
      {"catalogue defaults", typed<RpgCatalog>(),
       R"({"advanceUnlockLevel":30,"equipment":[],"classes":[{"id":"w","displayName":"전사"},{"id":"w","displayName":"투사"}],"advancedClasses":[],"accessories":[],"skills":[]})",
       R"({"advanceUnlockLevel":30,"tertiaryUnlockLevel":0,"equipment":[],"classes":[{"id":"w","displayName":"전사"},{"id":"w","displayName":"투사"}],"advancedClasses":[],"tertiaryClasses":[],"accessories":[],"skills":[],"professionSkills":[]})"},
      {"catalogue without skills", typed<RpgCatalog>(),
       R"({"advanceUnlockLevel":30,"equipment":[],"classes":[],"advancedClasses":[],"accessories":[]})",
       "!skills: required field missing"},
      {"catalogue tertiary classes null", typed<RpgCatalog>(),
       R"({"advanceUnlockLevel":30,"equipment":[],"classes":[],"advancedClasses":[],"tertiaryClasses":null,"accessories":[],"skills":[]})",
       "!tertiaryClasses"},
      {"equipment without required level", typed<RpgCatalog>(),
       R"({"advanceUnlockLevel":30,"equipment":[{"id":"s","displayName":"검","slot":"weapon"}],"classes":[],"advancedClasses":[],"accessories":[],"skills":[]})",
       "!equipment[0].requiredLevel"},
  });
}

// Active entries are quest fields plus a required completed flag, which is written last whatever
// its input position. They must be objects. Available quests may use the positional array form,
// and objectives may mix array and object forms. A missing target defaults to null and progress to
// 0, but an objective array needs at least type, target and required.
TEST(CommunityRecords, Quests) {
  const char* quest =
      R"("id":"q","slug":"s","title":"t","description":"","type":"MAIN","minLevel":1,"rewardGold":0,"rewardGem":0,"rewardExp":5,"objectives":[])";
  const std::string active_in =
      std::string(R"({"hasMcLink":true,"active":[{"completed":true,"extra":{"a":1,"a":2},)") + quest + "}]}";
  const std::string active_out =
      std::string(R"({"hasMcLink":true,"available":[],"active":[{)") + quest + R"(,"completed":true}]})";
  check({
      {"linked, nothing else", typed<QuestPanelResponse>(), R"({"hasMcLink":true})",
       R"({"hasMcLink":true,"available":[],"active":[]})"},
      {"active: completed first, extra key dropped", typed<QuestPanelResponse>(), active_in.c_str(),
       active_out.c_str()},
      {"active without completed", typed<QuestPanelResponse>(),
       (std::string(R"({"hasMcLink":true,"active":[{)") + quest + "}]}").c_str(),
       "!active[0].completed: required field missing"},
      {"active completed twice", typed<QuestPanelResponse>(),
       (std::string(R"({"hasMcLink":true,"active":[{"completed":true,"completed":false,)") + quest + "}]}").c_str(),
       "!completed: key occurs twice"},
      {"active as an array", typed<QuestPanelResponse>(),
       R"({"hasMcLink":true,"active":[["q","s","t","","MAIN",1,0,0,5,[],true]]})", "!active[0]: expected object"},
      {"available as an array, objectives with defaults", typed<QuestPanelResponse>(),
       R"({"hasMcLink":true,"available":[["q","s","t","d","DAILY",1,2,3,4,[["KILL",null,5],{"type":"TALK","required":1}]]]})",
       R"({"hasMcLink":true,"available":[{"id":"q","slug":"s","title":"t","description":"d","type":"DAILY","minLevel":1,"rewardGold":2,"rewardGem":3,"rewardExp":4,"objectives":[{"type":"KILL","target":null,"required":5,"progress":0},{"type":"TALK","target":null,"required":1,"progress":0}]}],"active":[]})"},
      {"objective array without its target", typed<QuestPanelResponse>(),
       R"({"hasMcLink":true,"available":[["q","s","t","d","DAILY",1,2,3,4,[["KILL"]]]]})",
       "!expected at least 3 values"},
  });
}

}  // namespace
}  // namespace qv::community
