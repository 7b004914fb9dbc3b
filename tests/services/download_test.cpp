/*
 * Tests download_with_retry against a scripted HTTPS fake server. It covers the retry count and
 * the back-off waits, which failure decides the final error text, digest checking, and which hosts
 * receive a bearer token. The fixture starts one server and builds test services whose API and
 * site addresses are two host names of that server. fetch always downloads from the site host
 * under the label "lib:x.jar" and blocks until the task ends. Two plain tests call
 * digest_mismatch_text and bearer_allowed directly.
 */
#include "core/download.hpp"

#include <gtest/gtest.h>

#include "support/fake_server.hpp"
#include "support/test_services.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::FakeServer;
using test::Reply;

// Lower-case hex SHA-1 of "abc", the form hash_hex returns in files_test. A body of "abc" matches
// it and "abd" does not.
const std::string kAbcSha1 = "a9993e364706816aba3e25717850c26c9cd0d89d";

class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fresh server for each test trusts the shared test CA. url(host) gives addresses on the
    // same port under different host names, so tests can tell the API domain from the site domain.
    srv_ = FakeServer::start_https(test::TestCa::shared());
    t_ = test::make_test_services(srv_->url("api.localhost"), srv_->url("localhost"), 1s);
  }
  // The digest and the bearer default to none, so a plain fetch neither verifies the body nor
  // sends Authorization.
  Result<std::string> fetch(std::string path, std::optional<ExpectedDigest> digest = std::nullopt,
                            std::optional<std::string> bearer = std::nullopt) {
    return async::block_on(download_with_retry(t_->services, srv_->url("localhost") + path, "lib:x.jar",
                                               std::move(bearer), std::move(digest)));
  }
  std::unique_ptr<FakeServer> srv_;
  std::unique_ptr<test::TestServices> t_;
};

TEST_F(Download, RetriesFailedStatusesWithGrowingWaits) {
  // Three 503 replies and then success make four requests. The waits between them double (1s, 2s,
  // 4s), and no wait follows the successful fourth attempt.
  srv_->script("GET", "/f",
               {Reply::text(503, "busy"), Reply::text(503, "busy"), Reply::text(503, "busy"), Reply::text(200, "abc")});
  auto r = fetch("/f", ExpectedDigest{"sha1", kAbcSha1});
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(*r, "abc");
  // The test clock records sleeps instead of sleeping, so the back-off is checked exactly and the
  // test stays fast.
  EXPECT_EQ(t_->clock->sleeps(), (std::vector<std::chrono::steady_clock::duration>{1s, 2s, 4s}));
  EXPECT_EQ(srv_->requests("/f").size(), 4u);
}

TEST_F(Download, TheLastFailureChoosesTheError) {
  // Four mismatches: the verification error naming the address.
  srv_->script("GET", "/bad", {Reply::text(200, "abd")});
  auto mismatch = fetch("/bad", ExpectedDigest{"sha1", kAbcSha1});
  ASSERT_FALSE(mismatch);
  // When every attempt is a digest mismatch, the message names only the address, with no label and
  // no attempt count.
  EXPECT_EQ(mismatch.error().message(), "동기화 실패: 다운로드 검증 실패: " + srv_->url("localhost") + "/bad");

  // Mismatches, then a transport failure: the count-of-attempts text with the transport error.
  srv_->script("GET", "/mixed",
               {Reply::text(200, "abd"), Reply::text(200, "abd"), Reply::text(200, "abd"), Reply::drop()});
  // Only the last attempt, a dropped connection, decides the text; the three earlier mismatches do
  // not show.
  auto mixed = fetch("/mixed", ExpectedDigest{"sha1", kAbcSha1});
  ASSERT_FALSE(mixed);
  EXPECT_TRUE(mixed.error().message().starts_with("동기화 실패: lib:x.jar 다운로드 실패(4회 시도): 본문 수신 실패: "))
      << mixed.error().message();

  // Nobody listening: the request itself fails.
  auto refused = async::block_on(download_with_retry(t_->services,
                                                     "https://127.0.0.1:" + std::to_string(test::closed_port()) + "/f",
                                                     "x", std::nullopt, std::nullopt));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message().starts_with("동기화 실패: x 다운로드 실패(4회 시도): 요청 실패: "))
      << refused.error().message();

  // Mismatch then statuses: the last status error.
  srv_->script("GET", "/status", {Reply::text(200, "abd"), Reply::text(404, "")});
  auto status = fetch("/status", ExpectedDigest{"sha1", kAbcSha1});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "동기화 실패: lib:x.jar 다운로드 실패(4회 시도): HTTP 오류: 404 Not Found (" +
                                          srv_->url("localhost") + "/status)");

  // A body cut short.
  srv_->script("GET", "/cut", {Reply::drop()});
  // Without a digest only the transport failure can end the download.
  auto cut = fetch("/cut");
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().message().starts_with("동기화 실패: lib:x.jar 다운로드 실패(4회 시도): 본문 수신 실패: "))
      << cut.error().message();
}

TEST_F(Download, MismatchTextShowsShortPrefixesAndAnUnknownAlgorithmStopsAtOnce) {
  srv_->script("GET", "/f", {Reply::text(200, "abc")});
  // Algorithm names are case-sensitive. "SHA1" fails after one request with no sleeps, so an
  // unknown algorithm is never retried.
  auto caps = fetch("/f", ExpectedDigest{"SHA1", kAbcSha1});
  ASSERT_FALSE(caps);
  EXPECT_EQ(caps.error().message(), "동기화 실패: 알 수 없는 해시 알고리즘: SHA1");
  EXPECT_EQ(srv_->requests("/f").size(), 1u);
  EXPECT_TRUE(t_->clock->sleeps().empty());

  // Digests are compared as exact strings, so the upper-case hex of the right hash fails every
  // attempt.
  auto upper = fetch("/f", ExpectedDigest{"sha1", "A9993E364706816ABA3E25717850C26C9CD0D89D"});
  ASSERT_FALSE(upper);  // an upper-case digest never matches
  EXPECT_EQ(upper.error().message(), "동기화 실패: 다운로드 검증 실패: " + srv_->url("localhost") + "/f");
}

TEST(MismatchText, PrefixesStopAtEightCharactersOrTheEnd) {
  // Each side is cut to its first eight characters, not bytes: the Korean case keeps eight whole
  // syllables. An ellipsis always follows, even for short or empty values.
  EXPECT_EQ(digest_mismatch_text("lib:y", kAbcSha1, "0123456789"), "lib:y SHA 불일치(기대 a9993e36…, 실제 01234567…)");
  EXPECT_EQ(digest_mismatch_text("lib:y", "ab", "cd"), "lib:y SHA 불일치(기대 ab…, 실제 cd…)");
  EXPECT_EQ(digest_mismatch_text("lib:y", "가나다라마바사아자차", ""),
            "lib:y SHA 불일치(기대 가나다라마바사아…, 실제 …)");
}

TEST_F(Download, BearerGoesOnlyToTheCommunityDomainOverHttps) {
  srv_->script("GET", "/f", {Reply::text(200, "abc")});
  ASSERT_TRUE(fetch("/f", std::nullopt, "tok"));
  // {} here is an empty optional digest.
  ASSERT_TRUE(async::block_on(download_with_retry(t_->services, srv_->url("api.localhost") + "/f", "x", "tok", {})));
  ASSERT_TRUE(async::block_on(download_with_retry(t_->services, srv_->url("127.0.0.1") + "/f", "x", "tok", {})));
  auto log = srv_->requests("/f");
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].header("Authorization"), "Bearer tok");
  EXPECT_EQ(log[1].header("Authorization"), "Bearer tok");
  EXPECT_EQ(log[2].header("Authorization"), std::nullopt);
}

TEST(BearerRule, MatchesSchemeAndHostByAParser) {
  const char* site = "https://quorvane.kr";
  struct Case {
    const char* url;
    bool allowed;
  };
  // The cases probe a real URL parser, not substring matching. Subdomains, any port, and any case
  // in scheme and host are accepted. Plain http, other schemes, lookalike suffixes, a trailing
  // dot, any userinfo (even before an allowed host), and backslash, fragment or query tricks are
  // refused.
  const Case cases[] = {
      {"https://quorvane.kr/x", true},
      {"https://api.quorvane.kr/x", true},
      {"https://a.b.quorvane.kr/x", true},
      {"https://API.Quorvane.KR/x", true},
      {"https://quorvane.kr:8443/x", true},
      {"HTTPS://quorvane.kr/x", true},
      {"http://quorvane.kr/x", false},
      {"https://evilquorvane.kr/x", false},
      {"https://quorvane.kr.evil.example/x", false},
      {"https://quorvane.kr@evil.example/x", false},
      {"https://evil.example\\@quorvane.kr/x", false},
      {"https://evil.example#@quorvane.kr/x", false},
      {"https://evil.example?x=.quorvane.kr", false},
      {"https://user:pw@api.quorvane.kr/x", false},
      {"wss://quorvane.kr/x", false},
      {"https://quorvane.kr./x", false},
      {"not a url", false},
  };
  for (const auto& c : cases) EXPECT_EQ(bearer_allowed(c.url, site), c.allowed) << c.url;
}

}  // namespace
}  // namespace qv
