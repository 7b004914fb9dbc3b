/*
 * Works out which skin a player wears, makes sure its PNG is in the skins folder, and answers the
 * page with an asset path and variant. fetch_skin picks the target UUID (the given one normalised,
 * else the signed-in player's). It takes the own skin when the target matches, else a lookup
 * remembered within kLookupLifetime, else a rate-limited session-server request through look_up.
 * store_skin then fetches <hash>.png from the texture host unless the file is already there. If
 * that fails, a skin stored earlier in this run and still on disk is used, and last the game jar's
 * default skin. SkinMemory's locks are released before each await.
 */
#include "core/look/skins.hpp"

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/files.hpp"
#include "core/folders.hpp"
#include "core/http.hpp"
#include "core/look/asset_route.hpp"
#include "core/version.hpp"
#include "util/diag.hpp"
#include "util/sign/base64.hpp"

namespace qv::look {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The eight-byte PNG signature that a downloaded body must start with.
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

// A base address that does not parse gives an empty host.
std::string host_of(std::string_view base) {
  auto parts = http::parse_url(base);
  return parts ? parts->host : std::string();
}

// ordered_json keeps "assetPath" before "variant" in the text.
std::string answer(std::string_view asset_path, SkinVariant variant) {
  nlohmann::ordered_json j;
  j["assetPath"] = asset_path;
  j["variant"] = variant_text(variant);
  return j.dump();
}

void note(const SkinDeps& deps, std::string_view line) {
  if (deps.diag) deps.diag(line);
}

// --- the session-server lookup -----------------------------------------------------------------------

struct LookupOutcome {
  bool failed = false;
  std::string failure;
  std::optional<SkinRef> skin;
};

// A sliding window: stamps at least kRateWindow old are dropped, then a call is refused while
// kRateLimit remain. After 100 requests at t=0, calls are refused until t=120 s. A refused call
// records no stamp.
bool take_rate_slot(SkinMemory& m, Clock::time_point now) {
  std::lock_guard lock(m.limiter_mu);
  while (!m.requests.empty() && now - m.requests.front() >= kRateWindow) m.requests.pop_front();
  if (m.requests.size() >= kRateLimit) return false;
  m.requests.push_back(now);
  return true;
}

async::Task<LookupOutcome> look_up(SkinDeps deps, std::string id) {
  LookupOutcome out;
  // A refusal returns before anything is remembered, so the next call for this id tries again.
  if (!take_rate_slot(*deps.memory, deps.services.clock->steady_now())) {
    out.failed = true;
    out.failure = "session server 요청 한도 — 잠시 뒤 다시 시도";
    co_return out;
  }
  http::Request req =
      http::Request::get(deps.services.endpoints.session_server_base + "/session/minecraft/profile/" + id);
  req.timeout = std::chrono::seconds(10);
  req.max_body = kMaxProfileBytes;
  auto send = deps.services.http->send(std::move(req));
  http::Outcome sent = co_await std::move(send);
  // 204 and 404 are judged by their status, whatever their body (even one past the cap).
  const long answered = sent ? sent->status : sent.error().body_over_limit ? sent.error().status : 0;
  const bool no_skin = answered == 204 || answered == 404;
  // A non-error status with a body over the cap, such as 200 with 2 MiB, is reported as too large.
  // An over-cap error status such as 500 falls through to the request-failure text.
  if (!sent && !no_skin && sent.error().body_over_limit && !http::is_error_status(sent.error().status)) {
    out.failed = true;
    out.failure = "session server 응답 파싱 실패: 응답이 너무 큽니다";
    co_return out;
  }
  if (!sent && !no_skin) {
    out.failed = true;
    out.failure = "session server 요청 실패: " + sent.error().text;
    co_return out;
  }
  if (no_skin) {
    // The player has no skin, or does not exist.
  } else if (http::is_error_status(sent->status)) {
    out.failed = true;
    out.failure = "session server 거부: " + http::status_error(*sent);
    co_return out;
  } else {
    nlohmann::json profile;
    try {
      profile = nlohmann::json::parse(sent->body);
    } catch (const nlohmann::json::exception& e) {
      out.failed = true;
      out.failure = std::string("session server 응답 파싱 실패: ") + e.what();
      co_return out;
    }
    // A profile without a usable textures property gives no skin, which is remembered just like
    // 204 or 404.
    out.skin = read_textures_property(profile, host_of(deps.services.endpoints.textures_base));
  }
  const auto now = deps.services.clock->steady_now();
  std::lock_guard lock(deps.memory->lookups_mu);
  // Only successful answers reach this point, including "no skin". Entries past their lifetime are
  // pruned on each write.
  std::erase_if(deps.memory->lookups, [&](const auto& e) { return now - e.second.at >= kLookupLifetime; });
  deps.memory->lookups[id] = SkinMemory::Lookup{now, out.skin};
  co_return out;
}

// --- storing the skin file ---------------------------------------------------------------------------

async::Task<bool> exists_blocking(fs::path path) {
  // The job is a named local: GCC 12 frees a lambda temporary inside a co_await expression too early.
  auto job = [path] {
    std::error_code ec;
    return fs::exists(path, ec);
  };
  auto run = async::run_blocking(std::move(job));
  bool exists = co_await std::move(run);
  co_return exists;
}

// Makes sure <skins>/<hash>.png is there; the failure's text otherwise.
async::Task<std::optional<std::string>> store_skin(SkinDeps deps, SkinRef skin) {
  // A missing skins_dir function, or one giving no folder, is a failure.
  auto dir = deps.skins_dir ? deps.skins_dir() : std::nullopt;
  if (!dir) co_return std::string("스킨 캐시 위치 없음");
  auto path = safe_join(*dir, skin.hash + ".png");
  if (!path) co_return path.error().message();
  auto look_for = exists_blocking(*path);
  // The file's existence alone counts as stored; its content is not checked again.
  if (co_await std::move(look_for)) co_return std::nullopt;

  // The address is rebuilt from the hash on the fixed texture host; the profile's address is only checked.
  http::Request req = http::Request::get(deps.services.endpoints.textures_base + "/texture/" + skin.hash);
  req.timeout = std::chrono::seconds(10);
  req.max_body = kMaxSkinBytes;
  auto send = deps.services.http->send(std::move(req));
  http::Outcome sent = co_await std::move(send);
  if (!sent) {
    const auto& e = sent.error();
    // A small Response carrying just the status and address lets status_error format the refusal
    // the same way as on the success path.
    if (http::is_error_status(e.status)) {
      http::Response refused;
      refused.status = e.status;
      refused.url = deps.services.endpoints.textures_base + "/texture/" + skin.hash;
      co_return "스킨 다운로드 거부: " + http::status_error(refused);
    }
    // An over-cap body is "too large" only when the error marks the size as declared over the
    // limit; otherwise it is reported as not a PNG.
    if (e.body_over_limit) {
      if (e.declared_over_limit) co_return std::string("스킨 파일이 너무 큼");
      co_return std::string("스킨 파일이 PNG 가 아님");
    }
    if (e.during_body) co_return "스킨 본문 수신 실패: " + e.text;
    co_return "스킨 다운로드 실패: " + e.text;
  }
  if (http::is_error_status(sent->status)) co_return "스킨 다운로드 거부: " + http::status_error(*sent);
  const std::string& body = sent->body;
  // The body must be 8 bytes to kMaxSkinBytes and start with the PNG signature.
  if (body.size() < 8 || body.size() > kMaxSkinBytes || !std::string_view(body).starts_with(kPngSignature)) {
    co_return std::string("스킨 파일이 PNG 가 아님");
  }
  auto write = write_atomic(*path, body);
  auto written = co_await std::move(write);
  if (!written) co_return written.error().message();
  co_return std::nullopt;
}

// A skin stored for this id earlier in this run, used only when its file still exists.
async::Task<std::optional<SkinRef>> earlier_skin(SkinDeps deps, std::string id) {
  std::optional<SkinRef> known;
  {
    std::lock_guard lock(deps.memory->downloaded_mu);
    if (auto it = deps.memory->downloaded.find(id); it != deps.memory->downloaded.end()) known = it->second;
  }
  if (!known) co_return std::nullopt;
  auto dir = deps.skins_dir ? deps.skins_dir() : std::nullopt;
  if (!dir) co_return std::nullopt;
  auto path = safe_join(*dir, known->hash + ".png");
  if (!path) co_return std::nullopt;
  auto look_for = exists_blocking(*path);
  if (!co_await std::move(look_for)) co_return std::nullopt;
  co_return known;
}

// game_available blocks on the game-asset state's mutex, so it runs off the coroutine, and a throw
// counts as unavailable.
async::Task<Result<std::string>> default_skin(SkinDeps deps) {
  bool available = false;
  try {
    auto run = async::run_blocking(deps.game_available);
    available = co_await std::move(run);
  } catch (...) {
    available = false;
  }
  if (!available) {
    co_return Unexpected(other_error("게임 재료 없음 — 이 PC 에 받은 게임 파일이 없거나 그 항목이 없습니다"));
  }
  // The default is the jar's skin with the classic variant.
  co_return answer(kDefaultSkinPath, SkinVariant::Classic);
}

}  // namespace

std::string_view variant_text(SkinVariant v) { return v == SkinVariant::Slim ? "slim" : "classic"; }

std::optional<SkinRef> read_textures_property(const nlohmann::json& profile, std::string_view textures_host) {
  if (!profile.is_object()) return std::nullopt;
  auto props = profile.find("properties");
  if (props == profile.end() || !props->is_array()) return std::nullopt;
  const nlohmann::json* textures = nullptr;
  // Only the first property named "textures" is read.
  for (const auto& p : *props) {
    if (p.is_object() && p.contains("name") && p["name"] == "textures") {
      textures = &p;
      break;
    }
  }
  if (!textures) return std::nullopt;
  auto value = textures->find("value");
  if (value == textures->end() || !value->is_string()) return std::nullopt;
  auto decoded = base64_decode(value->get_ref<const std::string&>());
  if (!decoded) return std::nullopt;
  // Parsing without exceptions gives a discarded value on bad JSON instead of throwing.
  auto doc = nlohmann::json::parse(*decoded, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  auto all = doc.find("textures");
  if (all == doc.end() || !all->is_object()) return std::nullopt;
  auto skin = all->find("SKIN");
  if (skin == all->end() || !skin->is_object()) return std::nullopt;
  auto url = skin->find("url");
  if (url == skin->end() || !url->is_string()) return std::nullopt;
  auto hash = skin_hash_from_url(url->get_ref<const std::string&>(), textures_host);
  if (!hash) return std::nullopt;
  SkinRef ref{*hash, SkinVariant::Classic};
  const auto model = nlohmann::json::json_pointer("/metadata/model");
  // The variant is slim only when metadata.model is exactly "slim"; it is classic otherwise.
  if (skin->contains(model) && (*skin)[model] == "slim") ref.variant = SkinVariant::Slim;
  return ref;
}

async::Task<Result<std::string>> fetch_skin(SkinDeps deps, std::optional<std::string> uuid) {
  // Without a shared folder the call fails with that error before anything else.
  if (auto shared = shared_dir(deps.services); !shared) co_return Unexpected(shared.error());
  std::optional<std::string> given;
  if (uuid) {
    // A UUID that does not normalise is rejected. With no UUID given, the signed-in player's is
    // used; with neither, the default skin is answered.
    given = normalize_mc_uuid(*uuid);
    if (!given) co_return Unexpected(other_error("잘못된 MC UUID"));
  }
  const OwnSkinView own = deps.own_skin ? deps.own_skin() : OwnSkinView{};
  std::optional<std::string> target = given ? given : own.uuid;
  if (!target) {
    auto fallback = default_skin(deps);
    co_return co_await std::move(fallback);
  }

  std::optional<SkinRef> found;
  // The own record is used only when it has a skin; otherwise the own UUID goes through the lookup
  // like any other.
  if (own.uuid && *target == *own.uuid && own.skin) {
    found = own.skin;
  } else {
    bool cached = false;
    {
      const auto now = deps.services.clock->steady_now();
      std::lock_guard lock(deps.memory->lookups_mu);
      // A remembered "no skin" also counts as cached: found stays empty, no request is made and
      // the fallbacks follow.
      if (auto it = deps.memory->lookups.find(*target);
          it != deps.memory->lookups.end() && now - it->second.at < kLookupLifetime) {
        cached = true;
        found = it->second.skin;
      }
    }
    if (!cached) {
      auto lookup = look_up(deps, *target);
      LookupOutcome looked = co_await std::move(lookup);
      // A failed lookup is only noted; the earlier-skin and default fallbacks still answer.
      if (looked.failed) note(deps, "스킨 조회 실패: " + looked.failure);
      found = looked.skin;
    }
  }

  if (found) {
    auto store = store_skin(deps, *found);
    auto failure = co_await std::move(store);
    if (!failure) {
      {
        std::lock_guard lock(deps.memory->downloaded_mu);
        // Recorded under the target id so earlier_skin can reuse it when a later lookup or
        // download fails.
        deps.memory->downloaded[*target] = *found;
      }
      co_return answer("skin/" + found->hash + ".png", found->variant);
    }
    note(deps, *failure);
  }
  auto find_earlier = earlier_skin(deps, *target);
  if (auto earlier = co_await std::move(find_earlier)) {
    co_return answer("skin/" + earlier->hash + ".png", earlier->variant);
  }
  auto fallback = default_skin(deps);
  co_return co_await std::move(fallback);
}

SkinMemory& process_skin_memory() {
  // A function-local static, built on the first call with thread-safe initialisation.
  static SkinMemory memory;
  return memory;
}

SkinSources& skin_sources() {
  static SkinSources sources;
  return sources;
}

}  // namespace qv::look
