// The strict parse: one JSON value with only JSON white space around it, repeated keys found at any depth,
// integer literals told apart from the others.
#include <gtest/gtest.h>

#include <string>

#include "util/json/json.hpp"
#include "util/json/text.hpp"

namespace qv::json {
namespace {

struct ParseCase {
  std::string text;
  bool ok;
};

TEST(StrictParse, AcceptsOneValueWithJsonWhiteSpaceOnly) {
  const ParseCase cases[] = {
      {"{}", true},
      {" \t\r\n{} \t\r\n", true},
      {"[1, \"a\", null, true, false, -0, 0.5]", true},
      {"\"\xEA\xB0\x80\"", true},  // Korean text
      {"", false},
      {"   ", false},
      {"\xEF\xBB\xBF{}", false},  // byte-order mark
      {"{} x", false},
      {"{}{}", false},
      {"{} }", false},
      {"1 2", false},
      {"\f{}", false},        // form feed is not JSON white space
      {"\"\xFF\"", false},    // invalid UTF-8
      {"{\"a\":1,}", false},  // trailing comma
      {"// c\n{}", false},    // comments
      {"NaN", false},
      {"1e400", false},  // beyond a double
      {"'a'", false},
  };
  for (const auto& c : cases) {
    const std::string& text = c.text;
    EXPECT_EQ(parse(text).has_value(), c.ok) << '[' << text << ']';
  }
  EXPECT_FALSE(parse(std::string_view("{}\0", 3)).has_value());  // NUL after the value
  EXPECT_FALSE(parse(std::string_view("{\"a\0\":1}", 8)).has_value());
}

TEST(StrictParse, ParseErrorHasReadableText) {
  auto v = parse("{\"ramMb\": }");
  ASSERT_FALSE(v);
  EXPECT_NE(v.error().message().find("parse error at line 1, column 11"), std::string::npos) << v.error().message();
  // A document cut off inside a string: where and what, never the bytes read (they may be a secret).
  auto cut = parse(R"({"access_token":"secret-bytes)");
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().message(),
            "parse error at line 1, column 30: syntax error while parsing value - invalid string: missing closing quote");
  auto bom = parse("\xEF\xBB\xBF{}");
  ASSERT_FALSE(bom);
  EXPECT_EQ(bom.error().message(), "byte-order mark before the JSON value");
}

TEST(StrictParse, NumbersKeepTheirLiteralKind) {
  struct Num {
    const char* text;
    Value::Type type;
    bool integer_literal;
  };
  const Num nums[] = {
      {"2048", Value::Type::unsigned_integer, true},
      {"-1", Value::Type::integer, true},
      {"2048.5", Value::Type::floating, false},
      {"1e3", Value::Type::floating, false},
      {"1.0", Value::Type::floating, false},
      {"18446744073709551615", Value::Type::unsigned_integer, true},
      {"18446744073709551616", Value::Type::floating, true},  // beyond 64 bits, still an integer literal
      {"-9223372036854775808", Value::Type::integer, true},
      {"-9223372036854775809", Value::Type::floating, true},
  };
  for (const auto& n : nums) {
    auto v = parse(n.text);
    ASSERT_TRUE(v) << n.text;
    EXPECT_EQ(v->type(), n.type) << n.text;
    EXPECT_EQ(v->is_integer_literal(), n.integer_literal) << n.text;
  }
}

TEST(StrictParse, RepeatedKeysAreFoundAtAnyDepth) {
  struct Dup {
    const char* text;
    const char* message;  // empty: no repeated key
  };
  const Dup dups[] = {
      {R"({"a":1,"b":2})", ""},
      {R"({"a":1,"a":1})", "a: key occurs twice"},
      {R"({"a":1,"b":2,"a":3,"b":4})", "a: key occurs twice"},
      {R"({"x":[1,{"y":{"k":1,"j":2,"k":3}}]})", "x[1].y.k: key occurs twice"},
      {R"([[{"q":{},"q":[]}]])", "[0][0].q: key occurs twice"},
      {R"({"A":1,"a":2,"\u0061":3})", "a: key occurs twice"},  // escapes are compared decoded
  };
  for (const auto& d : dups) {
    auto j = parse_json(d.text);
    if (std::string(d.message).empty()) {
      EXPECT_TRUE(j) << d.text;
    } else {
      ASSERT_FALSE(j) << d.text;
      EXPECT_EQ(j.error().message(), d.message);
    }
  }
  // more members than the short scan handles
  std::string big = "{";
  for (int i = 0; i < 40; ++i) big += "\"k" + std::to_string(i) + "\":0,";
  EXPECT_TRUE(parse_json(big + "\"z\":0}"));
  auto dup = parse_json(big + "\"k7\":0}");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().message(), "k7: key occurs twice");
}

TEST(StrictParse, NestingIsBounded) {
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse(nested(kMaxDepth)));
  auto deep = parse(nested(kMaxDepth + 1));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message(), "nesting deeper than 128 levels");
  EXPECT_FALSE(parse(nested(100000)));
}

TEST(FreeJson, KeysInByteOrderOrAsSent) {
  auto j = parse_json(R"({"b":1,"a":{"d":1,"c":2},"B":0,"é":3})");
  ASSERT_TRUE(j);
  EXPECT_EQ(*dump(*j), R"({"B":0,"a":{"c":2,"d":1},"b":1,"é":3})");
  auto o = parse_ordered_json(R"({"b":1,"a":{"d":1,"c":2},"B":0,"é":3})");
  ASSERT_TRUE(o);
  EXPECT_EQ(*dump(*o), R"({"b":1,"a":{"d":1,"c":2},"B":0,"é":3})");
  nlohmann::json built;  // a free-form object the backend builds
  built["profile"] = "main";
  built["state"] = "running";
  built["at"] = 5;
  EXPECT_EQ(*dump(built), R"({"at":5,"profile":"main","state":"running"})");
}

TEST(FreeJson, DumpRefusesInvalidUtf8AndWritesNonFiniteAsNull) {
  nlohmann::json bad = std::string("\xC3");
  EXPECT_FALSE(dump(bad));
  nlohmann::json inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(*dump(inf), "null");
  // text() writes outside text whatever its bytes: each ill-formed sequence as U+FFFD
  nlohmann::json link = std::vector<std::string>{"ostrel-launcher://x?\xC0\xAF", "ok"};
  EXPECT_EQ(text(link), "[\"ostrel-launcher://x?\xEF\xBF\xBD\xEF\xBF\xBD\",\"ok\"]");
  EXPECT_EQ(text(nlohmann::ordered_json(std::string("a\xFF"))), "\"a\xEF\xBF\xBD\"");
}

TEST(FreeJson, LoneSurrogateStringsBecomeIllTypedValues) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"a":{"profile":"\ud800"}})", R"({"a":{"profile":{}}})"},
      {R"({"a":{"p":"x\udfffy","q":"ok"}})", R"({"a":{"p":{},"q":"ok"}})"},
      {R"(["\ud83d\ude00","\ud83d"])", R"(["\ud83d\ude00",{}])"},  // a pair stays
      {R"({"\udc00" : 1})", R"({"\ufffd" : 1})"},                      // a key keeps its place
      {R"({"a":"\\ud800","b":"\"\ud800"})", R"({"a":"\\ud800","b":{}})"},  // an escaped backslash is no escape
      {R"(["\u12"])", R"(["\u12"])"},
      {R"("\ud800)", R"({})"},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(without_lone_surrogates(in), want) << in;
  }
  EXPECT_TRUE(parse(without_lone_surrogates(R"({"n":"s","a":{"profile":"\ud800x"}})")));
}

}  // namespace
}  // namespace qv::json
