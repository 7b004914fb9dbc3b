// Typed records read from and written to JSON by a small declarative description.
//
// A record is a default-constructible struct with a static json_record() that lists its fields in order:
//
//   struct Settings {
//     std::uint32_t ram_mb = 4096;               // member initialisers are the defaults
//     std::optional<std::string> java_path;      // std::optional: missing or null reads as absent
//     bool auto_join = true;
//     static auto json_record() {
//       using qv::json::field;
//       return qv::json::record(field("ramMb", &Settings::ram_mb),                 // required
//                               field("javaPath", &Settings::java_path),           // optional, written as null
//                               field("autoJoinServer", &Settings::auto_join).defaulted())
//           .with_array_form();
//     }
//   };
//
// The kind of a field follows from its member type: std::string (text), bool, the integer types
// (u8 … u64, i8 … i64; range-checked, integer literals only), double, an enum with json_enum_texts(),
// a nested record, std::vector<X> (array), std::map<std::string, X> (object read as a map: a repeated key
// keeps the later value), std::optional<X>, nlohmann::json / ordered_json / JsonObject (free values),
// std::monostate (null) and std::variant<...> (untagged: alternatives tried in order). A type of one's own
// is added by specialising qv::json::Codec<T>.
//
// Presence: a field is required unless its member is a std::optional (missing or null: absent) or it is
// .defaulted() (missing: the member's initial value; null only where the kind accepts null). An absent
// optional is written as null, or left out with .omit_when_absent().
//
// Reading (object form): unknown keys are ignored, a key that occurs twice fails (also inside ignored
// members and free values; only map-typed objects keep the later value), a missing required field or a
// wrong type fails. With .with_array_form() a JSON array of the values in field order is accepted too:
// trailing defaulted fields may be left off, every other field must be there, extra values fail.
// Writing: fields in declared order; compact or two-space pretty text.
#pragma once

#include <array>
#include <cassert>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "util/json/error.hpp"
#include "util/json/value.hpp"

namespace qv::json {

// How a value of type T is read from the tree and written as JSON. Specialise for types of your own:
//   static Status read(const Value& v, T& out);   // out starts default-constructed
//   static nlohmann::ordered_json write(const T& v);
template <class T>
struct Codec;

// ---------------------------------------------------------------------------------------------
// Record descriptions

template <class T, class M>
struct Field {
  using record_type = T;
  using member_type = M;

  std::string_view key;
  M T::*member;
  bool has_default = false;
  bool omit_absent = false;

  // Missing reads as the member's initial value; in the array form the value may be left off the end.
  constexpr Field defaulted() const {
    Field f = *this;
    f.has_default = true;
    return f;
  }
  // An absent optional is left out when writing instead of being written as null.
  constexpr Field omit_when_absent() const {
    Field f = *this;
    f.omit_absent = true;
    return f;
  }
};

template <class T, class M>
constexpr Field<T, M> field(std::string_view key, M T::*member) {
  return Field<T, M>{key, member};
}

template <class T, class... Fs>
struct Record {
  std::tuple<Fs...> fields;
  bool array_form = false;

  // Accept the record also as a JSON array of its values in field order.
  constexpr Record with_array_form() const {
    Record r = *this;
    r.array_form = true;
    return r;
  }
};

template <class T, class... Ms>
constexpr Record<T, Field<T, Ms>...> record(Field<T, Ms>... fields) {
  return Record<T, Field<T, Ms>...>{std::tuple<Field<T, Ms>...>{fields...}};
}

template <class T>
concept Described = requires {
  T::json_record();
};

// The description of T, built once.
template <Described T>
const auto& description() {
  static const auto d = [] {
    auto r = T::json_record();
    std::apply(
        [](const auto&... f) {
          const std::string_view keys[] = {f.key...};
          for (std::size_t i = 0; i < std::size(keys); ++i)
            for (std::size_t j = 0; j < i; ++j) assert(keys[i] != keys[j] && "a record names a key twice");
        },
        r.fields);
    return r;
  }();
  return d;
}

// ---------------------------------------------------------------------------------------------
// Entry points

enum class Style {
  compact,  // no white space
  pretty,   // two-space indentation, one member per line, ": " after keys, no final line break (dump(2))
};

template <class T>
Expected<T> decode(const Value& v) {
  T out{};
  if (Status s = Codec<T>::read(v, out); !s) return qv::unexpected(std::move(s).error());
  return out;
}

// Strict parse of one JSON text, then read as T.
template <class T>
Expected<T> read(std::string_view text, Numbers numbers = Numbers::strict) {
  Expected<Value> v = parse(text, numbers);
  if (!v) return qv::unexpected(std::move(v).error());
  return decode<T>(*v);
}

template <class T>
nlohmann::ordered_json encode(const T& v) {
  return Codec<T>::write(v);
}

// JSON text of a free value; fails only on text that is not valid UTF-8.
Expected<std::string> dump(const nlohmann::ordered_json& j, Style style = Style::compact);
Expected<std::string> dump(const nlohmann::json& j, Style style = Style::compact);

template <class T>
Expected<std::string> write(const T& v, Style style = Style::compact) {
  return dump(encode(v), style);
}

// Strict parse of a free value: a repeated key anywhere fails. json keeps keys in byte order (what the
// backend's own free-form objects want), ordered_json keeps them as sent.
Expected<nlohmann::json> parse_json(std::string_view text);
Expected<nlohmann::ordered_json> parse_ordered_json(std::string_view text);

// ---------------------------------------------------------------------------------------------
// Codecs of the basic kinds

namespace detail {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class I>
constexpr const char* integer_kind() {
  constexpr bool s = std::is_signed_v<I>;
  switch (sizeof(I)) {
    case 1:
      return s ? "expected signed 8-bit integer" : "expected unsigned 8-bit integer";
    case 2:
      return s ? "expected signed 16-bit integer" : "expected unsigned 16-bit integer";
    case 4:
      return s ? "expected signed 32-bit integer" : "expected unsigned 32-bit integer";
    default:
      return s ? "expected signed 64-bit integer" : "expected unsigned 64-bit integer";
  }
}

// Declared only: finds the std::variant a type is (or derives from).
template <class... Ts>
std::variant<Ts...> variant_base(const std::variant<Ts...>*);

template <class T>
using variant_base_t = decltype(variant_base(static_cast<const T*>(nullptr)));

}  // namespace detail

template <class T>
concept Integer = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, wchar_t> &&
                  !std::same_as<T, char8_t> && !std::same_as<T, char16_t> && !std::same_as<T, char32_t>;

template <>
struct Codec<std::string> {
  static Status read(const Value& v, std::string& out) {
    if (!v.is_string()) return fail("expected text");
    out = v.as_string();
    return {};
  }
  static nlohmann::ordered_json write(const std::string& v) { return v; }
};

template <>
struct Codec<bool> {
  static Status read(const Value& v, bool& out) {
    if (!v.is_bool()) return fail("expected boolean");
    out = v.as_bool();
    return {};
  }
  static nlohmann::ordered_json write(bool v) { return v; }
};

template <Integer I>
struct Codec<I> {
  static Status read(const Value& v, I& out) {
    std::optional<I> n = v.as_integer<I>();
    if (!n) return fail(detail::integer_kind<I>());
    out = *n;
    return {};
  }
  static nlohmann::ordered_json write(I v) {
    if constexpr (std::is_signed_v<I>)
      return static_cast<std::int64_t>(v);
    else
      return static_cast<std::uint64_t>(v);
  }
};

// Any JSON number; a non-finite double is written as null.
template <>
struct Codec<double> {
  static Status read(const Value& v, double& out) {
    if (!v.is_number()) return fail("expected number");
    out = v.as_double();
    return {};
  }
  static nlohmann::ordered_json write(double v) { return v; }
};

template <>
struct Codec<std::monostate> {
  static Status read(const Value& v, std::monostate&) {
    if (!v.is_null()) return fail("expected null");
    return {};
  }
  static nlohmann::ordered_json write(std::monostate) { return nullptr; }
};

// Free values, kept whole. A repeated key anywhere inside fails.
template <>
struct Codec<nlohmann::json> {
  static Status read(const Value& v, nlohmann::json& out) {
    Expected<nlohmann::json> j = to_json(v);
    if (!j) return qv::unexpected(std::move(j).error());
    out = std::move(*j);
    return {};
  }
  static nlohmann::ordered_json write(const nlohmann::json& v) { return nlohmann::ordered_json(v); }
};

template <>
struct Codec<nlohmann::ordered_json> {
  static Status read(const Value& v, nlohmann::ordered_json& out) {
    Expected<nlohmann::ordered_json> j = to_ordered_json(v);
    if (!j) return qv::unexpected(std::move(j).error());
    out = std::move(*j);
    return {};
  }
  static nlohmann::ordered_json write(const nlohmann::ordered_json& v) { return v; }
};

// A JSON object of free values (keys in byte order); anything but an object is a wrong type.
struct JsonObject {
  nlohmann::json value = nlohmann::json::object();
  bool operator==(const JsonObject&) const = default;
};

template <>
struct Codec<JsonObject> {
  static Status read(const Value& v, JsonObject& out) {
    if (!v.is_object()) return fail("expected object");
    return Codec<nlohmann::json>::read(v, out.value);
  }
  static nlohmann::ordered_json write(const JsonObject& v) { return nlohmann::ordered_json(v.value); }
};

// Enums of texts: declare, in the enum's namespace,
//   constexpr auto json_enum_texts(Colour) { return std::array{std::pair{Colour::red, "red"}, ...}; }
// Read from "red" or {"red": null}; written as "red".
template <class E>
concept TextEnum = std::is_enum_v<E> && requires {
  json_enum_texts(E{});
};

template <TextEnum E>
struct Codec<E> {
  static Status read(const Value& v, E& out) {
    std::string_view name;
    if (v.is_string())
      name = v.as_string();
    else if (v.is_object() && v.size() == 1 && v.items()[0].is_null())
      name = v.keys()[0];
    else
      return fail(expected_text());
    for (const auto& [value, text] : json_enum_texts(E{}))
      if (name == std::string_view(text)) {
        out = value;
        return {};
      }
    return fail(expected_text());
  }
  static nlohmann::ordered_json write(E v) {
    for (const auto& [value, text] : json_enum_texts(E{}))
      if (value == v) return std::string(text);
    return nullptr;
  }

 private:
  static std::string expected_text() {
    std::string s = "expected one of";
    bool first = true;
    for (const auto& entry : json_enum_texts(E{})) {
      s += first ? " \"" : ", \"";
      s += entry.second;
      s += '"';
      first = false;
    }
    return s;
  }
};

template <class X>
struct Codec<std::optional<X>> {
  static Status read(const Value& v, std::optional<X>& out) {
    if (v.is_null()) {
      out.reset();
      return {};
    }
    out.emplace();
    return Codec<X>::read(v, *out);
  }
  static nlohmann::ordered_json write(const std::optional<X>& v) {
    if (!v) return nullptr;
    return Codec<X>::write(*v);
  }
};

template <class X>
struct Codec<std::vector<X>> {
  static Status read(const Value& v, std::vector<X>& out) {
    if (!v.is_array()) return fail("expected array");
    out.clear();
    out.reserve(v.size());
    const auto items = v.items();
    for (std::size_t i = 0; i < items.size(); ++i) {
      X x{};
      if (Status s = Codec<X>::read(items[i], x); !s) {
        s.error().at_index(i);
        return s;
      }
      out.push_back(std::move(x));
    }
    return {};
  }
  static nlohmann::ordered_json write(const std::vector<X>& v) {
    nlohmann::ordered_json j = nlohmann::ordered_json::array();
    for (const auto& x : v) j.push_back(Codec<X>::write(x));
    return j;
  }
};

// A JSON object read as a map: every entry is read, a repeated key keeps the later value; written with
// keys in byte order.
template <class X>
struct Codec<std::map<std::string, X>> {
  static Status read(const Value& v, std::map<std::string, X>& out) {
    if (!v.is_object()) return fail("expected object");
    out.clear();
    const auto keys = v.keys();
    const auto items = v.items();
    for (std::size_t i = 0; i < items.size(); ++i) {
      X x{};
      if (Status s = Codec<X>::read(items[i], x); !s) {
        s.error().at_key(keys[i]);
        return s;
      }
      out.insert_or_assign(keys[i], std::move(x));
    }
    return {};
  }
  static nlohmann::ordered_json write(const std::map<std::string, X>& v) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const auto& [k, x] : v) j[k] = Codec<X>::write(x);
    return j;
  }
};

// Untagged variants: the alternatives are tried in order and the first that reads wins; when none does,
// "data did not match any variant of untagged enum NAME" without the inner reasons. A named variant is a
// struct deriving from std::variant with `static constexpr std::string_view json_name = "NAME";`.
namespace detail {

template <class V>
std::string_view variant_name() {
  if constexpr (requires { V::json_name; })
    return V::json_name;
  else
    return {};
}

template <class V>
struct VariantCodec {
  using Base = variant_base_t<V>;
  static constexpr std::size_t N = std::variant_size_v<Base>;

  static Status read(const Value& v, V& out) {
    if (try_from(v, out, std::make_index_sequence<N>{})) return {};
    std::string what = "data did not match any variant of untagged enum";
    if (std::string_view name = variant_name<V>(); !name.empty()) {
      what += ' ';
      what += name;
    }
    return qv::unexpected(Error{{}, std::move(what), /*unlocated=*/true});
  }
  static nlohmann::ordered_json write(const V& v) {
    return write_at(static_cast<const Base&>(v), std::make_index_sequence<N>{});
  }

 private:
  template <std::size_t... I>
  static bool try_from(const Value& v, V& out, std::index_sequence<I...>) {
    return (try_one<I>(v, out) || ...);
  }
  template <std::size_t I>
  static bool try_one(const Value& v, V& out) {
    using A = std::variant_alternative_t<I, Base>;
    A a{};
    if (!Codec<A>::read(v, a)) return false;
    out = V(std::in_place_index<I>, std::move(a));
    return true;
  }
  template <std::size_t... I>
  static nlohmann::ordered_json write_at(const Base& b, std::index_sequence<I...>) {
    nlohmann::ordered_json j;
    (void)((b.index() == I ? (j = Codec<std::variant_alternative_t<I, Base>>::write(std::get<I>(b)), true) : false) ||
           ...);
    return j;
  }
};

}  // namespace detail

template <class... Ts>
struct Codec<std::variant<Ts...>> : detail::VariantCodec<std::variant<Ts...>> {};

template <class V>
concept NamedVariant = requires {
  V::json_name;
  typename detail::variant_base_t<V>;
}
&&!std::same_as<V, detail::variant_base_t<V>>;

template <NamedVariant V>
struct Codec<V> : detail::VariantCodec<V> {};

// ---------------------------------------------------------------------------------------------
// Records

namespace detail {

template <class T, class M>
Status read_field(const Field<T, M>& f, const Value* v, T& out) {
  M& dst = out.*(f.member);
  if (v == nullptr) {
    if (f.has_default) return {};
    if constexpr (is_optional<M>::value) {
      dst.reset();
      return {};
    } else {
      return fail_at(f.key, "required field missing");
    }
  }
  Status s = Codec<M>::read(*v, dst);
  if (!s) s.error().at_key(f.key);
  return s;
}

template <class T, class... Fs>
bool is_field_key(const Record<T, Fs...>& r, std::string_view key) {
  return std::apply([&](const auto&... f) { return ((f.key == key) || ...); }, r.fields);
}

template <class T, class... Fs>
Status read_object(const Record<T, Fs...>& r, const Value& v, T& out) {
  if (v.repeats_key()) return fail_at(v.repeated_key(), "key occurs twice");
  if (v.has_repeated_key_anywhere()) {
    // a repeated key inside a member that no field reads (the fields' own kinds judge theirs)
    const auto keys = v.keys();
    const auto items = v.items();
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i].has_repeated_key_anywhere() && !is_field_key(r, keys[i]))
        return qv::unexpected(repeated_key_error(items[i]).at_key(keys[i]));
  }
  Status st;
  std::apply([&](const auto&... f) { (void)(static_cast<bool>(st = read_field(f, v.find(f.key), out)) && ...); },
             r.fields);
  return st;
}

template <class T, class... Fs>
Status read_array(const Record<T, Fs...>& r, const Value& v, T& out) {
  constexpr std::size_t n_fields = sizeof...(Fs);
  const std::size_t n = v.size();
  if (n > n_fields) return fail("expected at most " + std::to_string(n_fields) + " values, found " + std::to_string(n));
  // every field after the last one without a default may be left off
  std::size_t least = 0;
  std::size_t index = 0;
  std::apply([&](const auto&... f) { ((++index, least = f.has_default ? least : index), ...); }, r.fields);
  if (n < least) return fail("expected at least " + std::to_string(least) + " values, found " + std::to_string(n));
  Status st;
  index = 0;
  const auto items = v.items();
  auto one = [&](const auto& f) {
    const Value* item = index < n ? &items[index] : nullptr;
    ++index;
    st = read_field(f, item, out);
    return st.has_value();
  };
  std::apply([&](const auto&... f) { (void)(one(f) && ...); }, r.fields);
  return st;
}

}  // namespace detail

template <Described T>
struct Codec<T> {
  static Status read(const Value& v, T& out) {
    const auto& r = description<T>();
    if (v.is_object()) return detail::read_object(r, v, out);
    if (r.array_form && v.is_array()) return detail::read_array(r, v, out);
    return fail(r.array_form ? "expected object or array" : "expected object");
  }
  static nlohmann::ordered_json write(const T& v) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    std::apply([&](const auto&... f) { (write_field(j, f, v), ...); }, description<T>().fields);
    return j;
  }

 private:
  template <class M>
  static void write_field(nlohmann::ordered_json& j, const Field<T, M>& f, const T& v) {
    const M& m = v.*(f.member);
    if constexpr (detail::is_optional<M>::value)
      if (!m && f.omit_absent) return;
    j[std::string(f.key)] = Codec<M>::write(m);
  }
};

}  // namespace qv::json
