#include "util/json/value.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace qv::json {

const Value* Value::find(std::string_view key) const noexcept {
  for (std::size_t i = 0; i < keys_.size(); ++i)
    if (keys_[i] == key) return &items_[i];
  return nullptr;
}

void Value::check_repeated_keys() {
  const std::size_t n = keys_.size();
  if (n < 2) return;
  std::size_t first = n;  // the smallest index whose key occurred before it
  if (n <= 16) {
    for (std::size_t j = 1; j < n && first == n; ++j)
      for (std::size_t i = 0; i < j; ++i)
        if (keys_[i] == keys_[j]) {
          first = j;
          break;
        }
  } else {
    std::vector<std::pair<std::string_view, std::size_t>> sorted;
    sorted.reserve(n);
    for (std::size_t i = 0; i < n; ++i) sorted.emplace_back(keys_[i], i);
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t k = 1; k < n; ++k)
      if (sorted[k].first == sorted[k - 1].first) first = std::min(first, sorted[k].second);
  }
  if (first < n) {
    dup_here_ = true;
    dup_at_ = static_cast<std::uint32_t>(first);
  }
}

namespace {

struct BeyondRange {
  std::size_t ordinal;  // among all the numbers of the text, in order
  bool negative;
  bool integer_literal;
};

// Whether the token is a number by JSON's grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool json_number(std::string_view t) {
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t from = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    return i > from;
  };
  if (i < t.size() && t[i] == '-') ++i;
  if (i < t.size() && t[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < t.size() && t[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == t.size();
}

// The text with each number beyond the range of a double replaced by "0", and those numbers' places.
// Strings are skipped; a token that is not a JSON number is left for the parser to refuse.
std::string stand_in_beyond_range(std::string_view text, std::vector<BeyondRange>& out) {
  std::string copy;
  std::size_t copied = 0, ordinal = 0, i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
      ++i;
      continue;
    }
    if (c != '-' && (c < '0' || c > '9')) {
      ++i;
      continue;
    }
    const std::size_t from = i;
    while (i < text.size() && (text[i] == '-' || text[i] == '+' || text[i] == '.' || text[i] == 'e' || text[i] == 'E' ||
                               (text[i] >= '0' && text[i] <= '9')))
      ++i;
    const std::string token(text.substr(from, i - from));
    if (!json_number(token)) continue;
    if (!std::isfinite(std::strtod(token.c_str(), nullptr))) {
      copy.append(text.substr(copied, from - copied));
      copy += '0';
      copied = i;
      out.push_back({ordinal, token.front() == '-', token.find_first_of(".eE") == std::string::npos});
    }
    ++ordinal;
  }
  if (out.empty()) return {};
  copy.append(text.substr(copied));
  return copy;
}

}  // namespace

// SAX handler that builds the tree. Containers being built wait on a stack of their own, so nesting
// costs no recursion here.
class Builder {
 public:
  using json = nlohmann::json;

  bool null() { return put(Value{}); }
  bool boolean(bool b) {
    Value v;
    v.type_ = Value::Type::boolean;
    v.n_.b = b;
    return put(std::move(v));
  }
  bool number_integer(json::number_integer_t i) {
    if (beyond_range_next()) return put_beyond_range();
    Value v;
    v.type_ = Value::Type::integer;
    v.n_.i = i;
    return put(std::move(v));
  }
  bool number_unsigned(json::number_unsigned_t u) {
    if (beyond_range_next()) return put_beyond_range();
    Value v;
    v.type_ = Value::Type::unsigned_integer;
    v.n_.u = u;
    return put(std::move(v));
  }
  bool number_float(json::number_float_t d, const json::string_t& literal) {
    if (beyond_range_next()) return put_beyond_range();
    if (!std::isfinite(d)) return stop("number out of range: " + literal);
    Value v;
    v.type_ = Value::Type::floating;
    v.n_.d = d;
    // nlohmann hands an integer literal that does not fit 64 bits over as a float
    v.big_ = literal.find_first_of(".eE") == std::string::npos;
    return put(std::move(v));
  }
  bool string(json::string_t& s) {
    Value v;
    v.type_ = Value::Type::string;
    v.text_ = std::move(s);
    return put(std::move(v));
  }
  bool binary(json::binary_t&) { return stop("binary value"); }
  bool start_object(std::size_t) { return open(Value::Type::object); }
  bool key(json::string_t& k) {
    stack_.back().keys_.push_back(std::move(k));
    return true;
  }
  bool end_object() {
    Value v = std::move(stack_.back());
    stack_.pop_back();
    v.check_repeated_keys();
    return put(fitted(std::move(v)));
  }
  bool start_array(std::size_t) { return open(Value::Type::array); }
  bool end_array() {
    Value v = std::move(stack_.back());
    stack_.pop_back();
    return put(fitted(std::move(v)));
  }
  bool parse_error(std::size_t, const std::string&, const json::exception& ex) {
    std::string text = ex.what();
    // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." -> drop the bracketed id
    if (!text.empty() && text.front() == '[') {
      auto close = text.find("] ");
      if (close != std::string::npos) text.erase(0, close + 2);
    }
    // "...; last read: '<bytes>'" quotes the document, which may hold a secret: the position and the kind
    // of fault stay, the bytes go (with whatever follows them, as the quote has no safe end).
    if (auto quoted = text.find("; last read: "); quoted != std::string::npos) text.erase(quoted);
    return stop(std::move(text));
  }

  std::optional<Error> error;
  Value root;
  // Numbers beyond the range of a double, by their place among the text's numbers (stood in for by "0").
  std::vector<BeyondRange> beyond_range;

 private:
  // Counts one more number; true when it is the next one beyond range.
  bool beyond_range_next() {
    const std::size_t at = numbers_++;
    return next_beyond_ < beyond_range.size() && beyond_range[next_beyond_].ordinal == at;
  }
  bool put_beyond_range() {
    const BeyondRange& b = beyond_range[next_beyond_++];
    Value v;
    v.type_ = Value::Type::floating;
    v.n_.d = b.negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    v.big_ = b.integer_literal;
    return put(std::move(v));
  }

  bool open(Value::Type type) {
    if (stack_.size() >= kMaxDepth) return stop("nesting deeper than " + std::to_string(kMaxDepth) + " levels");
    Value v;
    v.type_ = type;
    stack_.push_back(std::move(v));
    return true;
  }
  // A finished container inside another gives back the room its vectors grew beyond their members (up to
  // as much again), which would otherwise stay held by the tree; the outermost one is left as it is, as a
  // copy of it would only raise the peak.
  Value fitted(Value v) {
    if (!stack_.empty()) {
      v.items_.shrink_to_fit();
      v.keys_.shrink_to_fit();
    }
    return v;
  }
  bool put(Value v) {
    if (stack_.empty()) {
      root = std::move(v);
      return true;
    }
    Value& parent = stack_.back();
    if (v.dup_here_ || v.dup_inside_) parent.dup_inside_ = true;
    parent.items_.push_back(std::move(v));
    return true;
  }
  bool stop(std::string what) {
    if (!error) error = Error{{}, std::move(what)};
    return false;
  }

  std::vector<Value> stack_;
  std::size_t numbers_ = 0;
  std::size_t next_beyond_ = 0;
};

Expected<Value> parse(std::string_view text) { return parse(text, Numbers::strict); }

Expected<Value> parse(std::string_view text, Numbers numbers) {
  // nlohmann skips a leading byte-order mark; JSON text does not allow one.
  if (text.starts_with("\xEF\xBB\xBF")) return fail("byte-order mark before the JSON value");
  // nlohmann takes a NUL byte for the end of the input; JSON text never holds a raw one.
  if (text.find('\0') != std::string_view::npos) return fail("NUL byte in the JSON text");
  Builder b;
  std::string stood_in;
  if (numbers == Numbers::beyond_range_inf) {
    stood_in = stand_in_beyond_range(text, b.beyond_range);
    if (!b.beyond_range.empty()) text = stood_in;
  }
  const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &b, nlohmann::json::input_format_t::json,
                                            /*strict=*/true, /*ignore_comments=*/false);
  if (!ok || b.error) return qv::unexpected(b.error.value_or(Error{{}, "invalid JSON"}));
  return std::move(b.root);
}

Error repeated_key_error(const Value& v) {
  if (v.repeats_key()) {
    Error e{std::string(v.repeated_key()), "key occurs twice"};
    return e;
  }
  const auto items = v.items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!items[i].has_repeated_key_anywhere()) continue;
    Error e = repeated_key_error(items[i]);
    if (v.is_object())
      e.at_key(v.keys()[i]);
    else
      e.at_index(i);
    return e;
  }
  return Error{{}, "key occurs twice"};
}

namespace {

template <class J>
J convert(const Value& v) {
  switch (v.type()) {
    case Value::Type::null:
      return J(nullptr);
    case Value::Type::boolean:
      return J(v.as_bool());
    case Value::Type::integer:
      return J(*v.as_integer<std::int64_t>());
    case Value::Type::unsigned_integer:
      return J(*v.as_integer<std::uint64_t>());
    case Value::Type::floating:
      return J(v.as_double());
    case Value::Type::string:
      return J(v.as_string());
    case Value::Type::array: {
      J out = J::array();
      auto& arr = out.template get_ref<typename J::array_t&>();
      arr.reserve(v.size());
      for (const Value& item : v.items()) arr.push_back(convert<J>(item));
      return out;
    }
    case Value::Type::object: {
      J out = J::object();
      auto& obj = out.template get_ref<typename J::object_t&>();
      const auto keys = v.keys();
      const auto items = v.items();
      for (std::size_t i = 0; i < items.size(); ++i) {
        if constexpr (std::is_same_v<J, nlohmann::ordered_json>)
          // keys are known to be distinct: append without ordered_map's linear look-up
          static_cast<typename J::object_t::Container&>(obj).emplace_back(keys[i], convert<J>(items[i]));
        else
          obj.emplace(keys[i], convert<J>(items[i]));
      }
      return out;
    }
  }
  return J(nullptr);
}

}  // namespace

Expected<nlohmann::json> to_json(const Value& v) {
  if (v.has_repeated_key_anywhere()) return qv::unexpected(repeated_key_error(v));
  return convert<nlohmann::json>(v);
}

Expected<nlohmann::ordered_json> to_ordered_json(const Value& v) {
  if (v.has_repeated_key_anywhere()) return qv::unexpected(repeated_key_error(v));
  return convert<nlohmann::ordered_json>(v);
}

}  // namespace qv::json
