// The snapshot's JSON form, the merge of the community status, the pair verdict, the traces and the
// sign-in slot.
#include "core/auth/identity.hpp"

#include <gmock/gmock.h>

#include "auth_fixture.hpp"
#include "core/auth/lock.hpp"
#include "core/auth/trace.hpp"
#include "support/run_task.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::run;

// Only hex digits are compared, so case and dashes do not matter. An empty signed-in uuid or no
// expected uuid gives NoLink, and "---" against "" gives NoLink because neither side has a digit.
// "xyz" against "0f3c" is a mismatch.
TEST(CompareMcUuid, ByHexDigits) {
  const std::string plain = "0f3c7a5e9b2d4c1aa8e6d3b7c5f1e2a4";
  struct Case {
    std::string signed_in;
    std::optional<std::string> expected;
    MismatchKind kind;
  };
  std::vector<Case> cases = {
      {plain, "0F3C7A5E-9B2D-4C1A-A8E6-D3B7C5F1E2A4", MismatchKind::Match},
      {"", std::nullopt, MismatchKind::NoLink},
      {plain, std::nullopt, MismatchKind::NoLink},
      {plain, "ffffffffffffffffffffffffffffffff", MismatchKind::PairMismatch},
      // Texts without any hexadecimal digit never make a match.
      {"---", "", MismatchKind::NoLink},
      {"xyz", "0f3c", MismatchKind::PairMismatch},
  };
  for (auto& c : cases) EXPECT_EQ(compare_mc_uuid(c.signed_in, c.expected), c.kind) << c.signed_in;
}

TEST(MergeWhitelistStatus, Rules) {
  auto status = json::read<WhitelistStatus>(R"({"discordId":"7","mcLinked":false,"whitelistedServers":[]})");
  ASSERT_TRUE(status);
  // A status without freshnessEpoch reads it as 0.
  EXPECT_EQ(status->freshness_epoch, 0u);
  auto merged = merge_whitelist_status(IdentitySnapshot{}, *status);
  EXPECT_EQ(
      snapshot_json(merged),
      R"({"discordId":"7","whitelisted":false,"whitelistedServers":[],"hasMcLink":false,"mismatchKind":"no_link"})");
  status->mc_linked = true;
  // With mcLinked true and no signed-in uuid, no mismatch kind is set at all.
  EXPECT_FALSE(merge_whitelist_status(IdentitySnapshot{}, *status).mismatch_kind);

  IdentitySnapshot signed_in;
  signed_in.mc_uuid = "abc";
  signed_in.discord_id = "old";
  // No status leaves the snapshot exactly as it was.
  EXPECT_EQ(merge_whitelist_status(signed_in, std::nullopt), signed_in);
  // The community status replaces the Discord id. Because it carries no mcUuid, a signed-in uuid
  // "abc" gives NoLink.
  auto replaced = merge_whitelist_status(signed_in, *status);
  EXPECT_EQ(replaced.discord_id, "7");
  EXPECT_EQ(replaced.mismatch_kind, MismatchKind::NoLink);  // the community has no uuid
}

// Refused: a missing or null whitelistedServers, a null or negative freshnessEpoch, a duplicate
// key, and an array form. A null mcUuid is accepted.
TEST(WhitelistStatusRecord, ReadsObjectsOnly) {
  for (const char* bad :
       {R"({"discordId":"7","mcLinked":true})", R"({"discordId":"7","mcLinked":true,"whitelistedServers":null})",
        R"({"discordId":"7","mcLinked":true,"whitelistedServers":[],"freshnessEpoch":null})",
        R"({"discordId":"7","mcLinked":true,"whitelistedServers":[],"freshnessEpoch":-1})",
        R"({"discordId":"7","discordId":"8","mcLinked":true,"whitelistedServers":[]})", R"(["7",true,null,null,[]])"})
    EXPECT_FALSE(json::read<WhitelistStatus>(bad)) << bad;
  EXPECT_TRUE(
      json::read<WhitelistStatus>(R"({"discordId":"7","mcLinked":true,"mcUuid":null,"whitelistedServers":[]})"));
}

TEST(Traces, ErrorCodes) {
  struct Case {
    LauncherError error;
    const char* code;
  };
  // Timeout wording wins over a status number ("timed out after 401 ms"). The first three-digit
  // number from 400 to 599 is read as a status, skipping 099 and 600. The long XErr digit run is
  // not read as a status. Other auth texts map to "auth_error".
  std::vector<Case> cases = {
      {auth_message("device-code 발급 30초 timeout (network/proxy 의심)"), "network_timeout"},
      {auth_message("Operation timed out after 401 ms"), "network_timeout"},
      {auth_message("Could not resolve host"), "network_error"},
      {auth_message("x 401 Unauthorized (https://h:47822/p)"), "http_401"},
      {auth_message("XErr=2148916233"), "auth_error"},
      {auth_message("503"), "http_503"},
      {auth_message("code 099 then 600 then 404"), "http_404"},
      {auth_message("end 599"), "http_599"},
      {auth_message("Failed to parse server response"), "parse_error"},
      {auth_message("LOGIN_CANCELLED"), "auth_error"},
      {launch_error("x"), "launch_error"},
      {other_error("x"), "other"},
  };
  for (auto& c : cases) EXPECT_EQ(classify_error_code(c.error), c.code) << c.error.message();
}

TEST(Traces, IdsAndPayload) {
  // This is 1,700,000,000,123 ms after the epoch, and the id starts with that number and a dash. A
  // time before the epoch gives "0-".
  const auto t = std::chrono::system_clock::time_point{std::chrono::milliseconds{1'700'000'000'123}};
  auto a = new_trace_id(t);
  auto b = new_trace_id(t);
  EXPECT_THAT(a, ::testing::StartsWith("1700000000123-"));
  EXPECT_NE(a, b);
  EXPECT_THAT(new_trace_id(std::chrono::system_clock::time_point{} - 5s), ::testing::StartsWith("0-"));
  // Step names are snake_case, and errorCode is left out entirely when there is none.
  EXPECT_EQ(trace_payload({"1-0", TraceStep::MsToken, 12, false, "auth_error"}),
            R"({"traceId":"1-0","step":"ms_token","elapsedMs":12,"ok":false,"errorCode":"auth_error"})");
  EXPECT_EQ(trace_payload({"1-0", TraceStep::Whitelist, 0, true, std::nullopt}),
            R"({"traceId":"1-0","step":"whitelist","elapsedMs":0,"ok":true})");
}

TEST(SignInSlot, BusyReleaseCancelAndGenerations) {
  auto lock = std::make_shared<AuthLockState>();
  const auto now = std::chrono::steady_clock::time_point{};
  // acquire_intent returns a variant: index 0 is the held intent with a generation, and index 1 is
  // the busy holder. Generations count up from 1 per lock.
  auto first = run(acquire_intent(lock, "logout", now));
  ASSERT_EQ(first.index(), 0u);
  EXPECT_EQ(std::get<0>(first).generation, 1u);
  auto busy = run(acquire_intent(lock, "login", now));
  ASSERT_EQ(busy.index(), 1u);
  EXPECT_EQ(busy_text(std::get<1>(busy)), "AUTH_BUSY:logout");

  // A cancel empties the slot whoever holds it; the holder's late release leaves a newer intent alone.
  run(cancel_inflight_intent(lock));
  EXPECT_FALSE(lock->slot);
  auto second = run(acquire_intent(lock, "relink_mc", now));
  ASSERT_EQ(second.index(), 0u);
  EXPECT_EQ(std::get<0>(second).generation, 2u);
  // A release from generation 1 is stale after the cancel, so the intent acquired second stays
  // put.
  run(release_intent(lock, 1));
  ASSERT_TRUE(lock->slot);
  run(release_intent(lock, 2));
  EXPECT_FALSE(lock->slot);
  run(cancel_inflight_intent(lock));  // empty slot: nothing to do
  EXPECT_FALSE(lock->slot);
}

// The timeout frees the slot only when the holder has the armed name and start time; the
// generation does not matter. Each freeing emits exactly one event.
TEST(SignInSlot, TimeOutFreesOnlyTheIntentItWasArmedFor) {
  auto clock = std::make_shared<async::ManualClock>();
  const auto started = clock->steady_now();
  struct Case {
    std::optional<InflightIntent> holder;
    bool freed;
  };
  std::vector<Case> cases = {
      {InflightIntent{"login", started, 1}, true},
      {InflightIntent{"login", started + 1s, 2}, false},
      {InflightIntent{"logout", started, 3}, false},
      {std::nullopt, false},
  };
  for (auto& c : cases) {
    auto lock = std::make_shared<AuthLockState>();
    auto app = std::make_shared<test::RecordingApp>();
    lock->slot = c.holder;
    run(intent_timeout_task(app, lock, "login", started, clock));
    // freed can only be true when there was a holder to free.
    EXPECT_EQ(!lock->slot && c.holder, c.freed);
    EXPECT_EQ(app->events().size(), c.freed ? 1u : 0u);
  }
}

}  // namespace
}  // namespace qv
