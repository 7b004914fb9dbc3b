// Who is signed in: the identity snapshot of the process, the community's whitelist status folded into
// it, the verdict on the pair, the two caches of the launch precondition, and the account epoch that
// keeps a logout from being undone by a sign-in or refresh already under way.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/account_epoch.hpp"
#include "util/json/record.hpp"

namespace qv {

enum class MismatchKind { NoLink, PairMismatch, Match };
constexpr auto json_enum_texts(MismatchKind) {
  return std::array{std::pair{MismatchKind::NoLink, "no_link"}, std::pair{MismatchKind::PairMismatch, "pair_mismatch"},
                    std::pair{MismatchKind::Match, "match"}};
}

struct IdentitySnapshot {
  std::optional<std::string> mc_uuid;
  std::optional<std::string> mc_username;
  std::optional<std::string> discord_id;
  bool whitelisted = false;
  std::vector<std::string> whitelisted_servers;
  std::optional<std::string> expected_mc_uuid;
  std::optional<std::string> expected_mc_username;
  bool has_mc_link = false;
  std::optional<MismatchKind> mismatch_kind;
  std::optional<std::uint64_t> expected_mc_freshness;

  bool operator==(const IdentitySnapshot&) const = default;

  // The JSON form, keys in this order; absent optionals are left out except "discordId" (null).
  static auto json_record() {
    using json::field;
    using S = IdentitySnapshot;
    return json::record(field("mcUuid", &S::mc_uuid).omit_when_absent(),
                        field("mcUsername", &S::mc_username).omit_when_absent(), field("discordId", &S::discord_id),
                        field("whitelisted", &S::whitelisted), field("whitelistedServers", &S::whitelisted_servers),
                        field("expectedMcUuid", &S::expected_mc_uuid).omit_when_absent(),
                        field("expectedMcUsername", &S::expected_mc_username).omit_when_absent(),
                        field("hasMcLink", &S::has_mc_link),
                        field("mismatchKind", &S::mismatch_kind).omit_when_absent(),
                        field("expectedMcFreshness", &S::expected_mc_freshness).omit_when_absent());
  }
};

// The community's view of the player ("whitelist-status"); a JSON object only.
struct WhitelistStatus {
  std::string discord_id;
  bool mc_linked = false;
  std::optional<std::string> mc_username;
  std::optional<std::string> mc_uuid;
  std::vector<std::string> whitelisted_servers;
  std::uint64_t freshness_epoch = 0;

  static auto json_record() {
    using json::field;
    using W = WhitelistStatus;
    return json::record(field("discordId", &W::discord_id), field("mcLinked", &W::mc_linked),
                        field("mcUsername", &W::mc_username), field("mcUuid", &W::mc_uuid),
                        field("whitelistedServers", &W::whitelisted_servers),
                        field("freshnessEpoch", &W::freshness_epoch).defaulted());
  }
};

// The Minecraft identity a launch needs: profile id as the service wrote it, name, access token, xuid.
struct McIdentity {
  std::string mc_uuid;
  std::string mc_username;
  std::string mc_access_token;
  std::string xuid;
};

struct LastPrecondition {
  McIdentity identity;
  std::chrono::steady_clock::time_point at;
};
struct PreconditionFailure {
  std::chrono::steady_clock::time_point at;
  std::string reason;
};

// The compact JSON text of a snapshot, and of an optional one (none is null).
std::string snapshot_json(const IdentitySnapshot& s);
std::string snapshot_json(const std::optional<IdentitySnapshot>& s);

// Folds the community's status into an identity; without a status the identity is answered unchanged.
IdentitySnapshot merge_whitelist_status(const IdentitySnapshot& identity, const std::optional<WhitelistStatus>& status);
// The verdict on a pair by hexadecimal digits. No expected uuid, or one without any hex digit, is NoLink;
// a signed-in uuid without any hex digit never matches.
MismatchKind compare_mc_uuid(std::string_view signed_in, const std::optional<std::string>& expected);

// The process-wide account state; every lock is held only to copy, compare or replace a value.
class AccountState {
 public:
  // The process's state shares its epoch with the silent renewal of the launcher token.
  explicit AccountState(std::shared_ptr<AccountEpoch> epoch = std::make_shared<AccountEpoch>())
      : epoch_(std::move(epoch)) {}
  AccountState(const AccountState&) = delete;
  AccountState& operator=(const AccountState&) = delete;

 public:
  std::optional<IdentitySnapshot> snapshot();
  // Stores a copy (whatever was stored before) and hands the snapshot back.
  IdentitySnapshot set_snapshot(IdentitySnapshot s);
  // Stores the snapshot only while the epoch is still `epoch`; false when a logout came in between.
  bool set_snapshot_if(std::uint64_t epoch, const IdentitySnapshot& s);

  std::optional<LastPrecondition> last_precondition();
  void set_last_precondition(std::optional<LastPrecondition> v);
  // Takes the last precondition out, leaving the holder empty.
  std::optional<LastPrecondition> take_last_precondition();
  std::optional<PreconditionFailure> precondition_failure();
  void set_precondition_failure(std::optional<PreconditionFailure> v);

  // Empties the snapshot, the last precondition and the failure cache, one lock after the other.
  void clear_identity_caches();

  // The account epoch: raised by every logout and by forgetting a refused refresh token.
  std::uint64_t epoch() const { return epoch_->value(); }
  const std::shared_ptr<AccountEpoch>& epoch_cell() const { return epoch_; }
  // Raises the epoch; writes that checked the old value afterwards are refused.
  void raise_epoch() { epoch_->raise(); }
  // Runs `forget` under the commit lock and raises the epoch when it answers true.
  template <class F>
  bool forget_if(F&& forget) {
    return epoch_->forget_if(std::forward<F>(forget));
  }
  // Runs `write` under the commit lock only while the epoch is still `epoch`; false otherwise.
  template <class F>
  bool commit_if(std::uint64_t epoch, F&& write) {
    return epoch_->commit_if(epoch, std::forward<F>(write));
  }

 private:
  std::mutex snapshot_mu_;
  std::optional<IdentitySnapshot> snapshot_;
  std::mutex last_mu_;
  std::optional<LastPrecondition> last_;
  std::mutex failure_mu_;
  std::optional<PreconditionFailure> failure_;
  std::shared_ptr<AccountEpoch> epoch_;
};

}  // namespace qv
