// std::expected where the standard library has it; a small stand-in with the same surface otherwise
// (the clang used for the fuzz builds cannot use libstdc++'s <expected>).
#pragma once

#include <version>
#if defined(__cpp_lib_expected)
#include <expected>
namespace qv {
using std::expected;
using std::unexpected;
}  // namespace qv
#else
#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace qv {

// Carries an error value so that an expected can be built in its error state, as in return
// qv::unexpected(Error{...}).
template <class E>
class unexpected {
 public:
  explicit unexpected(E e) : e_(std::move(e)) {}
  E& error() & { return e_; }
  const E& error() const& { return e_; }
  E&& error() && { return std::move(e_); }

 private:
  E e_;
};
// Deduction guide: unexpected(e) yields an unexpected of e's type without naming it.
template <class E>
unexpected(E) -> unexpected<E>;

// Holds either a value (variant index 0) or an error (index 1); which one is fixed by the
// constructor used.
template <class T, class E>
class expected {
 public:
  using value_type = T;
  using error_type = E;
  expected() requires std::is_default_constructible_v<T> : v_(std::in_place_index<0>) {}
  // Excluding expected and unexpected<E> here keeps copies and error construction from being taken
  // as a value.
  template <class U = T>
    requires(!std::is_same_v<std::remove_cvref_t<U>, expected> &&
             !std::is_same_v<std::remove_cvref_t<U>, unexpected<E>> && std::is_constructible_v<T, U &&>)
  expected(U&& u) : v_(std::in_place_index<0>, std::forward<U>(u)) {}  // NOLINT
  // Puts the object in its error state, building E from the G that the unexpected carries.
  template <class G>
  expected(const unexpected<G>& u) : v_(std::in_place_index<1>, u.error()) {}  // NOLINT
  template <class G>
  expected(unexpected<G>&& u) : v_(std::in_place_index<1>, std::move(u).error()) {}  // NOLINT

  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  // std::get throws std::bad_variant_access when an error is held; operator* and error() on the
  // wrong side behave the same way.
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return std::get<0>(v_); }
  const T& operator*() const& { return std::get<0>(v_); }
  T&& operator*() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  E& error() & { return std::get<1>(v_); }
  const E& error() const& { return std::get<1>(v_); }
  E&& error() && { return std::get<1>(std::move(v_)); }
  template <class U>
  T value_or(U&& u) const& {
    // Returns a copy of the value, or u converted to T when an error is held.
    return has_value() ? value() : static_cast<T>(std::forward<U>(u));
  }

 private:
  std::variant<T, E> v_;
};

// With no value to store, a flag marks success, and the optional holds an error only after
// construction from an unexpected.
template <class E>
class expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;
  expected() = default;
  template <class G>
  expected(const unexpected<G>& u) : e_(u.error()), ok_(false) {}  // NOLINT
  template <class G>
  expected(unexpected<G>&& u) : e_(std::move(u).error()), ok_(false) {}  // NOLINT
  bool has_value() const { return ok_; }
  explicit operator bool() const { return ok_; }
  // Checks success only through assert, so it does nothing when NDEBUG is defined.
  void value() const { assert(ok_); }
  void operator*() const {}
  E& error() & { return *e_; }
  const E& error() const& { return *e_; }
  E&& error() && { return std::move(*e_); }

 private:
  std::optional<E> e_;
  bool ok_ = true;
};

}  // namespace qv
#endif
