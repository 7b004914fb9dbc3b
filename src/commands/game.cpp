/*
 * Turns the game-files commands into JSON-text answers. Install runs the content install with
 * default sync options and answers "null". The three community-list commands all go through
 * list_body, which fetches one list and serialises it. A fetch error passes through unchanged,
 * while a serialisation failure becomes an other_error carrying the serialiser's message.
 */
#include "commands/game.hpp"

#include "core/services.hpp"
#include "core/sync/community_lists.hpp"
#include "core/sync/content_sync.hpp"
#include "util/json/record.hpp"

namespace qv::commands {
namespace {

// Shared by the profile, news and surface commands. Only the list kind differs between them.
async::Task<Result<std::string>> list_body(content::CommunityList list) {
  auto fetch = content::fetch_community_list(services(), list);
  auto value = co_await std::move(fetch);
  if (!value) co_return Unexpected(std::move(value.error()));
  auto text = json::dump(*value);
  if (!text) co_return Unexpected(other_error("응답 직렬화 실패: " + text.error().message()));
  co_return std::move(*text);
}

}  // namespace

async::Task<Result<std::string>> body_install(Context ctx, std::string profile) {
  // The default-constructed options are all that the install is given here.
  content::SyncOptions options;  // the build's legacy tables
  auto install = content::install(services(), ctx.app, std::move(profile), std::move(options));
  auto done = co_await std::move(install);
  if (!done) co_return Unexpected(std::move(done.error()));
  // "null" is the JSON text of an answer that carries no value.
  co_return std::string("null");
}

async::Task<Result<std::string>> body_list_profiles(Context) {
  auto out = co_await list_body(content::CommunityList::Profiles);
  co_return out;
}

async::Task<Result<std::string>> body_fetch_news(Context) {
  auto out = co_await list_body(content::CommunityList::News);
  co_return out;
}

async::Task<Result<std::string>> body_fetch_launcher_surfaces(Context) {
  auto out = co_await list_body(content::CommunityList::Surfaces);
  co_return out;
}

}  // namespace qv::commands
