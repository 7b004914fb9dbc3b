/*
 * Turns a profile's loader choice into a main class and a list of library install items. Vanilla
 * returns before any request, and the other unsupported kinds return a Launch error. Fabric first
 * fetches the loader list when no version is fixed, then fetches the profile for that game and
 * loader version. Each profile library's Maven coordinate goes through maven_library_path, which
 * gives both its download address and its local path under "libraries/".
 */
#include "core/game/fabric.hpp"

#include "core/download.hpp"
#include "core/game/records.hpp"

namespace qv::game {

// Empty pieces are kept, and pieces beyond the fourth are ignored. For example,
// "net.fabricmc:fabric-loader:0.15.0" gives
// "net/fabricmc/fabric-loader/0.15.0/fabric-loader-0.15.0.jar".
std::optional<std::string> maven_library_path(std::string_view coordinate) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t colon = coordinate.find(':', start);
    parts.push_back(coordinate.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  // A coordinate with no colon, or only one, yields none.
  if (parts.size() < 3) return std::nullopt;
  std::string group(parts[0]);
  for (char& c : group) {
    if (c == '.') c = '/';
  }
  const std::string artifact(parts[1]);
  const std::string version(parts[2]);
  // The fourth piece is appended as a classifier, so "g:a:1:natives" ends in "a-1-natives.jar".
  const std::string suffix = parts.size() >= 4 ? "-" + std::string(parts[3]) : std::string();
  return group + "/" + artifact + "/" + version + "/" + artifact + "-" + version + suffix + ".jar";
}

namespace {

std::string unsupported_text(std::string_view name) {
  return std::string(name) +
         " 로더는 아직 미지원 — installer 기반 부트스트랩은 후속 phase. 현재 운영 프로필(VANILLA/FABRIC)만 실행 가능.";
}

std::string trim_trailing_slashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

async::Task<Result<LoaderSetup>> resolve_loader(Services services, LoaderChoice loader, std::string game_version) {
  switch (loader.kind) {
    case LoaderKind::Vanilla:
      co_return LoaderSetup{};
    case LoaderKind::Forge:
      co_return Unexpected(launch_error(unsupported_text("Forge")));
    case LoaderKind::Quilt:
      co_return Unexpected(launch_error(unsupported_text("Quilt")));
    case LoaderKind::Neoforge:
      co_return Unexpected(launch_error(unsupported_text("Neoforge")));
    case LoaderKind::Fabric:
      break;
  }
  const std::string base = services.endpoints.fabric_meta_base + "/v2";

  // A fixed version that is empty is treated like no version, so the list is fetched.
  std::string loader_version = loader.version.value_or("");
  if (loader_version.empty()) {
    // Arguments are named locals: GCC 12 mishandles temporaries inside a co_await expression.
    std::string url = base + "/versions/loader/" + game_version;
    std::string label = "fabric-loader-list";
    std::optional<ExpectedDigest> digest;
    auto download = download_with_retry(services, std::move(url), std::move(label), std::nullopt, std::move(digest));
    auto body = co_await std::move(download);
    if (!body) co_return Unexpected(std::move(body.error()));
    auto list = parse_loader_list(*body);
    if (!list) co_return Unexpected(launch_error("Fabric 로더 목록 파싱 실패: " + list.error().message()));
    if (list->empty()) co_return Unexpected(launch_error("MC " + game_version + " 용 Fabric 로더 버전 없음"));
    // The first entry is the fallback when the list has no stable build; otherwise the first
    // stable one in list order wins.
    const LoaderVersionEntry* chosen = &list->front();
    for (const auto& e : *list) {
      if (e.loader.stable) {
        chosen = &e;
        break;
      }
    }
    loader_version = chosen->loader.version;
  }

  std::string url = base + "/versions/loader/" + game_version + "/" + loader_version + "/profile/json";
  std::string label = "fabric-profile";
  std::optional<ExpectedDigest> digest;
  auto download = download_with_retry(services, std::move(url), std::move(label), std::nullopt, std::move(digest));
  auto body = co_await std::move(download);
  if (!body) co_return Unexpected(std::move(body.error()));
  auto profile = parse_fabric_profile(*body);
  if (!profile) co_return Unexpected(launch_error("Fabric profile 파싱 실패: " + profile.error().message()));

  LoaderSetup setup;
  setup.main_class = profile->main_class;
  // One unresolvable coordinate fails the whole setup, so no partial library list is returned.
  for (auto& lib : profile->libraries) {
    auto path = maven_library_path(lib.name);
    if (!path) co_return Unexpected(launch_error("Fabric 라이브러리 maven 좌표 해석 실패: " + lib.name));
    setup.loader_libraries.push_back(
        LoaderLibraryItem{trim_trailing_slashes(lib.url) + "/" + *path, "libraries/" + *path, std::move(lib.sha1)});
  }
  co_return setup;
}

}  // namespace qv::game
