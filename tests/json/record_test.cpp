// Typed records: object and array forms, absent vs null, defaults, repeated keys, integer widths, wrong
// types, and the writer's field order and pretty form.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/settings_record.hpp"
#include "util/json/json.hpp"

namespace qv::json {
namespace {

using qv::LauncherSettings;

// Builds the record positionally in member order: RAM, Java path, game directory, language,
// auto-join; passing {} for either path leaves it absent.
LauncherSettings settings(std::uint32_t ram, std::optional<std::string> java, std::optional<std::string> dir,
                          std::string lang, bool join) {
  return {ram, std::move(java), std::move(dir), std::move(lang), join};
}

// One reading case, where an empty want means read must fail and the case then gives the failure
// text, or no text when only the failure is checked.
struct SettingsCase {
  const char* text;
  std::optional<LauncherSettings> want;  // none: the read fails
  // The empty default is tested by its first byte below, so cases that leave it out, such as the
  // trailing-text and byte-order-mark ones, check only that the read fails.
  const char* error = "";                // the failure's text, when checked
};

TEST(Record, SettingsReadingRules) {
  const SettingsCase cases[] = {
      // object form
      {R"({"ramMb":2048,"language":"en"})", settings(2048, {}, {}, "en", true)},
      {R"({"ramMb":1,"javaPath":"C:/j/java.exe","gameDir":"","language":"ko","autoJoinServer":false})",
       settings(1, "C:/j/java.exe", "", "ko", false)},
      {R"({"ramMb":0,"javaPath":null,"gameDir":null,"language":"","autoJoinServer":true})",
       settings(0, {}, {}, "", true)},
      {R"({"language":"ko","ramMb":4096,"extra":{"deep":[1,2]},"other":null})", settings(4096, {}, {}, "ko", true)},
      {R"({"ramMb":4294967295,"language":"ko"})", settings(4294967295u, {}, {}, "ko", true)},
      {R"({"language":"en"})", {}, "ramMb: required field missing"},
      {R"({"ramMb":2048})", {}, "language: required field missing"},
      {R"({"ramMb":-1,"language":"en"})", {}, "ramMb: expected unsigned 32-bit integer"},
      {R"({"ramMb":2048.5,"language":"en"})", {}, "ramMb: expected unsigned 32-bit integer"},
      {R"({"ramMb":2048.0,"language":"en"})", {}, "ramMb: expected unsigned 32-bit integer"},
      {R"({"ramMb":1e3,"language":"en"})", {}, "ramMb: expected unsigned 32-bit integer"},
      {R"({"ramMb":4294967296,"language":"en"})", {}, "ramMb: expected unsigned 32-bit integer"},
      {R"({"ramMb":99999999999999999999999,"language":"en"})", {}, "ramMb: expected unsigned 32-bit integer"},
      {R"({"ramMb":"4096","language":"en"})", {}, "ramMb: expected unsigned 32-bit integer"},
      {R"({"ramMb":null,"language":"en"})", {}, "ramMb: expected unsigned 32-bit integer"},
      {R"({"ramMb":2048,"language":5})", {}, "language: expected text"},
      {R"({"ramMb":2048,"language":"en","javaPath":7})", {}, "javaPath: expected text"},
      {R"({"ramMb":2048,"language":"en","autoJoinServer":null})", {}, "autoJoinServer: expected boolean"},
      {R"({"ramMb":2048,"language":"en","autoJoinServer":"true"})", {}, "autoJoinServer: expected boolean"},
      // repeated keys: of a field, of an ignored key, and inside an ignored member
      {R"({"ramMb":2048,"language":"en","ramMb":2048})", {}, "ramMb: key occurs twice"},
      {R"({"ramMb":2048,"x":1,"language":"en","x":1})", {}, "x: key occurs twice"},
      {R"({"ramMb":2048,"language":"en","x":[{"y":1,"y":2}]})", {}, "x[0].y: key occurs twice"},
      // array form: the fifth value may be left off, the first four must be there, no more than five
      {R"([2048,null,null,"en"])", settings(2048, {}, {}, "en", true)},
      {R"([2048,"/usr/bin/java","/g","en",false])", settings(2048, "/usr/bin/java", "/g", "en", false)},
      {R"([2048,null,"en"])", {}, "expected at least 4 values, found 3"},
      {R"([])", {}, "expected at least 4 values, found 0"},
      {R"([2048,null,null,"en",true,1])", {}, "expected at most 5 values, found 6"},
      {R"([-5,null,null,"en"])", {}, "ramMb: expected unsigned 32-bit integer"},
      {R"([2048,null,null,"en",null])", {}, "autoJoinServer: expected boolean"},
      // not a record
      {"null", {}, "expected object or array"},
      {"\"settings\"", {}, "expected object or array"},
      // the text around the value
      {" \n\t{\"ramMb\":2048,\"language\":\"en\"}\r\n ", settings(2048, {}, {}, "en", true)},
      {"{\"ramMb\":2048,\"language\":\"en\"} x", {}},
      {"{\"ramMb\":2048,\"language\":\"en\"}\n{}", {}},
      {"\xEF\xBB\xBF{\"ramMb\":2048,\"language\":\"en\"}", {}},
  };
  for (const auto& c : cases) {
    // read parses strictly and then decodes; the expected record is compared whole through its
    // equality, so every field, defaults included, must match.
    auto got = read<LauncherSettings>(c.text);
    if (c.want) {
      // The streamed message is built only when the assertion fails, that is when got holds an
      // error, so error() is never called on a success here.
      ASSERT_TRUE(got) << c.text << " -> " << got.error().message();
      EXPECT_EQ(*got, *c.want) << c.text;
    } else {
      ASSERT_FALSE(got) << c.text;
      if (*c.error) {
        EXPECT_EQ(got.error().message(), c.error) << c.text;
      }
    }
  }
}

// The pretty form writes keys in field order with two-space indents and absent optionals as null;
// a default record shows RAM 4096, language "ko" and auto-join true.
TEST(Record, SettingsPrettyFormIsTheFileFormat) {
  const LauncherSettings d;
  EXPECT_EQ(*write(d, Style::pretty),
            "{\n"
            "  \"ramMb\": 4096,\n"
            "  \"javaPath\": null,\n"
            "  \"gameDir\": null,\n"
            "  \"language\": \"ko\",\n"
            "  \"autoJoinServer\": true\n"
            "}");
  const auto s = settings(2048, "C:\\Java\\bin\\java.exe", "게임", "en", false);
  EXPECT_EQ(*write(s), R"({"ramMb":2048,"javaPath":"C:\\Java\\bin\\java.exe","gameDir":"게임","language":"en",)"
                       R"("autoJoinServer":false})");
  // what is written reads back as the same record; keys not in the record are not written back
  auto back = read<LauncherSettings>(*write(s, Style::pretty));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, s);
  // The input has its keys out of order plus an unknown one; writing follows field order, fills
  // the defaulted fields, and drops "extra".
  auto dropped = read<LauncherSettings>(R"({"extra":1,"language":"en","ramMb":5})");
  ASSERT_TRUE(dropped);
  EXPECT_EQ(*write(*dropped), R"({"ramMb":5,"javaPath":null,"gameDir":null,"language":"en","autoJoinServer":true})");
}

// Each flag says whether decoding the parsed value as that width succeeds.
TEST(Record, IntegerWidthsAtTheirLimits) {
  struct Case {
    const char* text;
    bool u8, u16, u32, u64, i8, i32, i64;
  };
  // For example "128" fits u8 (at most 255) but not i8 (at most 127), and "-0" decodes to every
  // width, signed or not; "1.0" and "1e2" fail everywhere because only integer literals decode to
  // integer types.
  const Case cases[] = {
      {"0", 1, 1, 1, 1, 1, 1, 1},
      {"-0", 1, 1, 1, 1, 1, 1, 1},
      {"255", 1, 1, 1, 1, 0, 1, 1},
      {"256", 0, 1, 1, 1, 0, 1, 1},
      {"127", 1, 1, 1, 1, 1, 1, 1},
      {"128", 1, 1, 1, 1, 0, 1, 1},
      {"-128", 0, 0, 0, 0, 1, 1, 1},
      {"-129", 0, 0, 0, 0, 0, 1, 1},
      {"65535", 0, 1, 1, 1, 0, 1, 1},
      {"65536", 0, 0, 1, 1, 0, 1, 1},
      {"2147483647", 0, 0, 1, 1, 0, 1, 1},
      {"2147483648", 0, 0, 1, 1, 0, 0, 1},
      {"-2147483648", 0, 0, 0, 0, 0, 1, 1},
      {"-2147483649", 0, 0, 0, 0, 0, 0, 1},
      {"4294967295", 0, 0, 1, 1, 0, 0, 1},
      {"4294967296", 0, 0, 0, 1, 0, 0, 1},
      {"9223372036854775807", 0, 0, 0, 1, 0, 0, 1},
      {"9223372036854775808", 0, 0, 0, 1, 0, 0, 0},
      {"-9223372036854775808", 0, 0, 0, 0, 0, 0, 1},
      {"-9223372036854775809", 0, 0, 0, 0, 0, 0, 0},
      {"18446744073709551615", 0, 0, 0, 1, 0, 0, 0},
      {"18446744073709551616", 0, 0, 0, 0, 0, 0, 0},
      {"1.0", 0, 0, 0, 0, 0, 0, 0},
      {"1e2", 0, 0, 0, 0, 0, 0, 0},
      {"true", 0, 0, 0, 0, 0, 0, 0},
      {"\"1\"", 0, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(decode<std::uint8_t>(*v).has_value(), c.u8) << c.text;
    EXPECT_EQ(decode<std::uint16_t>(*v).has_value(), c.u16) << c.text;
    EXPECT_EQ(decode<std::uint32_t>(*v).has_value(), c.u32) << c.text;
    EXPECT_EQ(decode<std::uint64_t>(*v).has_value(), c.u64) << c.text;
    EXPECT_EQ(decode<std::int8_t>(*v).has_value(), c.i8) << c.text;
    EXPECT_EQ(decode<std::int32_t>(*v).has_value(), c.i32) << c.text;
    EXPECT_EQ(decode<std::int64_t>(*v).has_value(), c.i64) << c.text;
  }
  // read of a bare scalar reaches the exact extremes of both 64-bit types.
  EXPECT_EQ(*read<std::uint64_t>("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(*read<std::int64_t>("-9223372036854775808"), INT64_MIN);
  // The failure text names the signedness and the width that was asked for.
  EXPECT_EQ(read<std::int32_t>("2147483648").error().message(), "expected signed 32-bit integer");
  EXPECT_EQ(read<std::uint8_t>("-1").error().message(), "expected unsigned 8-bit integer");
  // doubles take any number, integer literals beyond 64 bits included
  EXPECT_EQ(*read<double>("2048.5"), 2048.5);
  EXPECT_EQ(*read<double>("-1"), -1.0);
  // This literal is past 64 bits, so it parses as a floating value that still reads as a double.
  EXPECT_EQ(*read<double>("18446744073709551616"), 18446744073709551616.0);
  EXPECT_FALSE(read<double>("null"));
}

// A record with the other kinds: enum, nested records in a list, a map, untagged variants, free values.
enum class Rarity { common, rare, legendary };
// Pairs each enumerator with its JSON text; the test reads a one-key object with null,
// {"RARE":null}, as the enumerator and writes it back as the bare text "RARE".
constexpr auto json_enum_texts(Rarity) {
  return std::array{std::pair{Rarity::common, "COMMON"}, std::pair{Rarity::rare, "RARE"},
                    std::pair{Rarity::legendary, "LEGENDARY"}};
}

struct Item {
  std::string id;
  std::uint32_t count = 1;
  // id is required; count is defaulted, so an item without it keeps 1, as items[0] shows below.
  static auto json_record() { return record(field("id", &Item::id), field("count", &Item::count).defaulted()); }
  bool operator==(const Item&) const = default;
};

// An untagged variant: each alternative is tried against the value, and when none fits the error
// names json_name; the empty alternative is written as null.
struct Price : std::variant<std::monostate, std::int64_t, std::vector<std::int64_t>> {
  using variant::variant;
  static constexpr std::string_view json_name = "Price";
};

struct Listing {
  std::string name;
  Rarity rarity = Rarity::common;
  std::vector<Item> items;
  std::map<std::string, Item> by_slot;
  Price price;
  std::optional<double> score;
  std::optional<std::string> note;
  nlohmann::json extra;
  // The order of fields here is the order write uses; defaulted fields may be absent on reading,
  // and note is left out of written text when it holds nothing.
  static auto json_record() {
    return record(field("name", &Listing::name), field("rarity", &Listing::rarity),
                  field("items", &Listing::items).defaulted(), field("bySlot", &Listing::by_slot).defaulted(),
                  field("price", &Listing::price).defaulted(), field("score", &Listing::score),
                  field("note", &Listing::note).omit_when_absent(), field("extra", &Listing::extra).defaulted());
  }
};

TEST(Record, OtherKinds) {
  // bySlot repeats the key "z"; unlike a repeated record field, a repeated map key is accepted.
  auto l =
      read<Listing>(R"({"name":"검","rarity":{"RARE":null},"items":[{"id":"a"},{"id":"b","count":3}],)"
                    R"("bySlot":{"z":{"id":"x"},"a":{"id":"y"},"z":{"id":"w","count":2}},"price":[1,2],"score":1.5,)"
                    R"("extra":{"k":[true,null]}})");
  ASSERT_TRUE(l) << l.error().message();
  EXPECT_EQ(l->rarity, Rarity::rare);
  EXPECT_EQ(l->items, (std::vector<Item>{{"a", 1}, {"b", 3}}));
  EXPECT_EQ(l->by_slot.at("z"), (Item{"w", 2}));  // a repeated map key keeps the later value
  EXPECT_EQ(std::get<2>(l->price), (std::vector<std::int64_t>{1, 2}));
  // field order, null for the absent optional that is written, the omitted one left out, map keys in byte order
  EXPECT_EQ(*write(*l), R"({"name":"검","rarity":"RARE","items":[{"id":"a","count":1},{"id":"b","count":3}],)"
                        R"("bySlot":{"a":{"id":"y","count":1},"z":{"id":"w","count":2}},"price":[1,2],"score":1.5,)"
                        R"("extra":{"k":[true,null]}})");

  struct Bad {
    const char* text;
    const char* error;
  };
  // Each error carries the path from the record's root, such as items[1].id, except the variant
  // mismatch, whose text has no path.
  const Bad bad[] = {
      {R"({"name":"n","rarity":"rare"})", R"(rarity: expected one of "COMMON", "RARE", "LEGENDARY")"},
      {R"({"name":"n","rarity":{"RARE":1}})", R"(rarity: expected one of "COMMON", "RARE", "LEGENDARY")"},
      {R"({"name":"n","rarity":"RARE","items":[{"id":"a"},{"count":2}]})", "items[1].id: required field missing"},
      {R"({"name":"n","rarity":"RARE","items":[{"id":"a"},{"id":"b","count":-2}]})",
       "items[1].count: expected unsigned 32-bit integer"},
      {R"({"name":"n","rarity":"RARE","items":null})", "items: expected array"},
      {R"({"name":"n","rarity":"RARE","bySlot":{"s":{"id":"a","id":"b"}}})", "bySlot.s.id: key occurs twice"},
      {R"({"name":"n","rarity":"RARE","price":"5"})", "data did not match any variant of untagged enum Price"},
      {R"({"name":"n","rarity":"RARE","price":[1,"2"]})", "data did not match any variant of untagged enum Price"},
      {R"({"name":"n","rarity":"RARE","extra":{"a":{"b":1,"b":1}}})", "extra.a.b: key occurs twice"},
      {R"({"name":"n","rarity":"RARE","score":"1"})", "score: expected number"},
      {R"([{"name":"n","rarity":"RARE"}])", "expected object"},  // no array form for this record
  };
  for (const auto& b : bad) {
    auto r = read<Listing>(b.text);
    ASSERT_FALSE(r) << b.text;
    EXPECT_EQ(r.error().message(), b.error) << b.text;
  }

  // A mostly default record: empty list and map as [] and {}, the empty price as null, and the
  // default free value as null.
  Listing plain;
  plain.name = "n";
  // A NaN score is written as null, since JSON has no non-finite numbers.
  plain.score = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(*write(plain),
            R"({"name":"n","rarity":"COMMON","items":[],"bySlot":{},"price":null,"score":null,"extra":null})");
  // write fails instead of producing text when a string holds bytes that are not UTF-8.
  plain.note = std::string("\xFF");
  EXPECT_FALSE(write(plain));  // text that is not UTF-8 cannot be written
}

}  // namespace
}  // namespace qv::json
