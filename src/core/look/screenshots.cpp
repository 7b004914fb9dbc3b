/*
 * Lists the PNG screenshots of a profile's game folder and builds a JSON document that holds the
 * newest ones as base64 data URLs. list_screenshot_entries scans the folder once and keeps regular
 * .png files whose names are valid UTF-8. screenshot_list_json sorts them newest first, keeps
 * kScreenshotsShown, reopens the folder and reads each file through that directory's descriptor. A
 * file that fails to read is left out, but "total" still counts every listed entry, so it can
 * exceed the items shown. list_screenshots resolves the folder from the settings and runs this
 * blocking work through run_blocking.
 */
#include "core/look/screenshots.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/folders.hpp"
#include "core/look/asset_route.hpp"
#include "core/settings.hpp"

namespace qv::look {
namespace fs = std::filesystem;

namespace {

// The extension is whatever follows the last dot, so "a.PNG" passes, while "a.png.bak" and a name
// with no dot fail.
bool png_extension(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string_view ext = name.substr(dot + 1);
  return ext.size() == 3 && std::tolower(static_cast<unsigned char>(ext[0])) == 'p' &&
         std::tolower(static_cast<unsigned char>(ext[1])) == 'n' &&
         std::tolower(static_cast<unsigned char>(ext[2])) == 'g';
}

// Times before 1970 give 0; for example tv_sec 2 with tv_nsec 500'000'000 gives 2500.
std::uint64_t millis_since_1970(const struct timespec& t) {
  if (t.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(t.tv_sec) * 1000 + static_cast<std::uint64_t>(t.tv_nsec) / 1'000'000;
}

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The file's bytes when it is, once opened without following a link, a regular file of at most
// kMaxScreenshotBytes that does not grow past that while it is read.
std::optional<std::string> read_screenshot(int dir_fd, const std::string& name) {
  // O_NOFOLLOW rejects a link that has replaced the file since listing. O_NONBLOCK keeps the open
  // of a FIFO from waiting for a writer, and fstat then rejects it as not regular.
  Fd f{::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)};
  if (f.fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxScreenshotBytes) {
    return std::nullopt;
  }
  // One byte past the stated size lets growth since fstat show up. With st_size 100, a 100-byte
  // file ends at got 100 when read returns 0; a file grown to 150 fills all 101 bytes and is
  // resized to min(202, kMaxScreenshotBytes + 1).
  std::string out(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::read(f.fd, out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    if (got > kMaxScreenshotBytes) return std::nullopt;
    if (got == out.size()) out.resize(std::min<std::size_t>(out.size() * 2, kMaxScreenshotBytes + 1));
  }
  out.resize(got);
  return out;
}

std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // sodium_base64_ENCODED_LEN counts the terminating NUL, which must not be part of the string.
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

}  // namespace

void sort_screenshots(std::vector<ScreenshotEntry>& entries) {
  // The comparison is greater-than on modified_ms, which gives newest first.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ScreenshotEntry& a, const ScreenshotEntry& b) { return a.modified_ms > b.modified_ms; });
}

std::vector<ScreenshotEntry> list_screenshot_entries(const fs::path& folder) {
  std::vector<ScreenshotEntry> out;
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return out;
  const int dir_fd = ::dirfd(dir.get());
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(dir.get());
    if (!e) break;  // the end, or an error that ends the list
    const std::string name = e->d_name;
    if (name == "." || name == ".." || !png_extension(name)) continue;
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW makes a link report itself, so it fails S_ISREG and is skipped.
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    // The name goes into JSON text, and nlohmann's dump rejects invalid UTF-8.
    if (!is_valid_utf8(name)) continue;
    out.push_back(ScreenshotEntry{name, millis_since_1970(st.st_mtim), static_cast<std::uint64_t>(st.st_size)});
  }
  return out;
}

std::string screenshot_list_json(const fs::path& folder) {
  std::vector<ScreenshotEntry> entries = list_screenshot_entries(folder);
  // Taken before trimming, so "total" reports every PNG found, not just the ones shown.
  const std::size_t total = entries.size();
  sort_screenshots(entries);
  if (entries.size() > kScreenshotsShown) entries.resize(kScreenshotsShown);

  std::string out = "{\"items\":[";
  bool first = true;
  // The folder is opened a second time for reading. If that fails, every entry is skipped and
  // items stays empty.
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  for (const ScreenshotEntry& e : entries) {
    // The listed size is only a quick filter; read_screenshot checks the size again on the opened
    // file.
    if (!dir || e.size_bytes > kMaxScreenshotBytes) continue;
    auto bytes = read_screenshot(::dirfd(dir.get()), e.file_name);
    if (!bytes) continue;
    if (!first) out += ',';
    first = false;
    out += "{\"fileName\":";
    // Dumping a JSON string gives the name quoted and escaped.
    out += nlohmann::json(e.file_name).dump();
    out += ",\"dataUrl\":\"data:image/png;base64,";
    out += base64(*bytes);
    out += "\",\"modifiedMs\":";
    out += std::to_string(e.modified_ms);
    out += ",\"sizeBytes\":";
    out += std::to_string(e.size_bytes);
    out += '}';
  }
  out += "],\"total\":";
  out += std::to_string(total);
  out += '}';
  return out;
}

async::Task<Result<std::string>> list_screenshots(Services services, std::string profile) {
  // A settings or folder error is passed on as the result without listing anything.
  auto settings = load_settings(services);
  if (!settings) co_return Unexpected(settings.error());
  auto game = game_dir(*settings, profile, services);
  if (!game) co_return Unexpected(game.error());
  fs::path folder = *game / "screenshots";
  auto job = [folder] { return screenshot_list_json(folder); };  // a named local for GCC 12
  auto run = async::run_blocking(std::move(job));
  std::string list = co_await std::move(run);
  co_return list;
}

}  // namespace qv::look
