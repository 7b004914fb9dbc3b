// An account environment for tests: the four Microsoft hosts and the community API on one loopback fake,
// a virtual clock, an in-memory store, a recording application for events and traces, and a state of
// its own (snapshot, epoch, own-skin record, skins folder).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/auth/account.hpp"
#include "support/fake_microsoft.hpp"
#include "support/fake_server.hpp"
#include "support/recording_app.hpp"
#include "support/test_services.hpp"
#include "support/virtual_clock.hpp"

namespace qv::test {

class AuthFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    srv = FakeServer::start_https(TestCa::shared());
    t = make_test_services(srv->url("api.localhost"), srv->url("localhost"), std::chrono::seconds(5));
    clock = std::make_shared<VirtualClock>();
    auto& e = t->services.endpoints;
    e.msa_base = srv->url("login.localhost");
    e.xbox_user_auth_base = srv->url("user-auth.localhost");
    e.xsts_base = srv->url("xsts.localhost");
    e.minecraft_services_base = srv->url("mc-services.localhost");
    e.textures_base = "https://textures.localhost";
    t->services.clock = clock;
    env.profile.services = t->services;
    env.profile.own_skin = &own_skin;
    skins = t->app_data / "skins";
    env.profile.skins_dir = [this] { return std::optional(skins); };
    auto options = client_options(e);
    options.max_redirects = 0;
    options.stall_timeout = std::chrono::seconds(5);
    env.oauth_http = std::make_shared<http::Client>(options);
    env.client_id = "11111111-2222-3333-4444-555555555555";
    env.account = std::make_shared<AccountState>();
    env.traces = [this] { return std::static_pointer_cast<App>(app); };
    ms = std::make_shared<FakeMicrosoft>();
    ms->install(*srv);
  }

  // Events of one name, payloads parsed.
  std::vector<nlohmann::json> events(const std::string& name) {
    std::vector<nlohmann::json> out;
    for (auto& [n, payload] : app->events())
      if (n == name) out.push_back(nlohmann::json::parse(payload));
    return out;
  }
  // The steps of the traces sent, with ok and the error code ("" when ok).
  std::vector<std::string> trace_steps() {
    std::vector<std::string> out;
    for (auto& j : events("launcher://trace"))
      out.push_back(j["step"].get<std::string>() +
                    (j["ok"].get<bool>() ? "" : ":" + j["errorCode"].get<std::string>()));
    return out;
  }
  std::size_t count(const std::string& path) { return srv->requests(path).size(); }

  std::unique_ptr<FakeServer> srv;
  std::unique_ptr<TestServices> t;
  std::shared_ptr<VirtualClock> clock;
  std::shared_ptr<RecordingApp> app = std::make_shared<RecordingApp>();
  OwnSkinStore own_skin;
  std::filesystem::path skins;
  AuthEnv env;
  std::shared_ptr<FakeMicrosoft> ms;
};

}  // namespace qv::test
