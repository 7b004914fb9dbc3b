/*
 * Sends HTTP requests through libcurl on the process-wide engine and turns each result into a
 * Response or a TransportError. Client::perform loops over hops. Each hop, built in one_hop, gets
 * a fresh easy handle that collects headers through on_header and the body through a limited
 * BodyBuffer. Engine::perform then blocks until the engine's thread has run that handle. Redirects
 * are followed here rather than by libcurl, so perform can drop credentials across origins, refuse
 * https-to-http steps and rewrite the method. Client::send runs perform on the blocking pool; the
 * rest matches header names, parses URLs and words status and limit errors.
 */
#include "core/http.hpp"

#include "core/http_body.hpp"
#include "core/http_limits.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>

#include "core/http_engine.hpp"

namespace qv::http {
// Lengths must match first; each byte goes through unsigned char before tolower, so bytes above
// 127 never reach it as negative values.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A linear scan that returns a copy of the first match; later duplicates are ignored, and nullopt
// means absent, not empty.
std::optional<std::string> find_header(const std::vector<Header>& hs, std::string_view name) {
  for (const auto& h : hs) {
    if (iequals(h.name, name)) return h.value;
  }
  return std::nullopt;
}

namespace {

// Works on its own copy, byte by byte, with the same unsigned char cast as iequals.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// What one hop's callbacks write into: the headers since the latest status line and the body held
// to its limit. The response part is filled only after a successful transfer.
struct Transfer {
  Response response;
  std::vector<Header> headers;
  detail::BodyBuffer body;
};

// The piece is size*n bytes; take also sees the headers received so far, so the first piece can
// check Content-Length.
size_t on_body(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  // Returning less than was given makes libcurl end the transfer with a write error.
  return t->body.take(std::string_view(data, size * n), t->headers) ? size * n : 0;
}

// libcurl calls this once per header line, including the status line and the blank line that ends
// the block.
size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    t->headers.clear();  // an interim answer (100 Continue) or a new status line
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    t->headers.push_back(Header{std::string(line.substr(0, colon)), std::string(value)});
  }
  // Returning the full length keeps the transfer going; any other count would abort it.
  return size * n;
}

}  // namespace

// The method keeps its default "GET"; there are no headers and no body.
Request Request::get(std::string url) {
  Request r;
  r.url = std::move(url);
  return r;
}

Request Request::post_json(std::string url, std::string json_body) {
  Request r;
  r.method = "POST";
  r.url = std::move(url);
  r.headers.push_back(Header{"Content-Type", "application/json"});
  r.body = std::move(json_body);
  return r;
}

void Request::remove_header(std::string_view name) {
  std::erase_if(headers, [&](const Header& h) { return iequals(h.name, name); });
}

// Removing first leaves exactly one header of that name and moves it to the end of the list.
void Request::set_header(std::string_view name, std::string value) {
  remove_header(name);
  headers.push_back(Header{std::string(name), std::move(value)});
}

std::optional<std::string> Request::header(std::string_view name) const { return find_header(headers, name); }
std::optional<std::string> Response::header(std::string_view name) const { return find_header(headers, name); }

// Every client runs its transfers on the process's connections.
struct Client::Shared {
  // Engine::process never destroys its engine, so this reference stays valid for the life of every
  // Client.
  Engine& engine = Engine::process();
};

Client::Client(ClientOptions options) : options_(std::move(options)), shared_(std::make_unique<Shared>()) {}

Client::~Client() = default;

namespace {

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// One hop: sends exactly this request, without following redirects.
qv::expected<Transfer, TransportError> one_hop(const ClientOptions& o, Engine& engine, const Request& r,
                                               std::optional<std::chrono::milliseconds> timeout,
                                               std::string* redirect_to) {
  // A new easy handle per hop. The unique_ptr cleans it up on every return path, which comes only
  // after Engine::perform has seen the handle leave the engine.
  std::unique_ptr<CURL, EasyDeleter> h(curl_easy_init());
  if (!h) return qv::unexpected(TransportError{"HTTP 요청을 준비할 수 없습니다"});
  CURL* c = h.get();
  Transfer t;
  // The request's own max_body wins; otherwise the default kMaxAnswerBytes, 4 MiB.
  t.body.limit = r.max_body.value_or(kMaxAnswerBytes);
  // libcurl writes its detailed message here; zeroing it makes an empty first byte mean no
  // message.
  char errbuf[CURL_ERROR_SIZE] = {0};

  curl_slist* raw = nullptr;
  bool has_content_type = false;
  // Headers go out in the request's order. curl_slist_append copies each string, so the temporary
  // built per header may end at once.
  for (const auto& hd : r.headers) {
    if (iequals(hd.name, "Content-Type")) has_content_type = true;
    raw = curl_slist_append(raw, (hd.name + ": " + hd.value).c_str());
  }
  // No "Expect: 100-continue" round trip, and no form content type on a POST without a body.
  raw = curl_slist_append(raw, "Expect:");
  // An empty value after the colon makes libcurl drop the header it would otherwise add itself.
  if (!has_content_type) raw = curl_slist_append(raw, "Content-Type:");
  std::unique_ptr<curl_slist, ListDeleter> list(raw);

  curl_easy_setopt(c, CURLOPT_URL, r.url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  // libcurl uses no signals for its time-outs, which matters because the transfer runs on the
  // engine's thread, not the caller's.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // A URL with any other scheme fails as a transport error.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // A 3xx arrives as an answer, and CURLINFO_REDIRECT_URL below gives its target to
  // Client::perform.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, o.user_agent.c_str());
  // An empty string asks for every coding libcurl supports and has it decode the body. That is why
  // BodyBuffer ignores Content-Length under a Content-Encoding.
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connect_timeout.count()));
  // With a floor of 1 byte per second, a hop that moves less than that for LOW_SPEED_TIME seconds
  // fails.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  const auto stall = r.stall_timeout.value_or(o.stall_timeout);
  // Rounded up to whole seconds, at least 1: 1500 ms gives (1500 + 999) / 1000 = 2 s, and 0 ms
  // gives 1 s.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>((stall.count() + 999) / 1000)));
  if (r.exact_target) curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
  // The part of the overall deadline still left. It is clamped to 1 ms because 0 would mean no
  // limit to libcurl.
  if (timeout) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, std::max(1L, static_cast<long>(timeout->count())));
  if (!o.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, o.ca_file.c_str());
  // The list must outlive the transfer; it lives to the end of this function, past engine.perform.
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
  // Both callbacks get &t. This local outlives the transfer because engine.perform returns only
  // after the handle has left the engine.
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);

  if (r.method == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else if (r.method == "HEAD") {
    // NOBODY makes libcurl send HEAD and expect no body.
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, r.method.c_str());
  }
  // POST, PUT and PATCH always carry a body, an empty one when none is set. Any other method sends
  // one only when body is set.
  if (r.body || r.method == "POST" || r.method == "PUT" || r.method == "PATCH") {
    // The const reference keeps the empty temporary alive to the end of the block.
    const std::string& b = r.body ? *r.body : std::string();
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(b.size()));
    // COPYPOSTFIELDS copies the data, so b need not outlive this block.
    curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, b.c_str());
    // Setting post fields switches libcurl to POST, so any other verb is set again here.
    if (r.method != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, r.method.c_str());
  }

  // Blocks until the engine's thread has run the handle to its end.
  CURLcode rc = engine.perform(c);
  long status = 0;
  // Read even on failure: a non-zero code means a status line had arrived, which is what
  // during_body records.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (rc != CURLE_OK) {
    TransportError e;
    e.timed_out = rc == CURLE_OPERATION_TIMEDOUT;
    e.connect_failed = rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST ||
                       rc == CURLE_COULDNT_RESOLVE_PROXY || rc == CURLE_SSL_CONNECT_ERROR ||
                       rc == CURLE_PEER_FAILED_VERIFICATION;
    e.during_body = status != 0;
    const bool dropped = rc == CURLE_RECV_ERROR || rc == CURLE_SEND_ERROR || rc == CURLE_GOT_NOTHING ||
                         rc == CURLE_PARTIAL_FILE || rc == CURLE_HTTP2 || rc == CURLE_HTTP2_STREAM;
    // The kind leads the text in words that the interface and the error codes recognise as a network
    // failure; curl's own words ("Couldn't connect to server") are not among them.
    if (e.timed_out) {
      e.text = "시간 초과 (timed out): ";
    } else if (e.connect_failed) {
      e.text = "연결 실패 (connection failed): ";
    } else if (dropped) {
      e.text = "연결 끊김 (connection lost): ";
    }
    // The kind prefix, if any, then libcurl's text for the code, then errbuf's detail when one was
    // written.
    e.text += curl_easy_strerror(rc);
    if (errbuf[0]) e.text += std::string(": ") + errbuf;
    e.status = status;
    // A body over the limit makes on_body return 0, so rc is a write error. The limit text then
    // replaces everything built above.
    if (t.body.over_limit) {
      e.text = over_limit_text(t.body.limit);
      e.body_over_limit = true;
      e.declared_over_limit = t.body.declared_over_limit;
    }
    return qv::unexpected(std::move(e));
  }
  t.response.status = status;
  char* eff = nullptr;
  curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &eff);
  // This is the URL this hop asked for, since libcurl follows nothing here; the request URL is the
  // fallback.
  t.response.url = eff ? eff : r.url;
  char* loc = nullptr;
  // REDIRECT_URL is the Location resolved against this hop's URL. Without one, next stays empty
  // and perform returns the 3xx as it is.
  if (redirect_to && curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &loc) == CURLE_OK && loc) *redirect_to = loc;
  return t;
}

bool is_redirect(long s) { return s == 301 || s == 302 || s == 303 || s == 307 || s == 308; }

}  // namespace

Outcome Client::perform(const Request& request) const {
  using clock = std::chrono::steady_clock;
  // One deadline for all hops together; each hop gets only what remains of it.
  const auto deadline = request.timeout ? std::optional(clock::now() + *request.timeout) : std::nullopt;
  // A copy, since later hops rewrite its URL, method, body and headers.
  Request cur = request;
  for (int hop = 0;; ++hop) {
    std::optional<std::chrono::milliseconds> left;
    if (deadline) {
      left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - clock::now());
      // Checked before every hop, so a deadline used up by earlier hops fails without another
      // connection; the true sets timed_out.
      if (left->count() <= 0) return qv::unexpected(TransportError{"요청 시간 초과 (timed out)", true});
    }
    std::string next;
    auto t = one_hop(options_, shared_->engine, cur, left, &next);
    if (!t) return qv::unexpected(std::move(t.error()));
    // The hop's headers and body move into its response. For a followed redirect they are dropped
    // when the loop goes on.
    t->response.headers = std::move(t->headers);
    t->response.body = std::move(t->body.body);
    // A non-redirect status, a redirect status without a Location, or any answer to an
    // exact_target request is the final response.
    if (!is_redirect(t->response.status) || next.empty() || cur.exact_target) return std::move(t->response);

    // hop counts the redirects followed so far. With max_redirects 10, answers 1 to 10 may
    // redirect, and an eleventh 3xx fails here.
    if (hop >= options_.max_redirects) return qv::unexpected(TransportError{"리다이렉트가 너무 많습니다"});
    auto from = parse_url(cur.url);
    auto to = parse_url(next);
    if (!from || !to || (to->scheme != "http" && to->scheme != "https")) {
      return qv::unexpected(TransportError{"잘못된 리다이렉트 주소"});
    }
    // An https request never steps down to plain http.
    if (from->scheme == "https" && to->scheme != "https") {
      return qv::unexpected(TransportError{"https 에서 http 로의 리다이렉트 거부"});
    }
    // Credentials stay with the origin they were meant for.
    if (!same_origin(*from, *to)) {
      cur.remove_header("Authorization");
      cur.remove_header("Cookie");
    }
    long s = t->response.status;
    // 303 turns any method but HEAD into GET, while 301 and 302 turn only a POST into one. 307 and
    // 308 keep method and body. Content-Type goes with the dropped body.
    if ((s == 303 && cur.method != "HEAD") || ((s == 301 || s == 302) && cur.method == "POST")) {
      cur.method = "GET";
      cur.body.reset();
      cur.remove_header("Content-Type");
    }
    cur.url = std::move(next);
  }
}

async::Task<Outcome> Client::send(Request request) const {
  const Client* self = this;
  // The lambda holds the Client pointer and owns the moved request. The caller's Request is not
  // referenced, but the Client must outlive the await.
  auto job = [self, r = std::move(request)] { return self->perform(r); };
  auto run = async::run_blocking(std::move(job));
  Outcome out = co_await std::move(run);
  co_return out;
}

std::string over_limit_text(std::size_t limit) {
  // Picks the largest unit that divides the limit evenly. For example, 4194304 gives "4 MiB", 3072
  // gives "3 KiB", 1000 gives "1000 B", and 0 gives "0 MiB".
  std::string size = limit % (std::size_t{1} << 20) == 0 ? std::to_string(limit >> 20) + " MiB"
                     : limit % 1024 == 0                   ? std::to_string(limit >> 10) + " KiB"
                                                           : std::to_string(limit) + " B";
  return "응답 본문이 한도(" + size + ")를 넘었습니다";
}

bool is_error_status(long status) { return status >= 400 && status <= 599; }

// Unknown codes give an empty view, which status_error takes to mean no phrase.
std::string_view reason_phrase(long s) {
  switch (s) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 102:
      return "Processing";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non-Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 207:
      return "Multi-Status";
    case 208:
      return "Already Reported";
    case 226:
      return "IM Used";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 425:
      return "Too Early";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      return "";
  }
}

// With no phrase only the number stays, e.g. 299 gives "299 (url)".
std::string status_error(const Response& r) {
  std::string s = std::to_string(r.status);
  if (auto p = reason_phrase(r.status); !p.empty()) {
    s += ' ';
    s += p;
  }
  s += " (" + r.url + ")";
  return s;
}

std::optional<UrlParts> parse_url(std::string_view url) {
  // An embedded NUL is refused first, because the text reaches libcurl as a C string and would be
  // cut there.
  if (url.find('\0') != std::string_view::npos) return std::nullopt;
  CURLU* u = curl_url();
  if (!u) return std::nullopt;
  // Frees the URL handle on every return below.
  struct Guard {
    CURLU* u;
    ~Guard() { curl_url_cleanup(u); }
  } g{u};
  std::string text(url);
  if (curl_url_set(u, CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
  // Copies libcurl's allocated string and frees it; an absent part gives nullopt.
  auto part = [&](CURLUPart p, unsigned flags) -> std::optional<std::string> {
    char* out = nullptr;
    if (curl_url_get(u, p, &out, flags) != CURLUE_OK || !out) return std::nullopt;
    std::string s(out);
    curl_free(out);
    return s;
  };
  UrlParts parts;
  auto scheme = part(CURLUPART_SCHEME, 0);
  auto host = part(CURLUPART_HOST, 0);
  auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || host->empty()) return std::nullopt;
  parts.scheme = lower(*scheme);
  parts.host = lower(*host);
  // Parsed from libcurl's decimal text; 0 only when no port could be read.
  parts.port = port ? std::strtol(port->c_str(), nullptr, 10) : 0;
  // Either a user or a password counts as userinfo.
  parts.has_userinfo = part(CURLUPART_USER, 0).has_value() || part(CURLUPART_PASSWORD, 0).has_value();
  return parts;
}

bool same_origin(const UrlParts& a, const UrlParts& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

}  // namespace qv::http
