// The failure of a strict JSON read: what went wrong and where in the document.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "util/expected.hpp"

namespace qv::json {

struct Error {
  // Where the fault is: member names joined by ".", array positions as "[3]"; empty at the top.
  std::string path;
  // What is wrong, e.g. "expected unsigned 32-bit integer".
  std::string what;
  // The text stands on its own and is reported without the path (untagged variants).
  bool unlocated = false;

  // "ramMb: expected unsigned 32-bit integer", or only `what` when there is no path to name.
  std::string message() const {
    if (unlocated || path.empty()) return what;
    return path + ": " + what;
  }

  // Put a member name or an array position in front of the path (called on the way out of a nested read).
  Error& at_key(std::string_view key) {
    if (path.empty())
      path.assign(key);
    else if (path.front() == '[')
      path.insert(0, key);
    else
      path.insert(0, std::string(key) + ".");
    return *this;
  }
  Error& at_index(std::size_t index) {
    std::string seg = "[" + std::to_string(index) + "]";
    if (!path.empty() && path.front() != '[') seg += ".";
    path.insert(0, seg);
    return *this;
  }

  bool operator==(const Error&) const = default;
};

template <class T>
using Expected = qv::expected<T, Error>;
using Status = qv::expected<void, Error>;

inline qv::unexpected<Error> fail(std::string what) { return qv::unexpected(Error{{}, std::move(what)}); }
inline qv::unexpected<Error> fail_at(std::string_view key, std::string what) {
  return qv::unexpected(Error{std::string(key), std::move(what)});
}

}  // namespace qv::json
