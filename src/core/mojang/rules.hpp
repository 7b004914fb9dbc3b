// Mojang's rules and launch-argument records, and the check that decides a rule list on a platform.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/mojang/platform.hpp"
#include "util/json/record.hpp"

namespace qv::mojang {

// The system part of a rule. Other keys ("arch", "version") are ignored.
struct RuleOs {
  std::optional<std::string> name;  // absent or null: any system

  static auto json_record() { return json::record(json::field("name", &RuleOs::name).defaulted()).with_array_form(); }
  bool operator==(const RuleOs&) const = default;
};

struct Rule {
  std::string action;                        // "allow" or "disallow"; any other text has no effect
  std::optional<RuleOs> os;                  // absent or null: any system
  std::optional<json::JsonObject> features;  // present (even empty): the rule never applies here

  static auto json_record() {
    return json::record(json::field("action", &Rule::action), json::field("os", &Rule::os).defaulted(),
                        json::field("features", &Rule::features).defaulted())
        .with_array_form();
  }
  bool operator==(const Rule&) const = default;
};

// True when the list allows the thing it gates on this platform: an empty list allows; otherwise the last
// applying rule decides, starting from disallowed. A rule applies when it names no system, a null system
// name or exactly platform.rule_os_name, and has no features. Architecture and system version are not
// looked at.
bool rules_allow(std::span<const Rule> rules, const Platform& platform);

// The value of a conditional argument: null (no argument), one text, or texts in order.
struct ArgValue : std::variant<std::monostate, std::string, std::vector<std::string>> {
  using variant::variant;
  static constexpr std::string_view json_name = "ArgValue";
};

struct ArgConditional {
  std::vector<Rule> rules;
  ArgValue value;  // absent: none

  static auto json_record() {
    return json::record(json::field("rules", &ArgConditional::rules),
                        json::field("value", &ArgConditional::value).defaulted());
  }
  bool operator==(const ArgConditional&) const = default;
};

// One launch argument: a plain text, or a conditional item (accepted only as an object). Anything else
// fails with "data did not match any variant of untagged enum ArgItem".
struct ArgItem : std::variant<std::string, ArgConditional> {
  using variant::variant;
  static constexpr std::string_view json_name = "ArgItem";
};

struct Arguments {
  std::vector<ArgItem> game;  // after the main class
  std::vector<ArgItem> jvm;   // for the Java virtual machine

  static auto json_record() {
    return json::record(json::field("game", &Arguments::game).defaulted(),
                        json::field("jvm", &Arguments::jvm).defaulted())
        .with_array_form();
  }
  bool operator==(const Arguments&) const = default;
};

// The texts an argument list yields on this platform, in order, before placeholder expansion: a plain item
// always; a conditional item only when its rules allow, then nothing, its text, or its texts.
std::vector<std::string> select_arguments(std::span<const ArgItem> items, const Platform& platform);

}  // namespace qv::mojang
