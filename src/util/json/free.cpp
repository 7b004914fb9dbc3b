#include "util/json/record.hpp"

namespace qv::json {

namespace {

template <class J>
Expected<std::string> dump_text(const J& j, Style style) {
  try {
    return style == Style::pretty ? j.dump(2) : j.dump();
  } catch (const nlohmann::json::exception&) {  // type_error 316: a text that is not valid UTF-8
    return fail("text is not valid UTF-8");
  }
}

}  // namespace

Expected<std::string> dump(const nlohmann::ordered_json& j, Style style) { return dump_text(j, style); }
Expected<std::string> dump(const nlohmann::json& j, Style style) { return dump_text(j, style); }

Expected<nlohmann::json> parse_json(std::string_view text) {
  Expected<Value> v = parse(text);
  if (!v) return qv::unexpected(std::move(v).error());
  return to_json(*v);
}

Expected<nlohmann::ordered_json> parse_ordered_json(std::string_view text) {
  Expected<Value> v = parse(text);
  if (!v) return qv::unexpected(std::move(v).error());
  return to_ordered_json(*v);
}

}  // namespace qv::json
