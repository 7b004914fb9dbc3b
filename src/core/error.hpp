// The one error of every command and core routine, with its Korean display text.
#pragma once

#include <cstdint>
#include "util/expected.hpp"
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

namespace qv {

struct PairError {
  struct NoLinkedMc {};
  struct Mismatch {
    std::string actual;
    std::string expected;
    std::optional<std::string> expected_name;
  };
  struct NotFound {};
  struct Message {
    std::string text;
  };
  std::variant<NoLinkedMc, Mismatch, NotFound, Message> v;

  std::string message() const;
};

struct ManifestError {
  struct Http {
    std::uint16_t status;
  };
  struct Parse {
    std::string text;
  };
  struct UnsupportedSchema {
    std::uint32_t version;
  };
  struct DownloadVerification {
    std::string text;
  };
  struct TokenRefused {
    std::string text;
  };
  struct Other {
    std::string text;
  };
  std::variant<Http, Parse, UnsupportedSchema, DownloadVerification, TokenRefused, Other> v;

  std::string message() const;
};

class LauncherError {
 public:
  struct Auth {
    PairError pair;
  };
  struct Sync {
    ManifestError manifest;
  };
  struct Launch {
    std::string text;
  };
  struct NotImplemented {
    std::string phase;
    std::string subject;
  };
  struct PriceChanged {};
  struct Rejected {
    std::string text;
  };
  struct Other {
    std::string text;
  };
  using Variant = std::variant<Auth, Sync, Launch, NotImplemented, PriceChanged, Rejected, Other>;

  template <class T>
    requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, LauncherError>)
  LauncherError(T&& v) : v_(std::forward<T>(v)) {}  // NOLINT: implicit by design

  // The display text: one line of Korean, what the interface receives.
  std::string message() const;
  // The JSON form: one JSON string holding message().
  std::string to_json() const;
  // Position of the variant in the order above (0 = Auth … 6 = Other).
  std::size_t index() const { return v_.index(); }
  const Variant& variant() const { return v_; }

  bool operator==(const LauncherError& o) const { return message() == o.message() && index() == o.index(); }

 private:
  Variant v_;
};

template <class T>
using Result = qv::expected<T, LauncherError>;
using Unexpected = qv::unexpected<LauncherError>;

// Short forms for the errors that are raised most often.
inline LauncherError auth_message(std::string text) {
  return LauncherError::Auth{PairError{PairError::Message{std::move(text)}}};
}
inline LauncherError sync_other(std::string text) {
  return LauncherError::Sync{ManifestError{ManifestError::Other{std::move(text)}}};
}
inline LauncherError sync_error(ManifestError e) { return LauncherError::Sync{std::move(e)}; }
inline LauncherError launch_error(std::string text) { return LauncherError::Launch{std::move(text)}; }
inline LauncherError other_error(std::string text) { return LauncherError::Other{std::move(text)}; }
inline LauncherError rejected_error(std::string text) { return LauncherError::Rejected{std::move(text)}; }
inline LauncherError not_implemented(std::string phase, std::string subject) {
  return LauncherError::NotImplemented{std::move(phase), std::move(subject)};
}

}  // namespace qv
