// The strict JSON parse: one JSON value, nothing but JSON white space around it, and a tree that keeps
// what the typed reader must see (integer vs float literals, every member of an object in source order,
// repeated keys, and where they are).
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/json/error.hpp"

namespace qv::json {

// Containers nested deeper than this are refused ("nesting deeper than 128 levels").
inline constexpr std::size_t kMaxDepth = 128;

class Value {
 public:
  enum class Type : std::uint8_t {
    null,
    boolean,
    integer,           // an integer literal with a minus sign ("-1", also "-0")
    unsigned_integer,  // a non-negative integer literal that fits 64 bits
    floating,          // a literal with fraction or exponent, or an integer literal beyond 64 bits
    string,
    array,
    object,
  };

  Value() = default;

  Type type() const noexcept { return type_; }
  bool is_null() const noexcept { return type_ == Type::null; }
  bool is_bool() const noexcept { return type_ == Type::boolean; }
  bool is_number() const noexcept {
    return type_ == Type::integer || type_ == Type::unsigned_integer || type_ == Type::floating;
  }
  bool is_string() const noexcept { return type_ == Type::string; }
  bool is_array() const noexcept { return type_ == Type::array; }
  bool is_object() const noexcept { return type_ == Type::object; }

  bool as_bool() const noexcept { return n_.b; }
  const std::string& as_string() const noexcept { return text_; }

  // The literal was written without fraction and exponent (of any size).
  bool is_integer_literal() const noexcept {
    return type_ == Type::integer || type_ == Type::unsigned_integer || (type_ == Type::floating && big_);
  }
  // The number as integer type I, when it is an integer literal in I's range.
  template <class I>
  std::optional<I> as_integer() const noexcept {
    if (type_ == Type::unsigned_integer && std::in_range<I>(n_.u)) return static_cast<I>(n_.u);
    if (type_ == Type::integer && std::in_range<I>(n_.i)) return static_cast<I>(n_.i);
    return std::nullopt;
  }
  // Any number as a double (integer literals beyond 64 bits are rounded, as nlohmann does).
  double as_double() const noexcept {
    switch (type_) {
      case Type::integer:
        return static_cast<double>(n_.i);
      case Type::unsigned_integer:
        return static_cast<double>(n_.u);
      default:
        return n_.d;
    }
  }

  // Array elements, or object member values (in source order, repeated keys included).
  std::span<const Value> items() const noexcept { return items_; }
  // Object member keys, parallel to items().
  std::span<const std::string> keys() const noexcept { return keys_; }
  std::size_t size() const noexcept { return items_.size(); }
  // The first member with this key, or null.
  const Value* find(std::string_view key) const noexcept;

  // This object names one key more than once; repeated_key() is the first key seen a second time.
  bool repeats_key() const noexcept { return dup_here_; }
  std::string_view repeated_key() const noexcept { return dup_here_ ? std::string_view(keys_[dup_at_]) : ""; }
  // This value, or a value anywhere inside it, is an object that repeats a key.
  bool has_repeated_key_anywhere() const noexcept { return dup_here_ || dup_inside_; }

 private:
  friend class Builder;
  void check_repeated_keys();

  Type type_ = Type::null;
  bool big_ = false;
  bool dup_here_ = false;
  bool dup_inside_ = false;
  std::uint32_t dup_at_ = 0;
  union {
    bool b;
    std::int64_t i;
    std::uint64_t u;
    double d;
  } n_{};
  std::string text_;
  std::vector<Value> items_;
  std::vector<std::string> keys_;
};

// Parse exactly one JSON value. Refused: anything but JSON white space (space, tab, line feed, carriage
// return) before or after it (a UTF-8 byte-order mark included), a NUL byte, invalid UTF-8, numbers beyond the range of
// a double, nesting deeper than kMaxDepth. Repeated keys are kept and marked; the reader decides.
Expected<Value> parse(std::string_view text);

// How numbers beyond the range of a double are read.
enum class Numbers {
  strict,            // refused, as parse(text) does
  beyond_range_inf,  // read as a floating value of the number's sign and infinite size
};
Expected<Value> parse(std::string_view text, Numbers numbers);

// The error naming the first repeated key inside v (path to it included); v must have one.
Error repeated_key_error(const Value& v);

// A free JSON value from the tree; a repeated key anywhere inside is refused.
Expected<nlohmann::json> to_json(const Value& v);                  // object keys in byte order
Expected<nlohmann::ordered_json> to_ordered_json(const Value& v);  // object keys in source order

}  // namespace qv::json
