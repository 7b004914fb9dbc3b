// Any bytes: the strict parse and the typed readers must answer a value or an error, never crash; what a
// reader accepts must write and read back to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/settings_record.hpp"
#include "util/json/json.hpp"
#if QV_FUZZ_MOJANG
#include "core/mojang/version.hpp"
#endif

namespace {

using namespace qv::json;

using Settings = qv::LauncherSettings;

// A two-value enum whose json_enum_texts table maps each value to a text, so the readers get an
// enum to decode.
enum class Kind { a, b };
constexpr auto json_enum_texts(Kind) { return std::array{std::pair{Kind::a, "A"}, std::pair{Kind::b, "B"}}; }

struct Mixed;
// Alternatives range from empty through a string and an integer array to a whole Settings record,
// with json_name giving the variant's name.
struct Alt : std::variant<std::monostate, std::string, std::vector<std::int32_t>, Settings> {
  using variant::variant;
  static constexpr std::string_view json_name = "Alt";
};

struct Mixed {
  Kind kind = Kind::a;
  std::vector<Alt> alts;
  std::map<std::string, std::uint8_t> small;
  std::optional<double> real;
  std::int64_t wide = 0;
  std::optional<JsonObject> free;
  // Every field but free carries a modifier, and the record also allows an array form, so
  // arbitrary input reaches many decoder branches.
  static auto json_record() {
    return record(field("kind", &Mixed::kind).defaulted(), field("alts", &Mixed::alts).defaulted(),
                  field("small", &Mixed::small).defaulted(), field("real", &Mixed::real).omit_when_absent(),
                  field("wide", &Mixed::wide).defaulted(), field("free", &Mixed::free))
        .with_array_form();
  }
};

void check(bool ok) {
  if (!ok) std::abort();
}

template <class T, class Eq>
void round_trip(const Value& v, Eq eq) {
  // A refused input must still carry an error message; an accepted one must read back equal after
  // writing in both compact and pretty style.
  Expected<T> r = decode<T>(v);
  if (!r) {
    check(!r.error().message().empty());
    return;
  }
  for (Style style : {Style::compact, Style::pretty}) {
    Expected<std::string> text = write(*r, style);
    check(text.has_value());  // parsed text is valid UTF-8, so writing cannot fail
    Expected<T> again = read<T>(*text);
    check(again.has_value() && eq(*r, *again));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Expected<Value> v = parse(text);
  if (!v) {
    check(!v.error().message().empty());
    return 0;
  }
  // The conversion to nlohmann JSON may fail; when it succeeds, dumping and reparsing must give an
  // equal value. The ordered conversion below is run only to check that it does not crash.
  if (Expected<nlohmann::json> j = to_json(*v)) {
    Expected<std::string> out = dump(*j);
    check(out.has_value());
    Expected<nlohmann::json> back = parse_json(*out);
    check(back.has_value() && *back == *j);
  }
  (void)to_ordered_json(*v);
  round_trip<Settings>(*v, [](const Settings& a, const Settings& b) { return a == b; });
  // Mixed defines no ==, so two records count as equal when they encode to equal values.
  round_trip<Mixed>(*v, [](const Mixed& a, const Mixed& b) { return encode(a) == encode(b); });
#if QV_FUZZ_MOJANG
  round_trip<qv::mojang::VersionMeta>(*v, [](const auto& a, const auto& b) { return a == b; });
  round_trip<qv::mojang::AssetIndex>(*v, [](const auto& a, const auto& b) { return a == b; });
  round_trip<qv::mojang::VersionManifest>(*v, [](const auto& a, const auto& b) { return a == b; });
#endif
  return 0;
}
