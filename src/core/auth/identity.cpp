/*
 * Serializes identity snapshots, folds the community's whitelist status into a snapshot, and
 * implements the AccountState accessors. Each cached value sits behind its own mutex, and writes
 * that must respect a logout go through the epoch's commit_if.
 */
#include "core/auth/identity.hpp"

#include "core/version.hpp"

namespace qv {

std::string snapshot_json(const IdentitySnapshot& s) {
  // Every text of a snapshot came through a strict UTF-8 reader; replacement is only a safety net.
  return json::encode(s).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string snapshot_json(const std::optional<IdentitySnapshot>& s) { return s ? snapshot_json(*s) : "null"; }

IdentitySnapshot merge_whitelist_status(const IdentitySnapshot& identity,
                                        const std::optional<WhitelistStatus>& status) {
  if (!status) return identity;
  // Built fresh: only mc_uuid and mc_username carry over from `identity`, and every community
  // field comes from the status.
  IdentitySnapshot out;
  out.mc_uuid = identity.mc_uuid;
  out.mc_username = identity.mc_username;
  out.discord_id = status->discord_id;
  out.whitelisted_servers = status->whitelisted_servers;
  out.whitelisted = !out.whitelisted_servers.empty();
  out.expected_mc_uuid = status->mc_uuid;
  out.expected_mc_username = status->mc_username;
  out.has_mc_link = status->mc_linked;
  // Freshness 0, the default when the field is missing, leaves expected_mc_freshness absent.
  if (status->freshness_epoch != 0) out.expected_mc_freshness = status->freshness_epoch;
  // When nobody is signed in to Minecraft, a linked status leaves mismatch_kind absent and an
  // unlinked one gives NoLink.
  if (identity.mc_uuid)
    out.mismatch_kind = compare_mc_uuid(*identity.mc_uuid, status->mc_uuid);
  else if (!status->mc_linked)
    out.mismatch_kind = MismatchKind::NoLink;
  return out;
}

MismatchKind compare_mc_uuid(std::string_view signed_in, const std::optional<std::string>& expected) {
  if (!expected) return MismatchKind::NoLink;
  const std::string want = uuid_hex_digits(*expected);
  if (want.empty()) return MismatchKind::NoLink;
  const std::string have = uuid_hex_digits(signed_in);
  // Uuids compare by their hex digits, so two spellings with the same digits match.
  return !have.empty() && have == want ? MismatchKind::Match : MismatchKind::PairMismatch;
}

std::optional<IdentitySnapshot> AccountState::snapshot() {
  std::lock_guard lk(snapshot_mu_);
  return snapshot_;
}

IdentitySnapshot AccountState::set_snapshot(IdentitySnapshot s) {
  std::lock_guard lk(snapshot_mu_);
  snapshot_ = s;
  return s;
}

bool AccountState::set_snapshot_if(std::uint64_t epoch, const IdentitySnapshot& s) {
  // set_snapshot runs inside the commit lock, so snapshot_mu_ is always taken after it on this
  // path.
  return commit_if(epoch, [&] { set_snapshot(s); });
}

std::optional<LastPrecondition> AccountState::last_precondition() {
  std::lock_guard lk(last_mu_);
  return last_;
}
void AccountState::set_last_precondition(std::optional<LastPrecondition> v) {
  std::lock_guard lk(last_mu_);
  last_ = std::move(v);
}
std::optional<LastPrecondition> AccountState::take_last_precondition() {
  std::lock_guard lk(last_mu_);
  // Reading and emptying happen under one lock, so two concurrent takers never both receive the
  // same value.
  return std::exchange(last_, std::nullopt);
}
std::optional<PreconditionFailure> AccountState::precondition_failure() {
  std::lock_guard lk(failure_mu_);
  return failure_;
}
void AccountState::set_precondition_failure(std::optional<PreconditionFailure> v) {
  std::lock_guard lk(failure_mu_);
  failure_ = std::move(v);
}

// The three caches are cleared one lock after the other, so a reader in between can see some of
// them already empty.
void AccountState::clear_identity_caches() {
  {
    std::lock_guard lk(snapshot_mu_);
    snapshot_.reset();
  }
  {
    std::lock_guard lk(last_mu_);
    last_.reset();
  }
  std::lock_guard lk(failure_mu_);
  failure_.reset();
}

}  // namespace qv
