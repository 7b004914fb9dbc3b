/*
 * Fetches one community list: the list kind picks the endpoint and the error texts, the launcher
 * token authorises a GET, and the body is parsed as key-order-keeping JSON and returned unchanged.
 * Failures are checked in order: no token, transport failure, 401, any other error status,
 * unparsable body.
 */
#include "core/sync/community_lists.hpp"

#include "core/api_client.hpp"
#include "core/sync/manifest.hpp"
#include "util/json/record.hpp"

namespace qv::content {
namespace {

struct ListRow {
  const char* endpoint;
  const char* transport_text;  // followed by the transport error
  const char* parse_label;
};

// Surfaces breaks out of the switch to the shared return below, which also covers any value
// outside the enum.
ListRow row(CommunityList list) {
  switch (list) {
    case CommunityList::Profiles:
      return {"profiles", "프로필 목록 요청 실패: ", "profiles"};
    case CommunityList::News:
      return {"news", "공지 요청 실패: ", "news"};
    case CommunityList::Surfaces:
      break;
  }
  return {"surfaces", "화면 구성 요청 실패: ", "surfaces"};
}

}  // namespace

async::Task<Result<nlohmann::ordered_json>> fetch_community_list(Services services, CommunityList list) {
  const ListRow r = row(list);
  auto token = require_launcher_token(services);
  if (!token) co_return Unexpected(std::move(token.error()));
  const std::string url = api_url(services, r.endpoint);
  http::Request request = http::Request::get(url);
  auto send = send_authorized(services, std::move(request), std::move(*token));
  auto out = co_await std::move(send);
  if (!out) co_return Unexpected(sync_other(r.transport_text + out.error().text));
  // 401 is tested before the general error-status check, so it becomes TokenRefused with the URL
  // rather than a plain Http status.
  if (out->status == 401) co_return Unexpected(sync_error(ManifestError{ManifestError::TokenRefused{url}}));
  if (http::is_error_status(out->status)) {
    co_return Unexpected(sync_error(ManifestError{ManifestError::Http{static_cast<std::uint16_t>(out->status)}}));
  }
  auto value = json::parse_ordered_json(out->body);
  // The error names the list by its parse label, not by the body.
  if (!value) co_return Unexpected(sync_error(ManifestError{ManifestError::Parse{r.parse_label}}));
  co_return std::move(*value);
}

}  // namespace qv::content
