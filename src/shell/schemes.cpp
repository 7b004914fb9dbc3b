// The two URI schemes: the interface's own origin, served from the embedded files, and the game-asset
// scheme, whose requests the asset handler answers through an AssetResponder from any thread.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <thread>

#include "shell/assets.hpp"
#include "shell/state.hpp"
#include "shell/url_policy.hpp"
#include "util/diag.hpp"

namespace qv::shell {

namespace {

// -- the interface's own origin --------------------------------------------------------------------------

void finish_scheme(WebKitURISchemeRequest* request, int status, const char* reason, std::string_view type,
                   std::string body, const std::vector<std::pair<std::string, std::string>>& headers) {
  // The body moves into a heap string whose buffer the GBytes wraps without copying; the free
  // function deletes that string only when the last reference to the bytes is released, since the
  // stream and response can outlive this call.
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(resp, static_cast<guint>(status), reason);
  std::string t(type);
  // The content type is set on the response and also sent as a Content-Type header beside the
  // extra headers.
  webkit_uri_scheme_response_set_content_type(resp, t.c_str());
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(h, "Content-Type", t.c_str());
  for (const auto& [k, v] : headers) soup_message_headers_append(h, k.c_str(), v.c_str());
  webkit_uri_scheme_response_set_http_headers(resp, h);
  webkit_uri_scheme_request_finish_with_response(request, resp);
  // Only this function's own references are released here; the body string lives on until the
  // GBytes' last reference goes.
  g_object_unref(resp);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

std::string decoded_path(WebKitURISchemeRequest* request) {
  const char* p = webkit_uri_scheme_request_get_path(request);
  if (!p) return {};
  gchar* d = g_uri_unescape_string(p, nullptr);
  if (!d) return {};  // holds an escaped NUL or is malformed
  std::string s(d);
  g_free(d);
  return s;
}

#ifdef QV_AUTOMATION
// Test builds only: with QV_UI_FILES_DIR set, the interface's files are read from that folder (a copy of the
// interface build) instead of the embedded table, so that an end-to-end test can take a file away and put it
// back while the program runs. `path` is a table path: absolute, without "..".
const std::optional<std::string>& test_files_dir() {
  // The variable is read once, on first use, and kept for the process; an empty value counts as
  // unset.
  static const std::optional<std::string> dir = []() -> std::optional<std::string> {
    const char* v = std::getenv("QV_UI_FILES_DIR");
    if (!v || !*v) return std::nullopt;
    return std::string(v);
  }();
  return dir;
}

std::optional<std::string> read_test_file(const std::string& dir, const std::string& path) {
  std::error_code ec;
  // The path is joined by plain string concatenation, so it must begin with '/'; a folder or
  // missing file gives nullopt, and the error_code form keeps the check from throwing.
  if (path.empty() || !std::filesystem::is_regular_file(dir + path, ec)) return std::nullopt;
  std::ifstream in(dir + path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
#endif

// The content of the interface file at a table path: from the embedded table, or in a test build from
// QV_UI_FILES_DIR when that is set. Fails with the status to answer (404 or 500).
qv::expected<std::string, int> interface_file(const Application::Impl* s, const std::string& path) {
#ifdef QV_AUTOMATION
  // With the folder set, the embedded table is never consulted and any unreadable file answers
  // 404, never 500.
  if (const auto& dir = test_files_dir()) {
    if (auto file = read_test_file(*dir, path)) return std::move(*file);
    return qv::unexpected(404);
  }
#endif
  const config::EmbeddedFile* f = path.empty() ? nullptr : find_file(s->ctx.assets, path);
  if (!f) return qv::unexpected(404);
  // Table entries are brotli-compressed and decoded to their recorded original size; a decode
  // failure is logged and answered 500, since the file exists but cannot be produced.
  auto body = brotli_decode({f->data, f->size}, f->original_size);
  if (!body) {
    diag("embedded file " + path + ": " + body.error());
    return qv::unexpected(500);
  }
  return std::move(*body);
}

void on_app_scheme(WebKitURISchemeRequest* request, gpointer data) {
  auto* s = static_cast<Application::Impl*>(data);
  // Every answer of this scheme, errors included, carries these two headers.
  const std::vector<std::pair<std::string, std::string>> common = {{"X-Content-Type-Options", "nosniff"},
                                                                   {"Cache-Control", "no-cache"}};
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!uri || !is_app_uri(uri)) {
    finish_scheme(request, 404, "Not Found", "text/plain; charset=utf-8", "not found", common);
    return;
  }
  // A missing method is allowed; only GET and HEAD are served, so e.g. a POST is answered 405.
  if (method && std::strcmp(method, "GET") != 0 && std::strcmp(method, "HEAD") != 0) {
    finish_scheme(request, 405, "Method Not Allowed", "text/plain; charset=utf-8", "method not allowed", common);
    return;
  }
  // Percent escapes are undone before the table mapping; a path that fails to decode becomes
  // empty.
  std::string path = table_path(decoded_path(request));
  auto body = interface_file(s, path);
  if (!body) {
    // interface_file fails only with 404 or 500; anything other than 404 is answered as an
    // internal error.
    if (body.error() == 404) {
      finish_scheme(request, 404, "Not Found", "text/plain; charset=utf-8", "not found", common);
    } else {
      finish_scheme(request, 500, "Internal Server Error", "text/plain; charset=utf-8", "internal error", common);
    }
    return;
  }
  auto headers = common;
  std::string_view type = content_type_for(path);
  // The policy header goes only on HTML; e.g. "text/html; charset=utf-8" gets it, a script file
  // does not.
  if (type.starts_with("text/html")) headers.emplace_back("Content-Security-Policy", s->ctx.config.csp);
  finish_scheme(request, 200, "OK", type, std::move(*body), headers);
}

}  // namespace

// -- the game-asset scheme -----------------------------------------------------------------------------------

namespace {

// Any status not listed gets the reason "Error"; e.g. 302 or 416.
const char* reason_for(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 500:
      return "Internal Server Error";
    default:
      return "Error";
  }
}

// Finishes a request with these headers only; the body stays shared with its owner until WebKit is done.
void finish_scheme_shared(WebKitURISchemeRequest* request, int status,
                          const std::vector<std::pair<std::string, std::string>>& headers,
                          std::shared_ptr<const std::string> body) {
  // A heap copy of the shared pointer keeps the string alive while the GBytes points into it, so
  // one body can back several responses without copying; the free function deletes that copy.
  auto* owner = new std::shared_ptr<const std::string>(std::move(body));
  const std::string& b = **owner;
  GBytes* bytes = g_bytes_new_with_free_func(
      b.data(), b.size(), [](gpointer p) { delete static_cast<std::shared_ptr<const std::string>*>(p); }, owner);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(resp, static_cast<guint>(status), reason_for(status));
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [k, v] : headers) {
    // The content type comes from a Content-Type header matched without regard to case; every
    // header, that one included, is also appended as sent.
    if (g_ascii_strcasecmp(k.c_str(), "Content-Type") == 0) webkit_uri_scheme_response_set_content_type(resp, v.c_str());
    soup_message_headers_append(h, k.c_str(), v.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(resp, h);
  webkit_uri_scheme_request_finish_with_response(request, resp);
  g_object_unref(resp);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

// Holds its own reference on the request from construction until the destructor's queued work
// releases it; done makes the request finished at most once, whichever of respond, respond_with or
// the destructor gets there first.
struct AssetResponder::State {
  State(WebKitURISchemeRequest* r, MainQueue* q)
      : request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(r))), queue(q), main_thread(std::this_thread::get_id()) {}
  // Runs the finishing work at once on the main thread (an answer found while the request is handed over),
  // else through the queue.
  void finish(std::function<void()> work) {
    // main_thread is the thread that built the State, where the scheme callback ran.
    if (std::this_thread::get_id() == main_thread) {
      work();
    } else {
      queue->post(std::move(work));
    }
  }
  ~State() {
    // When the last holder of the State goes without having answered, a 500 with no headers and an
    // empty body is queued so the request is still finished.
    if (!done.exchange(true)) {
      queue->post([r = request] {
        const BareAnswer a = AssetResponder::dropped_answer();
        finish_scheme_shared(r, a.status, a.headers, std::make_shared<const std::string>(a.body));
        g_object_unref(r);
      });
    } else {
      // Already answered: only the reference is released, through the same ordered queue as the
      // answer.
      queue->post([r = request] { g_object_unref(r); });
    }
  }
  WebKitURISchemeRequest* request;
  MainQueue* queue;
  std::thread::id main_thread;  // where the request arrived
  std::atomic<bool> done{false};
};

AssetResponder::AssetResponder(std::shared_ptr<State> state) : state_(std::move(state)) {}

BareAnswer AssetResponder::dropped_answer() { return BareAnswer{500, {}, ""}; }

bool AssetResponder::respond_with(int status, std::vector<std::pair<std::string, std::string>> headers,
                                  std::shared_ptr<const std::string> body) {
  // exchange lets only the first answer through; later calls, or a responder without state, return
  // false and send nothing.
  if (!state_ || state_->done.exchange(true)) return false;
  // A null body is answered as an empty one.
  if (!body) body = std::make_shared<const std::string>();
  // The closure holds the State, so the request stays referenced until the answer is written.
  state_->finish([st = state_, status, hs = std::move(headers), b = std::move(body)]() mutable {
    finish_scheme_shared(st->request, status, hs, std::move(b));
  });
  return true;
}

bool AssetResponder::respond(int status, std::string content_type, std::string body) {
  if (!state_ || state_->done.exchange(true)) return false;
  state_->finish([st = state_, status, type = std::move(content_type), b = std::move(body)]() mutable {
    // Only 200 and 404 get their own reason here; e.g. 403 goes out as "Error", unlike reason_for.
    const char* reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Error";
    // Access-Control-Allow-Origin names the interface's origin, so its pages may read these
    // answers across schemes.
    finish_scheme(
        st->request, status, reason, type, std::move(b),
        {{"X-Content-Type-Options", "nosniff"}, {"Access-Control-Allow-Origin", std::string(config::kAppOrigin)}});
  });
  return true;
}

namespace {

void on_asset_scheme(WebKitURISchemeRequest* request, gpointer data) {
  auto* s = static_cast<Application::Impl*>(data);
  AssetRequest r;
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  r.uri = uri ? uri : "";
  r.path = decoded_path(request);
  // A missing method is taken as GET; raw_path keeps the still-escaped path beside the decoded
  // one, and origin is set only when the header is present.
  r.method = method ? method : "GET";
  if (const char* raw = webkit_uri_scheme_request_get_path(request)) r.raw_path = raw;
  if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request)) {
    if (const char* origin = soup_message_headers_get_one(h, "Origin")) r.origin = std::string(origin);
  }
  // Without a handler the responder is destroyed at the end of this function, and its State's
  // destructor queues the 500 answer.
  AssetResponder responder(std::make_shared<AssetResponder::State>(request, &s->queue));
  if (s->parts.asset_handler) s->parts.asset_handler(s->app, std::move(r), std::move(responder));
}

}  // namespace

// The interface's scheme is always registered, as secure and CORS-enabled; the asset scheme is
// registered the same way, but only when an asset handler was given.
void register_schemes(Application::Impl* s) {
  WebKitSecurityManager* sec = webkit_web_context_get_security_manager(s->web);
  const std::string app_scheme(config::kAppScheme);
  webkit_web_context_register_uri_scheme(s->web, app_scheme.c_str(), on_app_scheme, s, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(sec, app_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, app_scheme.c_str());
  if (s->parts.asset_handler) {
    webkit_web_context_register_uri_scheme(s->web, s->parts.asset_scheme.c_str(), on_asset_scheme, s, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(sec, s->parts.asset_scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, s->parts.asset_scheme.c_str());
  }
}

}  // namespace qv::shell
