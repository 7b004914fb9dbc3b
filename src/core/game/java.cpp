/*
 * Chooses the Java executable for a launch. The player's configured path is used when it exists.
 * Otherwise the managed runtime under java_dir/component is used, installed from Mojang's runtime
 * index when its executable is missing or reached through a link. Installation plans every
 * manifest entry first, then creates folders, downloads files through ensure_files and makes
 * links. The executable is written last, so its presence marks a complete runtime. The link checks
 * keep every write inside the runtime folder.
 */
#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <limits>

#include "core/download.hpp"
#include "core/events.hpp"
#include "core/files.hpp"
#include "core/game/ensure_files.hpp"
#include "core/game/game_files.hpp"
#include "core/game/records.hpp"

namespace qv::game {

// Examples: 21 gives delta, 17 gives gamma, 11 gives alpha, and 8 or the default 0 gives
// jre-legacy.
std::string java_component_for_major(std::uint32_t major) {
  if (major >= 18) return "java-runtime-delta";
  if (major == 17) return "java-runtime-gamma";
  if (major >= 9) return "java-runtime-alpha";
  return "jre-legacy";
}

namespace {

// stat follows links, so a dangling link counts as missing.
bool exists_following_links(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

struct JavaProgress {
  AppHandle app;
  std::string profile;
  std::string component;
  // done saturates at the uint32 maximum instead of wrapping.
  std::uint32_t done = 0;
  std::uint32_t total = 0;

  void report() const {
    report_progress(app, profile, ProgressStep::Java, ProgressCount::counted(done, total),
                    "Java 런타임 " + std::to_string(done) + "/" + std::to_string(total) + " (" + component + ")");
  }
  void step() {
    if (done < std::numeric_limits<std::uint32_t>::max()) ++done;
    report();
  }
};

// Whether the way from the root to the path meets a link on disk (the path itself counts when `itself`).
// Nothing is written through a link: what a link reaches depends on the links around it.
bool passes_through_link(const std::filesystem::path& root, const std::filesystem::path& p, bool itself = false) {
  // With root /r and p /r/a/b/c, only /r/a and /r/a/b are checked, plus /r/a/b/c when itself is
  // set. A path that cannot be made relative gives an empty rel and therefore false.
  const auto rel = p.lexically_relative(root);
  std::filesystem::path at = root;
  for (auto it = rel.begin(); it != rel.end(); ++it) {
    if (!itself && std::next(it) == rel.end()) break;
    at /= *it;
    std::error_code ec;
    // A part that does not exist yet has an error status, which is not a symlink, so it counts as
    // no link.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(at, ec))) return true;
  }
  return false;
}

// A link inside the runtime: its target, relative to the link's folder, must stay inside the folder, and
// it may only climb before it descends ("../../lib/x", not "lib/../../x"): a ".." after a name climbs out
// of whatever that name is on disk, another link included, so the text alone would not say where it ends.
bool link_target_inside(const std::filesystem::path& root, const std::filesystem::path& link,
                        const std::string& target) {
  // An empty or NUL-bearing target is refused.
  if (target.empty() || target.find('\0') != std::string::npos) return false;
  std::filesystem::path t(target);
  if (t.is_absolute()) return false;
  bool descended = false;
  // "../../lib/x" passes this loop, while "lib/../x" is refused because a ".." follows a name.
  for (const auto& part : t) {
    if (part == "..") {
      if (descended) return false;
    } else if (part != "." && !part.empty()) {
      descended = true;
    }
  }
  // Example: with root /r, link /r/bin/java and target "../lib/x", the target resolves to /r/lib/x
  // and rel is "lib/x", which is accepted. A target that resolves to the root itself is refused.
  auto resolved = (link.parent_path() / t).lexically_normal();
  auto rel = resolved.lexically_relative(root.lexically_normal());
  if (rel.empty() || rel == ".") return false;
  return *rel.begin() != "..";
}

// Creates (or replaces) a link; an existing link with the same target stays. A link that cannot be made,
// whose place holds a file or folder, or whose way passes through another link, is left out, as a runtime
// without links would be.
void make_link(const std::filesystem::path& root, const std::filesystem::path& link, const std::string& target) {
  // Only the folders above the link are checked, so a link already at that place can still be
  // replaced.
  if (passes_through_link(root, link)) return;
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(link, ec);
  if (std::filesystem::is_symlink(status)) {
    // A link whose target cannot be read, or differs, falls through and is replaced.
    if (std::filesystem::read_symlink(link, ec) == target && !ec) return;
  } else if (std::filesystem::exists(status)) {
    return;
  }
  std::filesystem::create_directories(link.parent_path(), ec);
  // The link is made under a temporary sibling and renamed over its place, so an old link is
  // swapped in one step. On any failure the temporary is removed and nothing is reported.
  const auto tmp = temporary_path(link, next_temporary_number());
  std::filesystem::create_symlink(target, tmp, ec);
  if (!ec) std::filesystem::rename(tmp, link, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
  }
}

async::Task<Result<void>> on_disk_pool(std::function<Result<void>()> job) {
  auto run = async::run_blocking(std::move(job), &disk_pool());
  Result<void> r = co_await std::move(run);
  co_return r;
}

// Runs only after prepare_java_runtime has found the executable missing or behind a link. The
// whole request is taken by value, so the coroutine owns its services.
async::Task<Result<void>> install_runtime(JavaRequest req, std::string component, std::filesystem::path root,
                                          std::filesystem::path executable) {
  const Services& sv = req.services;
  // Arguments are named locals: GCC 12 mishandles temporaries inside a co_await expression.
  std::string index_url = sv.endpoints.launcher_meta_base + kJavaRuntimeIndexPath;
  std::string index_label = "java-runtime-all";
  std::optional<ExpectedDigest> no_digest;
  auto index_download =
      download_with_retry(sv, std::move(index_url), std::move(index_label), std::nullopt, std::move(no_digest));
  auto index_body = co_await std::move(index_download);
  if (!index_body) co_return Unexpected(std::move(index_body.error()));
  auto index = parse_java_runtime_index(*index_body);
  if (!index) co_return Unexpected(launch_error("java-runtime all.json 파싱 실패: " + index.error().message()));
  const std::string platform_key(req.platform.java_runtime_key);
  auto platform = index->find(platform_key);
  if (platform == index->end()) co_return Unexpected(launch_error("Java 런타임 플랫폼 미지원: " + platform_key));
  auto entries = platform->second.find(component);
  if (entries == platform->second.end())
    co_return Unexpected(launch_error("Java 런타임 component " + component + " 없음"));
  if (entries->second.empty()) co_return Unexpected(launch_error("Java 런타임 " + component + " 항목 비어 있음"));
  // Only the first entry of the component is used.
  const auto& manifest_ref = entries->second.front().manifest;

  std::string manifest_url = manifest_ref.url;
  std::string manifest_label = "java-runtime-manifest";
  // The component manifest is checked against the SHA-1 that the index gives for it.
  std::optional<ExpectedDigest> manifest_digest = ExpectedDigest{"sha1", manifest_ref.sha1};
  auto manifest_download = download_with_retry(sv, std::move(manifest_url), std::move(manifest_label), std::nullopt,
                                               std::move(manifest_digest));
  auto manifest_body = co_await std::move(manifest_download);
  if (!manifest_body) co_return Unexpected(std::move(manifest_body.error()));
  auto manifest = parse_java_component_manifest(*manifest_body);
  if (!manifest) co_return Unexpected(launch_error("java-runtime manifest 파싱 실패: " + manifest.error().message()));

  // Plan: every path is joined (and refused) before anything is written.
  std::vector<std::filesystem::path> directories;
  std::vector<FileTask> files;
  std::optional<FileTask> executable_task;
  std::vector<std::pair<std::filesystem::path, std::string>> links;
  // Entries of other types, and files without downloads, are skipped without error.
  for (const auto& [rel, entry] : manifest->files) {
    const bool is_file = entry.type == "file" && entry.downloads;
    if (!is_file && entry.type != "directory" && entry.type != "link") continue;
    if (entry.type == "file" && !entry.downloads) continue;
    // One entry path refused by safe_join aborts the install before anything is written.
    auto path = safe_join(root, rel);
    if (!path) co_return Unexpected(std::move(path.error()));
    if (entry.type == "directory") {
      directories.push_back(std::move(*path));
    } else if (entry.type == "link") {
      // A link with no target, or with a target that could leave the runtime, is dropped silently.
      if (entry.target && link_target_inside(root, *path, *entry.target)) links.emplace_back(*path, *entry.target);
    } else {
      const auto& raw = entry.downloads->raw;
      // No bytes are given, so every file that does not match is downloaded, capped at raw.size.
      FileTask t{*path, raw.url, "java:" + rel, raw.sha1, std::nullopt, entry.executable, raw.size};
      // The executable is written last: its presence means the whole runtime is there.
      if (*path == executable) {
        executable_task = std::move(t);
      } else {
        files.push_back(std::move(t));
      }
    }
  }

  // The total counts the executable too and is clamped to the uint32 range.
  JavaProgress progress{req.app, req.profile, component, 0,
                        static_cast<std::uint32_t>(std::min<std::size_t>(files.size() + (executable_task ? 1 : 0),
                                                                         std::numeric_limits<std::uint32_t>::max()))};
  progress.report();

  // Folders and files whose way passes through a link on disk (one this run made, or an earlier one) are
  // left out: nothing is written outside the runtime folder.
  std::function<Result<void>()> make_dirs = [root, dirs = std::move(directories), &files]() -> Result<void> {
    std::erase_if(files, [&](const FileTask& t) { return passes_through_link(root, t.target); });
    for (const auto& d : dirs) {
      if (passes_through_link(root, d, true)) continue;
      std::error_code ec;
      std::filesystem::create_directories(d, ec);
      if (ec) return Unexpected(launch_error("Java 디렉토리 생성 실패: " + ec.message()));
    }
    return {};
  };
  auto run_make_dirs = on_disk_pool(std::move(make_dirs));
  auto made = co_await std::move(run_make_dirs);
  if (!made) co_return Unexpected(std::move(made.error()));

  // The same counter serves both ensure_files calls, so the executable's report continues from the
  // other files' count. ensure_files never calls on_done twice at once, so step needs no lock.
  std::function<void(std::size_t)> on_done = [&progress](std::size_t) { progress.step(); };
  auto ensure = ensure_files(req.services, std::move(files), on_done);
  EnsureResult ensured = co_await std::move(ensure);
  // On failure, no links and no executable are written, so the next launch installs again.
  if (ensured.error) co_return Unexpected(std::move(*ensured.error));

  // links is copied because the executable's own link is looked up again after this job. That link
  // is skipped here so it is made last.
  std::function<Result<void>()> make_links = [root, list = links, exe = executable]() -> Result<void> {
    for (const auto& [link, target] : list) {
      if (link != exe) make_link(root, link, target);
    }
    return {};
  };
  auto run_make_links = on_disk_pool(std::move(make_links));
  auto linked = co_await std::move(run_make_links);
  if (!linked) co_return Unexpected(std::move(linked.error()));

  // A file executable is fetched alone, after the links, unless a link now lies on its way.
  if (executable_task && !passes_through_link(root, executable_task->target)) {
    std::vector<FileTask> last;
    last.push_back(std::move(*executable_task));
    auto ensure_last = ensure_files(req.services, std::move(last), on_done);
    EnsureResult exe = co_await std::move(ensure_last);
    if (exe.error) co_return Unexpected(std::move(*exe.error));
  } else {
    for (const auto& [link, target] : links) {
      if (link != executable) continue;
      std::function<Result<void>()> job = [root, l = link, t = target]() -> Result<void> {
        make_link(root, l, t);
        return {};
      };
      auto run = on_disk_pool(std::move(job));
      auto r = co_await std::move(run);
      if (!r) co_return Unexpected(std::move(r.error()));
    }
  }
  co_return Result<void>{};
}

}  // namespace

async::Task<Result<std::filesystem::path>> prepare_java_runtime(JavaRequest req) {
  // The configured path is only checked to exist, following links. It is neither made absolute nor
  // checked to be runnable.
  if (req.java_path && !req.java_path->empty()) {
    if (!exists_following_links(*req.java_path)) {
      co_return Unexpected(launch_error("설정된 Java 경로가 존재하지 않음: " + *req.java_path));
    }
    report_progress(req.app, req.profile, ProgressStep::Java, ProgressCount::finished(), "설정된 Java 사용");
    co_return std::filesystem::path(*req.java_path);
  }
  // The component named by the version file wins over the community manifest's major version.
  const std::string component =
      req.java_version ? req.java_version->component : java_component_for_major(req.java_major);
  auto root = safe_join(req.java_dir, component);
  if (!root) co_return Unexpected(std::move(root.error()));
  auto executable = safe_join(*root, req.platform.java_executable);
  if (!executable) co_return Unexpected(std::move(executable.error()));

  // The check is repeated after installing because the install drops refused or unmakeable entries
  // silently. An executable still missing or behind a link then becomes an error.
  if (!exists_following_links(*executable) || passes_through_link(*root, *executable)) {
    auto install = install_runtime(req, component, *root, *executable);
    auto installed = co_await std::move(install);
    if (!installed) co_return Unexpected(std::move(installed.error()));
    if (!exists_following_links(*executable) || passes_through_link(*root, *executable)) {
      co_return Unexpected(launch_error("Java 설치 후에도 실행 파일을 찾지 못함: " + executable->string()));
    }
  }
  report_progress(req.app, req.profile, ProgressStep::Java, ProgressCount::finished(), "Java 준비 완료");
  co_return std::move(*executable);
}

}  // namespace qv::game
