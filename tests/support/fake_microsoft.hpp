// The Microsoft sign-in services played on a FakeServer: the identity platform's device-code and
// refresh grants, Xbox Live user authentication, XSTS, the Minecraft services' Xbox login and profile.
// Every token it hands out is unique and remembered, so a test can check which of them leaked.
//
//   auto ms = std::make_shared<FakeMicrosoft>();
//   ms->install(*srv);                      // routes on the server (all four hosts share it)
//   ms->configure([](auto& c) { c.pending_polls = 2; });
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/fake_server.hpp"

namespace qv::test {

class FakeMicrosoft : public std::enable_shared_from_this<FakeMicrosoft> {
 public:
  struct Config {
    std::string user_code = "QVTEST-42";
    std::string verification_uri = "https://login.localhost/link";
    std::uint64_t expires_in = 900;
    std::uint64_t interval = 5;
    // authorization_pending answers before the tokens; negative: pending until approve().
    int pending_polls = 1;
    // Answered to a device-token poll instead of the tokens (e.g. "authorization_declined").
    std::string poll_error;
    // A device-token poll is answered 200 with a body that never ends.
    bool endless_poll = false;
    bool issue_refresh_token = true;
    // A refresh grant answers a new refresh token too.
    bool rotate_refresh = false;
    // Answered (status 400) to every refresh grant when set, e.g. "invalid_grant".
    std::string refresh_error;
    // XSTS refuses with status 401 and this XErr when set.
    std::optional<std::uint64_t> xsts_xerr;
    // The first XSTS answer carries the xid; otherwise only the Xbox Live relying party's does.
    bool xid_in_first = true;
    std::string profile_id = "0f3c7a5e9b2d4c1aa8e6d3b7c5f1e2a4";
    std::string profile_name = "QvSteve";
    // The profile's skins as JSON (an array).
    std::string skins_json = "[]";
  };

  void install(FakeServer& srv);
  void configure(const std::function<void(Config&)>& change);
  Config config();
  // Lets the pending device code through at the next poll.
  void approve();
  // Every token and code handed out so far (device codes, Microsoft, Xbox, XSTS and Minecraft tokens).
  std::vector<std::string> secrets();
  // Makes the fake accept a refresh token it did not issue (as if from an earlier run).
  void accept_refresh_token(const std::string& token);

 private:
  Reply device_code(const RecordedRequest& r);
  Reply token(const RecordedRequest& r);
  Reply user_auth(const RecordedRequest& r);
  Reply xsts(const RecordedRequest& r);
  Reply login(const RecordedRequest& r);
  Reply profile(const RecordedRequest& r);
  std::string issue(const std::string& kind);  // under mu_

  std::mutex mu_;
  Config config_;
  std::uint64_t counter_ = 0;
  std::string device_code_;
  int polls_left_ = 0;
  bool approved_ = false;
  std::set<std::string> ms_access_, ms_refresh_, user_tokens_, xsts_tokens_, mc_tokens_;
  std::vector<std::string> secrets_;
};

// The form fields of an application/x-www-form-urlencoded body (a later key replaces an earlier one).
std::vector<std::pair<std::string, std::string>> form_fields(const std::string& body);
std::optional<std::string> form_field(const std::string& body, const std::string& key);

}  // namespace qv::test
