/*
 * Turns community answers into JSON text. One writer emits compact text from nlohmann trees, in
 * whatever key order the tree iterates. A second writer goes straight from a parsed json::Value to
 * canonical text, with keys sorted by bytes and the last of a repeated key kept. Both writers use
 * double_text for floats, so numbers look the same either way. pass_through_text parses a body and
 * writes it canonically, and canonical builds the matching nlohmann tree for AnyJson fields. The
 * QuestActive codec reads one object: its "completed" key is taken out, and the whole object is
 * read again as the quest.
 */
#include "core/community/records.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace qv::community {
namespace {

void append_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

template <class J>
void append(std::string& out, const J& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::null:
    // Discarded and binary values have no JSON text, so they are written as null like a real null.
    case nlohmann::json::value_t::discarded:
    case nlohmann::json::value_t::binary:
      out += "null";
      return;
    case nlohmann::json::value_t::boolean:
      out += j.template get<bool>() ? "true" : "false";
      return;
    case nlohmann::json::value_t::number_integer:
      out += std::to_string(j.template get<std::int64_t>());
      return;
    case nlohmann::json::value_t::number_unsigned:
      out += std::to_string(j.template get<std::uint64_t>());
      return;
    case nlohmann::json::value_t::number_float:
      // Floats go through double_text, so 3.0 is written "3.0" and NaN is written null.
      out += double_text(j.template get<double>());
      return;
    case nlohmann::json::value_t::string:
      append_string(out, j.template get_ref<const std::string&>());
      return;
    case nlohmann::json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& e : j) {
        if (!first) out += ',';
        first = false;
        append(out, e);
      }
      out += ']';
      return;
    }
    case nlohmann::json::value_t::object: {
      out += '{';
      bool first = true;
      // Keys come in the container's own order: sorted for nlohmann::json, insertion order for
      // ordered_json. This is how typed answers keep declared field order.
      for (auto it = j.begin(); it != j.end(); ++it) {
        if (!first) out += ',';
        first = false;
        append_string(out, it.key());
        out += ':';
        append(out, it.value());
      }
      out += '}';
      return;
    }
  }
}

// The canonical text of a parsed value written straight from the tree, as compact_text(canonical(v))
// writes it: keys in byte order, a repeated key with its last value. No free value is built on the way,
// so reading an answer costs the tree and the text.
void append_canonical(std::string& out, const json::Value& v) {
  using Type = json::Value::Type;
  switch (v.type()) {
    case Type::null:
      out += "null";
      return;
    case Type::boolean:
      out += v.as_bool() ? "true" : "false";
      return;
    case Type::integer:
      out += std::to_string(*v.as_integer<std::int64_t>());
      return;
    case Type::unsigned_integer:
      out += std::to_string(*v.as_integer<std::uint64_t>());
      return;
    case Type::floating:
      out += double_text(v.as_double());
      return;
    case Type::string:
      append_string(out, v.as_string());
      return;
    case Type::array: {
      out += '[';
      bool first = true;
      for (const auto& e : v.items()) {
        if (!first) out += ',';
        first = false;
        append_canonical(out, e);
      }
      out += ']';
      return;
    }
    case Type::object: {
      const auto keys = v.keys();
      const auto items = v.items();
      std::vector<std::uint32_t> order(items.size());
      for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
      // stable_sort keeps equal keys in body order, so the last entry of each run of one key is
      // the one that came last in the body.
      std::stable_sort(order.begin(), order.end(),
                       [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
      out += '{';
      bool first = true;
      for (std::size_t n = 0; n < order.size(); ++n) {
        const std::uint32_t i = order[n];
        // Example: keys b, a, b with values 1, 2, 3 sort to a(2), b(1), b(3). The first b is
        // skipped because the next entry has the same key, giving {"a":2,"b":3}.
        if (n + 1 < order.size() && keys[order[n + 1]] == keys[i]) continue;  // a later one of this key stays
        if (!first) out += ',';
        first = false;
        append_string(out, keys[i]);
        out += ':';
        append_canonical(out, items[i]);
      }
      out += '}';
      return;
    }
  }
}

}  // namespace

nlohmann::json canonical(const json::Value& v) {
  using Type = json::Value::Type;
  switch (v.type()) {
    case Type::null:
      return nullptr;
    case Type::boolean:
      return v.as_bool();
    case Type::integer:
      return *v.as_integer<std::int64_t>();
    case Type::unsigned_integer:
      return *v.as_integer<std::uint64_t>();
    case Type::floating:
      return v.as_double();
    case Type::string:
      return v.as_string();
    case Type::array: {
      nlohmann::json a = nlohmann::json::array();
      for (const auto& e : v.items()) a.push_back(canonical(e));
      return a;
    }
    case Type::object: {
      nlohmann::json o = nlohmann::json::object();
      const auto keys = v.keys();
      const auto items = v.items();
      // operator[] overwrites an existing key, so a later duplicate replaces an earlier one. This
      // matches the rule append_canonical follows.
      for (std::size_t i = 0; i < items.size(); ++i) o[keys[i]] = canonical(items[i]);  // the last one stays
      return o;
    }
  }
  return nullptr;
}

std::string compact_text(const nlohmann::json& j) {
  std::string out;
  append(out, j);
  return out;
}

std::string compact_text(const nlohmann::ordered_json& j) {
  std::string out;
  append(out, j);
  return out;
}

// Digits and exponent of the shortest representation, then laid out as plain decimals for exponents from
// -5 to 15 (a whole value with ".0") and in scientific form ("1e16", "1.5e-7") beyond.
std::string double_text(double d) {
  if (!std::isfinite(d)) return "null";
  char buf[64];
  // Scientific form with no precision gives the shortest digits that read back to the same double.
  // For example, 1234.5 gives "1.2345e+03".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  if (ec != std::errc()) return "null";
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  std::string out;
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const auto e_at = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_at))
    if (c != '.') digits += c;
  // The exponent counts powers of ten after the first digit, so exp + 1 is the number of digits
  // before the decimal point.
  const int exp = std::atoi(std::string(sci.substr(e_at + 1)).c_str());
  const int n = static_cast<int>(digits.size());
  const int point = exp + 1;  // digits[0 .. point) stand before the decimal point
  // 1234.5 has digits "12345" and point 4, so it is cut to "1234.5". 100.0 has digits "1" and
  // point 3, so two zeros are padded on, giving "100.0". Point 16 (exponent 15) is the largest
  // written plainly.
  if (point > 0 && point <= 16) {
    if (point >= n) {
      out += digits;
      out.append(static_cast<std::size_t>(point - n), '0');
      out += ".0";
    } else {
      out += digits.substr(0, static_cast<std::size_t>(point));
      out += '.';
      out += digits.substr(static_cast<std::size_t>(point));
    }
  } else if (point > -5 && point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    out += digits[0];
    if (n > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(point - 1);
  }
  return out;
}

json::Expected<std::string> pass_through_text(std::string_view body) {
  // Any number that comes out non-finite under this rule is later written as null by double_text.
  auto v = json::parse(body, json::Numbers::beyond_range_inf);
  if (!v) return qv::unexpected(std::move(v).error());
  std::string out;
  out.reserve(body.size());
  append_canonical(out, *v);
  return out;
}

}  // namespace qv::community

namespace qv::json {

Status Codec<community::QuestActive>::read(const Value& v, community::QuestActive& out) {
  if (!v.is_object()) return fail("expected object");
  const Value* completed = nullptr;
  const auto keys = v.keys();
  const auto items = v.items();
  // All keys are scanned first, so a second "completed" fails before any field is read.
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (keys[i] != "completed") continue;
    if (completed) return fail_at("completed", "key occurs twice");
    completed = &items[i];
  }
  if (!completed) return fail_at("completed", "required field missing");
  if (Status s = Codec<bool>::read(*completed, out.completed); !s) {
    // Adds the key to the error, so a wrong type names "completed" rather than the object.
    s.error().at_key("completed");
    return s;
  }
  // every other key belongs to the quest; those it does not list are dropped
  return Codec<community::QuestItem>::read(v, out.quest);
}

nlohmann::ordered_json Codec<community::QuestActive>::write(const community::QuestActive& v) {
  // The quest is written first and "completed" is appended last, because ordered_json keeps
  // insertion order.
  nlohmann::ordered_json j = Codec<community::QuestItem>::write(v.quest);
  j["completed"] = v.completed;
  return j;
}

}  // namespace qv::json
