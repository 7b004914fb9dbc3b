/*
 * Tests fixed application values and the shell's URL checks. It covers the content security policy
 * text, the built app context, the semantic version check, the allow list for external addresses
 * and the test for the app's own origin.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "shell/url_policy.hpp"

namespace qv {
namespace {

TEST(AppConfig, ContentSecurityPolicyIsExact) {
  // Compared as a whole string, so any change to the policy text must be made here too.
  EXPECT_EQ(config::content_security_policy(),
            "default-src 'self'; img-src 'self' data: https: quorvane-asset:; connect-src 'self' https: "
            "quorvane-asset:; object-src 'none'; base-uri 'none'; form-action 'none'; frame-src 'none'");
}

TEST(AppConfig, ContextCarriesTheFixedValues) {
  auto ctx = config::build_app_context();
  ASSERT_TRUE(ctx) << ctx.error();
  EXPECT_EQ(ctx->config.version, "0.1.34");
  EXPECT_EQ(ctx->config.product_name, "Quorvane 런처");
  EXPECT_EQ(ctx->config.identifier, "com.quorvane.launcher");
  EXPECT_EQ(ctx->config.window.title, "Quorvane 런처");
  EXPECT_EQ(ctx->config.window.width, 1100);
  EXPECT_EQ(ctx->config.window.height, 720);
  EXPECT_EQ(ctx->config.window.min_width, 900);
  EXPECT_EQ(ctx->config.window.min_height, 600);
  EXPECT_EQ(ctx->config.deep_link_schemes, std::vector<std::string>{"ostrel-launcher"});
  ASSERT_EQ(ctx->config.updater.endpoints.size(), 1u);
  EXPECT_TRUE(ctx->config.updater.endpoints[0].ends_with("/api/minecraft/launcher/version"));
  EXPECT_EQ(ctx->config.updater.pubkey.size(), 152u);
  EXPECT_EQ(ctx->permissions.external_url_hosts.size(), 5u);
  EXPECT_FALSE(ctx->assets.empty());
}

// A valid version needs three numeric parts without leading zeros. A prerelease part after "-" or
// a build part after "+" is allowed but must not be empty.
TEST(AppConfig, SemanticVersions) {
  for (const char* good : {"0.1.34", "1.0.0", "10.20.30", "1.0.0-rc.1", "1.0.0+build.5", "1.0.0-alpha+001"}) {
    EXPECT_TRUE(config::is_semver(good)) << good;
  }
  for (const char* bad : {"", "1", "1.0", "01.0.0", "1.0.0.0", "1.0.x", "v1.0.0", "1.0.0-", "1.0.0+", "1..0"}) {
    EXPECT_FALSE(config::is_semver(bad)) << bad;
  }
}

// Only https is accepted, and the host must equal a whole list entry, compared regardless of case.
// Port 443 is accepted, but any other port, user information, a percent-encoded host, subdomains
// not on the list and spaces are all refused.
TEST(UrlPolicy, ExternalAddressAllowList) {
  const std::vector<std::string> hosts = {"quorvane.kr", "www.quorvane.kr", "login.microsoftonline.com",
                                          "microsoft.com", "www.microsoft.com"};
  const char* allowed[] = {
      "https://quorvane.kr/download",
      "https://quorvane.kr/launcher/link?state=abc",
      "https://www.quorvane.kr/",
      "https://quorvane.kr",
      "https://www.microsoft.com/link",
      "https://microsoft.com/devicelogin",
      "https://login.microsoftonline.com/common/oauth2/deviceauth",
      "https://QUORVANE.kr/download",
      "https://quorvane.kr:443/download",
  };
  for (const char* url : allowed) EXPECT_TRUE(shell::allowed_external_url(url, hosts)) << url;
  const char* refused[] = {
      "http://quorvane.kr/download",
      "https://quorvane.kr.evil.com/download",
      "https://evilquorvane.kr/",
      "https://evil.com/?https://quorvane.kr/",
      "https://quorvane.kr@evil.com/",
      "https://user@quorvane.kr/",
      "https://quorvane.kr:8443/",
      "https://quorvane%2Ekr/",
      "https://sub.quorvane.kr/",
      "https://login.microsoftonline.com.evil.com/",
      "file:///etc/passwd",
      "/etc/passwd",
      "javascript:alert(1)",
      "ftp://quorvane.kr/",
      "https:///download",
      "https://quorvane.kr/ space",
      "",
  };
  for (const char* url : refused) EXPECT_FALSE(shell::allowed_external_url(url, hosts)) << url;
}

TEST(UrlPolicy, AllowListEntryWithPort) {
  // An entry with a port matches only that exact port, and an address without a port does not
  // match it.
  const std::vector<std::string> hosts = {"localhost:47813"};
  EXPECT_TRUE(shell::allowed_external_url("https://localhost:47813/download", hosts));
  EXPECT_FALSE(shell::allowed_external_url("https://localhost/download", hosts));
  EXPECT_FALSE(shell::allowed_external_url("https://localhost:47814/download", hosts));
}

TEST(UrlPolicy, AppOrigin) {
  // Only the app scheme with the host exactly localhost passes, with no port and no user
  // information; other schemes and empty text are refused.
  for (const char* uri :
       {"quorvane-app://localhost/index.html", "quorvane-app://localhost/", "quorvane-app://localhost/assets/x.js?y"}) {
    EXPECT_TRUE(shell::is_app_uri(uri)) << uri;
  }
  for (const char* uri :
       {"quorvane-app://evil/index.html", "quorvane-app://localhost:1/index.html", "quorvane-app://u@localhost/",
        "https://localhost/", "quorvane-asset://localhost/x", "about:blank", "file:///index.html", ""}) {
    EXPECT_FALSE(shell::is_app_uri(uri)) << uri;
  }
}

}  // namespace
}  // namespace qv
