// Rules decided on Mojang's Windows values and on the host's, and launch-argument records.
#include "core/mojang/rules.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/json/json.hpp"

namespace qv::mojang {
namespace {

// kLinux's values are meant to agree with Platform::host() on the machine that runs these tests;
// the end of the table test checks its rule OS name, Java path and classpath separator against the
// host's.
const Platform kWindows = Platform::windows_x64();
const Platform kLinux{"linux", "linux", "64", "linux", "bin/java", ":"};

// Parses a JSON rule list. If the text is unreadable, it records a non-fatal failure carrying the
// reader's message and returns an empty list. The EXPECT_TRUE is what catches a bad case, because
// an empty list allows on both platforms and would pass any row expecting true/true.
std::vector<Rule> rules(std::string_view text) {
  auto r = json::read<std::vector<Rule>>(text);
  EXPECT_TRUE(r) << text << " -> " << r.error().message();
  return r ? *r : std::vector<Rule>{};
}

// A JSON rule list and the outcome rules_allow must give for it on kWindows and on kLinux.
struct RuleCase {
  const char* rules;
  bool windows;
  bool linux;
};

// The rows show several rules. The last rule that applies decides, and an empty list allows. An OS
// name must match exactly in case: "Windows" matches neither platform. An arch of "x86" still
// allows both, and a version pattern only narrows a name that already matches. Any features
// object, even {}, makes the rule not apply, while null stands for a missing member. Unknown
// actions such as "ALLOW" or "maybe" leave the earlier outcome alone, so one on its own gives
// false.
TEST(RulesAllow, Table) {
  // The array form is [action, os, features]. ["allow",["windows"]] carries the OS name as a
  // one-element array, and ["allow",null,{}] fails just as an empty features object does.
  const RuleCase cases[] = {
      {R"([])", true, true},
      {R"([{"action":"allow"}])", true, true},
      {R"([{"action":"disallow"}])", false, false},
      {R"([{"action":"allow","os":{"name":"osx"}}])", false, false},
      {R"([{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}])", true, true},
      {R"([{"action":"allow"},{"action":"disallow","os":{"name":"windows"}}])", false, true},
      {R"([{"action":"allow"},{"action":"disallow","os":{"name":"linux"}}])", true, false},
      {R"([{"action":"allow","os":{"arch":"x86"}}])", true, true},
      {R"([{"action":"allow","os":{"name":"windows","version":"^10\\."}}])", true, false},
      {R"([{"action":"allow","os":{"name":"Windows"}}])", false, false},
      {R"([{"action":"allow","os":{"name":"Linux"}}])", false, false},
      {R"([{"action":"allow","os":{"name":null}}])", true, true},
      {R"([{"action":"allow","os":null}])", true, true},
      {R"([{"action":"allow","features":{"is_demo_user":true}}])", false, false},
      {R"([{"action":"allow","features":{}}])", false, false},
      {R"([{"action":"allow","features":null}])", true, true},
      {R"([{"action":"ALLOW"}])", false, false},
      {R"([{"action":"disallow"},{"action":"maybe"}])", false, false},
      {R"([{"action":"allow"},{"action":"maybe"}])", true, true},
      // array forms: a rule needs its action; os and features may be left off
      {R"([["allow"]])", true, true},
      {R"([["allow",["windows"]]])", true, false},
      {R"([["allow",null,{}]])", false, false},
  };
  // Each list is read once and judged on both platforms, with the rule text printed on any
  // mismatch.
  for (const auto& c : cases) {
    const auto list = rules(c.rules);
    EXPECT_EQ(rules_allow(list, kWindows), c.windows) << c.rules;
    EXPECT_EQ(rules_allow(list, kLinux), c.linux) << c.rules;
  }
  // These checks tie the table's kLinux column to the real host, so the expected values hold only
  // on a Linux host.
  EXPECT_EQ(Platform::host().rule_os_name, "linux");
  EXPECT_EQ(Platform::host().classpath_separator, ":");
  EXPECT_EQ(Platform::host().java_executable, "bin/java");
}

// Reader errors name the failing place as a path: an array index in brackets, then dotted member
// names. A repeated key is reported even when it is nested inside a features value. The array form
// of a rule accepts 1 to 3 values, and its os array accepts at most one.
TEST(RuleRecord, MalformedRulesFailWithTheReadersMessage) {
  struct Bad {
    const char* text;
    const char* error;
  };
  const Bad bad[] = {
      {R"([{"os":{"name":"windows"}}])", "[0].action: required field missing"},
      {R"([{"action":"allow","action":"allow"}])", "[0].action: key occurs twice"},
      {R"([{"action":1}])", "[0].action: expected text"},
      {R"([{"action":"allow","os":{"name":5}}])", "[0].os.name: expected text"},
      {R"([{"action":"allow","os":"windows"}])", "[0].os: expected object or array"},
      {R"([{"action":"allow","features":[]}])", "[0].features: expected object"},
      {R"([{"action":"allow","features":{"a":{"x":1,"x":1}}}])", "[0].features.a.x: key occurs twice"},
      {R"([[]])", "[0]: expected at least 1 values, found 0"},
      {R"([["allow",["windows","x"]]])", "[0].os: expected at most 1 values, found 2"},
      {R"([["allow",null,null,null]])", "[0]: expected at most 3 values, found 4"},
  };
  // ASSERT_FALSE stops the test at the first text that unexpectedly reads.
  for (const auto& b : bad) {
    auto r = json::read<std::vector<Rule>>(b.text);
    ASSERT_FALSE(r) << b.text;
    EXPECT_EQ(r.error().message(), b.error) << b.text;
  }
}

// Plain strings are always kept. A conditional item adds its value only when its rules allow, and
// that value may be one string or a list. Items whose value is missing or null add nothing. A
// required feature drops "--demo" on both platforms, and the output keeps item order. The jvm list
// may be left out and then reads as empty.
TEST(Arguments, SelectionOnAPlatform) {
  auto args = json::read<Arguments>(R"({
    "game": ["--username", {"rules": [{"action": "allow"}], "value": ["--width", "854"]},
             {"rules": [{"action": "allow"}]},
             {"rules": [], "value": "--always"},
             {"rules": [{"action": "allow", "features": {"has_custom_resolution": true}}], "value": "--demo"},
             {"rules": [{"action": "allow", "os": {"name": "windows"}}], "value": "-XwinOnly"},
             {"rules": [{"action": "allow", "os": {"name": "linux"}}], "value": ["-XlinuxOnly"]},
             {"rules": [{"action": "allow"}], "value": null}]})");
  ASSERT_TRUE(args) << args.error().message();
  EXPECT_TRUE(args->jvm.empty());
  EXPECT_EQ(select_arguments(args->game, kWindows),
            (std::vector<std::string>{"--username", "--width", "854", "--always", "-XwinOnly"}));
  EXPECT_EQ(select_arguments(args->game, kLinux),
            (std::vector<std::string>{"--username", "--width", "854", "--always", "-XlinuxOnly"}));

  // array form: game then jvm, either may be left off
  auto both = json::read<Arguments>(R"([["a"],["b"]])");
  ASSERT_TRUE(both);
  // Selecting from the jvm list gives "b", which shows that the second array of the array form is
  // jvm.
  EXPECT_EQ(select_arguments(both->jvm, kWindows), std::vector<std::string>{"b"});
  auto none = json::read<Arguments>("[]");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->game.empty() && none->jvm.empty());
}

// Every bad item, placed after a valid "--ok" in either list, gives the same generic untagged-enum
// message with no path, unlike rule errors. This holds even when the failure lies deep inside the
// item's rules.
TEST(Arguments, UnreadableItemsGiveTheUntaggedMessage) {
  const char* const items[] = {
      "5",
      "true",
      "null",
      R"(["--x"])",
      R"({"value":"--x"})",                        // rules missing
      R"({"rules":null,"value":"--x"})",           // rules not a list
      R"({"rules":[{"os":{}}],"value":"--x"})",    // a rule without action
      R"({"rules":[],"rules":[],"value":"--x"})",  // a key twice
      R"({"rules":[],"value":5})",                 // value of another type
      R"({"rules":[],"value":["--a",5]})",         // a list with a number
      R"({"rules":[],"value":{"a":"b"}})",         // value an object
      R"([[{"action":"allow"}],"--x"])",           // conditional only as an object
  };
  for (const char* item : items) {
    for (const char* list : {"game", "jvm"}) {
      // For item "5" and list "game", this builds {"game":["--ok",5]}.
      const std::string text = std::string(R"({")") + list + R"(":["--ok",)" + item + "]}";
      auto r = json::read<Arguments>(text);
      ASSERT_FALSE(r) << text;
      EXPECT_EQ(r.error().message(), "data did not match any variant of untagged enum ArgItem") << text;
    }
  }
  // A null list is judged at the list level, so it gets a path message rather than the item
  // message.
  auto null_list = json::read<Arguments>(R"({"game":[],"jvm":null})");
  ASSERT_FALSE(null_list);
  EXPECT_EQ(null_list.error().message(), "jvm: expected array");
}

}  // namespace
}  // namespace qv::mojang
