/*
 * Streams a download into a temporary file beside the target and renames it over the target only
 * after the whole body has arrived and, when asked, its digest has matched. download_to_file runs
 * attempt_once on a blocking thread up to kAttempts times, with growing waits between tries. Each
 * attempt follows its own redirect chain with one libcurl easy handle per hop, so the token and
 * scheme rules are checked at every hop. A Sink shared by one hop's header and body callbacks
 * decides whether that body is kept, enforces the size limit, feeds the digest and writes the
 * file. The Attempt kind tells the loop whether to retry or stop.
 */
#include "core/download_stream.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string_view>

#include "core/files.hpp"
#include "core/http_engine.hpp"
#include "core/http_limits.hpp"

namespace qv {
namespace {

constexpr int kAttempts = 4;

std::chrono::milliseconds delay_before(int attempt) {
  return std::chrono::milliseconds(std::min(1000LL << (attempt - 1), 10000LL));
}

// Two lower-case hex digits per byte, high nibble first: byte 0xA5 gives "a5".
std::string to_hex(const unsigned char* p, unsigned n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (unsigned i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// Only these statuses are followed as redirects; any other status goes through the error check
// instead.
bool is_redirect(long s) { return s == 301 || s == 302 || s == 303 || s == 307 || s == 308; }

struct Attempt {
  // Retry and Mismatch let the loop try again, Mismatch marking a digest failure; Fatal ends the
  // download at once with its text.
  enum class Kind { Ok, Retry, Mismatch, Fatal };
  Kind kind = Kind::Ok;
  std::string text;  // the recorded failure (Retry, Mismatch) or the final error text (Fatal)
};

// The body of one hop goes to the temporary file only when its status is a final, successful one.
struct Sink {
  CURL* curl = nullptr;
  int fd = -1;
  EVP_MD_CTX* md = nullptr;  // none when no digest is checked
  const StreamOptions* options = nullptr;
  // Set on the hop's first body chunk: true when the status is neither a redirect nor an error.
  // Only then are bytes counted, hashed and written.
  bool keep = false;
  bool decided = false;
  // The errno of a failed write. It is checked after the transfer, before curl's own result, which
  // would then only report a write error.
  int write_errno = 0;
  std::uint64_t bytes = 0;
  std::uint64_t limit = http::kMaxDownloadBytes;  // options->max_bytes when given
  bool over_limit = false;
  // The answer names a content coding: its declared length counts the coded bytes, not those written.
  bool coded = false;
};

// Matches the header name case-insensitively and trims blanks and line ends from the value. It
// sets coded unless the value is empty or "identity"; "gzip", for example, sets it.
bool is_content_coding_header(std::string_view line, bool* coded) {
  constexpr std::string_view name = "content-encoding:";
  if (line.size() < name.size() || !http::iequals(line.substr(0, name.size()), name)) return false;
  std::string_view value = line.substr(name.size());
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.remove_suffix(1);
  *coded = !value.empty() && value != "identity";
  return true;
}

size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto* s = static_cast<Sink*>(user);
  const std::string_view line(data, size * n);
  if (line.starts_with("HTTP/")) s->coded = false;  // the headers of another answer begin
  is_content_coding_header(line, &s->coded);
  return size * n;
}

// The length the server declared for the body, when it gave one.
std::optional<std::uint64_t> declared_length(CURL* c) {
  curl_off_t length = -1;
  if (curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0) return std::nullopt;
  return static_cast<std::uint64_t>(length);
}

size_t on_body(char* data, size_t size, size_t n, void* user) {
  auto* s = static_cast<Sink*>(user);
  const size_t len = size * n;
  // The first chunk fixes the decision for the whole hop. A redirect's or error's body is then
  // swallowed by returning len, so the transfer completes and its status can be read.
  if (!s->decided) {
    long status = 0;
    curl_easy_getinfo(s->curl, CURLINFO_RESPONSE_CODE, &status);
    s->keep = !is_redirect(status) && !http::is_error_status(status);
    s->decided = true;
    if (s->keep) {
      const auto declared = declared_length(s->curl);
      // A declared length over the limit fails before any byte is written. This applies only to an
      // uncoded answer, because with decoding on, the declared length counts the coded bytes.
      // Returning 0 makes libcurl abort the transfer.
      if (declared && !s->coded && *declared > s->limit) {
        s->over_limit = true;
        return 0;
      }
      if (s->options->started) s->options->started(declared);
    }
  }
  if (!s->keep) return len;
  s->bytes += len;
  // The running count catches bodies without a declared length and decoded bodies that grow past
  // their coded length.
  if (s->bytes > s->limit) {
    s->over_limit = true;
    return 0;
  }
  if (s->md) EVP_DigestUpdate(s->md, data, len);
  size_t left = len;
  // write may take fewer bytes than asked, so the loop continues from where it stopped. It retries
  // when a signal interrupts the call.
  while (left > 0) {
    ssize_t w = ::write(s->fd, data, left);
    if (w < 0) {
      if (errno == EINTR) continue;
      s->write_errno = errno;
      return 0;  // ends the transfer with a write error
    }
    data += w;
    left -= static_cast<size_t>(w);
  }
  if (s->options->received) s->options->received(len);
  return len;
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MdDeleter {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

std::string write_failed(int err) {
  return "임시 파일 쓰기 실패: " + std::error_code(err, std::generic_category()).message();
}

// One attempt, waited for on the calling thread: every hop of the redirect chain, the body into `tmp`, the
// digest check and the rename over the target.
Attempt attempt_once(const http::ClientOptions& o, const std::string& url, const std::optional<std::string>& bearer,
                     const std::string& label, const StreamOptions& options, const std::filesystem::path& tmp,
                     const std::filesystem::path& target) {
  // The digest context lives for the whole attempt, across hops, but only the kept final body
  // feeds it. The algorithm was checked earlier to be sha1 or sha256, so anything other than sha1
  // means sha256.
  std::unique_ptr<EVP_MD_CTX, MdDeleter> md;
  if (const auto& expected = options.expected) {
    const EVP_MD* algo = expected->algorithm == "sha1" ? EVP_sha1() : EVP_sha256();
    md.reset(EVP_MD_CTX_new());
    if (!md || EVP_DigestInit_ex(md.get(), algo, nullptr) != 1) {
      return {Attempt::Kind::Fatal, "해시 계산 실패: " + expected->algorithm};
    }
  }
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return {Attempt::Kind::Fatal, write_failed(errno)};
  // Cleanup holds fd by reference, so setting fd to -1 before the explicit close keeps it from
  // closing twice. The temporary file is unlinked on every return except success.
  struct Cleanup {
    int& fd;
    const std::filesystem::path& tmp;
    bool keep_file = false;
    ~Cleanup() {
      if (fd >= 0) ::close(fd);
      if (!keep_file) ::unlink(tmp.c_str());
    }
  } cleanup{fd, tmp};

  using clock = std::chrono::steady_clock;
  // One deadline covers every hop of the attempt. Each hop gets what remains as its total timeout,
  // at least 1 ms, because 0 would mean no limit to libcurl.
  const auto deadline = clock::now() + options.attempt_timeout;
  std::string cur = url;
  // Once a redirect leaves the origin, the token is dropped for all later hops, because each hop
  // rebuilds its header list from this flag.
  bool with_token = bearer.has_value();
  for (int hop = 0;; ++hop) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
    if (left.count() <= 0) return {Attempt::Kind::Retry, "요청 실패: 요청 시간 초과"};
    std::unique_ptr<CURL, EasyDeleter> h(curl_easy_init());
    if (!h) return {Attempt::Kind::Retry, "요청 실패: HTTP 요청을 준비할 수 없습니다"};
    CURL* c = h.get();
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_slist* raw = curl_slist_append(nullptr, "Expect:");
    if (with_token) raw = curl_slist_append(raw, ("Authorization: Bearer " + *bearer).c_str());
    std::unique_ptr<curl_slist, ListDeleter> headers(raw);
    Sink sink{c, fd, md.get(), &options};
    if (options.max_bytes) sink.limit = *options.max_bytes;

    curl_easy_setopt(c, CURLOPT_URL, cur.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed by hand below, so the hop limit, the https-to-http refusal and the
    // token's origin are checked at each hop.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, o.user_agent.c_str());
    // An empty string offers every coding libcurl supports and makes it decode the body, which is
    // why Sink tracks coded.
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connect_timeout.count()));
    if (options.min_rate) {
      curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, static_cast<long>(options.min_rate->bytes_per_second)));
      curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(options.min_rate->window.count())));
    } else {
      // Without a minimum rate, a transfer is aborted when it stays below 1 byte/s for the stall
      // time in whole seconds, rounded up (1500 ms gives 2 s).
      curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
      curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME,
                       std::max(1L, static_cast<long>((o.stall_timeout.count() + 999) / 1000)));
    }
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, std::max(1L, static_cast<long>(left.count())));
    if (!o.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, o.ca_file.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &sink);

    CURLcode rc = http::Engine::process().perform(c);
    // The Sink's own failures come first, since the aborted transfer's code would only say write
    // error. Both are fatal rather than retried.
    if (sink.write_errno != 0) return {Attempt::Kind::Fatal, write_failed(sink.write_errno)};
    if (sink.over_limit) {
      return {Attempt::Kind::Fatal,
              label + " 크기 초과: " + std::to_string(sink.limit) + "바이트보다 큽니다"};
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (rc != CURLE_OK) {
      std::string text = curl_easy_strerror(rc);
      if (errbuf[0]) text += std::string(": ") + errbuf;
      // A nonzero status means an answer had begun, so the failure happened while the body was
      // being received.
      return {Attempt::Kind::Retry, (status != 0 ? "본문 수신 실패: " : "요청 실패: ") + text};
    }
    char* eff = nullptr;
    curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &eff);
    http::Response answered;
    answered.status = status;
    answered.url = eff ? eff : cur;

    char* loc = nullptr;
    if (is_redirect(status) && curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &loc) == CURLE_OK && loc) {
      // hop counts the requests already answered. With max_redirects 5, hops 0 to 4 may redirect,
      // and a sixth redirect ends the attempt.
      if (hop >= o.max_redirects) return {Attempt::Kind::Retry, "요청 실패: 리다이렉트가 너무 많습니다"};
      std::string next = loc;
      auto from = http::parse_url(cur);
      auto to = http::parse_url(next);
      if (!from || !to || (to->scheme != "http" && to->scheme != "https")) {
        return {Attempt::Kind::Retry, "요청 실패: 잘못된 리다이렉트 주소"};
      }
      if (from->scheme == "https" && to->scheme != "https") {
        return {Attempt::Kind::Retry, "요청 실패: https 에서 http 로의 리다이렉트 거부"};
      }
      if (!http::same_origin(*from, *to)) with_token = false;  // the token stays with its origin
      cur = std::move(next);
      continue;
    }
    // An error status on the final hop is retried; its body was never written.
    if (http::is_error_status(status)) return {Attempt::Kind::Retry, "HTTP 오류: " + http::status_error(answered)};
    break;
  }

  if (const auto& expected = options.expected) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    if (EVP_DigestFinal_ex(md.get(), out, &len) != 1)
      return {Attempt::Kind::Fatal, "해시 계산 실패: " + expected->algorithm};
    const std::string digest = to_hex(out, len);
    // A mismatch is retried, and the next attempt writes a fresh temporary file.
    if (digest != expected->hex) return {Attempt::Kind::Mismatch, digest_mismatch_text(label, expected->hex, digest)};
  }
  // Closing before the rename reports write errors that surface only at close, so the target path
  // only receives a file whose close succeeded.
  int closing = fd;
  fd = -1;
  if (::close(closing) != 0) return {Attempt::Kind::Fatal, write_failed(errno)};
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    return {Attempt::Kind::Fatal, "파일 교체 실패: " + std::error_code(errno, std::generic_category()).message()};
  }
  // The temporary path now names the target, so Cleanup must not unlink it.
  cleanup.keep_file = true;
  return {};
}

}  // namespace

async::Task<Result<void>> download_to_file(Services services, std::string url, std::string label,
                                           std::optional<std::string> bearer, ExpectedDigest expected,
                                           std::filesystem::path target) {
  StreamOptions options;
  options.expected = std::move(expected);
  return download_to_file(std::move(services), std::move(url), std::move(label), std::move(bearer),
                          std::move(options), std::move(target));
}

async::Task<Result<void>> download_to_file(Services services, std::string url, std::string label,
                                           std::optional<std::string> bearer, StreamOptions options,
                                           std::filesystem::path target) {
  // Checked up front so that attempt_once only ever sees the two known algorithms.
  if (options.expected && options.expected->algorithm != "sha1" && options.expected->algorithm != "sha256") {
    co_return Unexpected(sync_other("알 수 없는 해시 알고리즘: " + options.expected->algorithm));
  }
  // A token the site rules do not allow is dropped before the first request, so no hop sends it.
  if (bearer && !bearer_allowed(url, services.endpoints.site_base)) bearer.reset();

  auto make_parent = [folder = target.parent_path()]() -> std::string {
    std::error_code ec;
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    return ec ? ec.message() : std::string();
  };
  // Creating the parent folder blocks, so it runs as a blocking job; an empty message means
  // success.
  auto run_make_parent = async::run_blocking(std::move(make_parent));
  std::string parent_error = co_await std::move(run_make_parent);
  if (!parent_error.empty()) co_return Unexpected(sync_other("디렉토리 생성 실패: " + parent_error));

  const http::ClientOptions client = services.http->options();
  std::string last_failure;
  bool last_was_mismatch = false;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (attempt > 0) co_await services.clock->sleep_for(delay_before(attempt));
    // The job captures copies of everything it uses, and each attempt gets a new temporary path
    // from next_temporary_number.
    auto job = [o = client, u = url, b = bearer, l = label, so = options,
                tmp = temporary_path(target, next_temporary_number()),
                t = target] { return attempt_once(o, u, b, l, so, tmp, t); };
    auto run = async::run_blocking(std::move(job));
    Attempt a = co_await std::move(run);
    switch (a.kind) {
      case Attempt::Kind::Ok:
        co_return Result<void>{};
      case Attempt::Kind::Fatal:
        co_return Unexpected(sync_other(std::move(a.text)));
      case Attempt::Kind::Retry:
      case Attempt::Kind::Mismatch:
        // Only the last attempt's kind decides, after the loop, between the verification error and
        // the general failure text.
        last_was_mismatch = a.kind == Attempt::Kind::Mismatch;
        last_failure = std::move(a.text);
        break;
    }
  }
  if (last_was_mismatch) co_return Unexpected(sync_error(ManifestError{ManifestError::DownloadVerification{url}}));
  co_return Unexpected(sync_other(label + " 다운로드 실패(" + std::to_string(kAttempts) + "회 시도): " + last_failure));
}

}  // namespace qv
