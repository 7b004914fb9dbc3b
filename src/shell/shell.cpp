#include "shell/shell.hpp"

#include <gio/gio.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <sys/random.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "shell/assets.hpp"
#include "shell/bridge_script.hpp"
#include "shell/deep_link.hpp"
#include "shell/main_queue.hpp"
#include "shell/url_policy.hpp"
#include "util/diag.hpp"

namespace qv::shell {

using json = nlohmann::json;

namespace {

std::vector<std::string>& process_args() {
  static std::vector<std::string> args;
  return args;
}

std::string json_text(std::string_view s) {
  return json(std::string(s)).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string random_secret() {
  unsigned char bytes[16];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    GRand* r = g_rand_new();  // seeded from /dev/urandom
    for (auto& b : bytes) b = static_cast<unsigned char>(g_rand_int_range(r, 0, 256));
    g_rand_free(r);
  }
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (auto b : bytes) {
    s += hex[b >> 4];
    s += hex[b & 15];
  }
  return s;
}

std::string app_url(std::string_view page) { return std::string(config::kAppOrigin) + "/" + std::string(page); }

std::filesystem::path executable_path() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return p;
}

const config::AppContext* g_context = nullptr;

constexpr const char* kDmabufRendererVariable = "WEBKIT_DISABLE_DMABUF_RENDERER";
// Whether choose_web_renderer put the variable into the environment (rather than the user).
bool g_renderer_variable_is_ours = false;

// Opens a URI with the user's default handler, in the environment the user started the launcher with.
bool launch_default_for_uri(const char* uri, GError** err) {
  GAppLaunchContext* ctx = g_app_launch_context_new();
  prepare_launch_context(ctx);
  gboolean ok = g_app_info_launch_default_for_uri(uri, ctx, err);
  g_object_unref(ctx);
  return ok;
}

// Start-up milestones for the shell benchmark: only when QV_STARTUP_TIMING is "1" are they recorded, and
// then printed as one diagnostic line (wall-clock milliseconds) once the first command has been answered.
// Main thread only.
struct StartupTiming {
  bool on = false;
  bool printed = false;
  std::string marks;

  static StartupTiming& get() {
    static StartupTiming t = [] {
      StartupTiming s;
      const char* v = std::getenv("QV_STARTUP_TIMING");
      s.on = v && std::string_view(v) == "1";
      return s;
    }();
    return t;
  }
  void mark(std::string_view name) {
    if (!on || printed) return;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%.*s=%.3f", marks.empty() ? "" : " ", static_cast<int>(name.size()), name.data(),
                  static_cast<double>(g_get_real_time()) / 1000.0);
    marks += buf;
  }
  void first_answer() {
    if (!on || printed) return;
    mark("first-answer");
    printed = true;
    diag("startup-timing " + marks);
  }
};

}  // namespace

void mark_startup(std::string_view milestone) { StartupTiming::get().mark(milestone); }

void set_process_arguments(int argc, char** argv) { process_args().assign(argv, argv + argc); }

void choose_web_renderer() {
  if (std::getenv(kDmabufRendererVariable)) return;
  // Without the DMABuf renderer WebKit answers a WebDriver screenshot only once the page presents its
  // next frame, and a page that does not change never does: an automation session keeps WebKit's own
  // choice. Players never start the program with --automation.
  if (automation_requested()) return;
  g_renderer_variable_is_ours = setenv(kDmabufRendererVariable, "1", 0) == 0;
}

void prepare_launch_context(GAppLaunchContext* ctx) {
  if (g_renderer_variable_is_ours) g_app_launch_context_unsetenv(ctx, kDmabufRendererVariable);
}

bool automation_requested() {
  const auto& a = process_args();
  for (std::size_t i = 1; i < a.size(); ++i) {
    if (a[i] == "--automation") return true;
  }
  return false;
}

std::string updater_unavailable_text() { return "업데이트 기능은 아직 준비 중이에요"; }

std::optional<std::string> deep_link_register_all() {
  if (!g_context) return std::string("the application is not built");
  std::filesystem::path exe = executable_path();
  if (exe.empty()) return std::string("the program's own path cannot be read");
  std::filesystem::path apps = std::filesystem::path(g_get_user_data_dir()) / "applications";
  return register_deep_link_schemes(exe, apps, g_context->config.deep_link_schemes);
}

struct Builder::Parts {
  SingleInstanceCallback single_instance;
  bool deep_link = false;
  bool opener = false;
  UrlOpener open_url;
  bool updater = false;
  bool process = false;
  ManagedState managed;
  std::string asset_scheme;
  AssetHandler asset_handler;
  SetupHook setup;
  CommandHandler commands;
};

// ---------------------------------------------------------------------------------------------------------
// The running shell (one per process, never freed: tasks may still hold the application handle when the
// event loop has ended).

class ShellApp;

struct Application::Impl {
  Builder::Parts parts;
  config::AppContext ctx;
  bool automation = false;
  std::thread::id main_thread;
  GtkApplication* gapp = nullptr;
  WebKitWebContext* web = nullptr;
  WebKitUserContentManager* ucm = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool view_handed_to_automation = false;
  std::string secret;
  MainQueue queue;
  std::shared_ptr<ShellApp> app;
  RunEventCallback on_event;
  bool window_created_once = false;
  bool setup_done = false;
  bool exit_requested = false;
  bool restart = false;
  bool links_listened = false;
  std::vector<std::vector<std::string>> held_links;
  // The window is closing: it is hidden, and it goes once the commands the page sent since have answered.
  bool closing = false;
  std::atomic<int> close_commands{0};
  gint64 close_deadline = 0;

  bool on_main() const { return std::this_thread::get_id() == main_thread; }

  // -- events -------------------------------------------------------------------------------------------
  // One script call per batch: "l" is the JSON text of an array of event names and payload values,
  // alternating, so that the page parses the whole batch once. A payload that is not JSON is dropped.
  void deliver_events(std::vector<QueuedEvent>& events) {
    if (!view || !is_app_uri(webkit_web_view_get_uri(view) ? webkit_web_view_get_uri(view) : "")) return;
    // Ordered: a payload keeps its members in the order the backend wrote them.
    using ordered = nlohmann::ordered_json;
    ordered list = ordered::array();
    for (auto& e : events) {
      ordered payload = ordered::parse(e.payload, nullptr, false);
      if (payload.is_discarded()) {
        g_warning("event %s dropped: its payload is not JSON", e.name.c_str());
        continue;
      }
      list.push_back(std::move(e.name));
      list.push_back(std::move(payload));
    }
    if (list.empty()) return;
    const std::string text = list.dump(-1, ' ', false, json::error_handler_t::replace);
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&b, "{sv}", "l", g_variant_new_string(text.c_str()));
    webkit_web_view_call_async_javascript_function(
        view, kDispatchBatchBody.data(), static_cast<gssize>(kDispatchBatchBody.size()), g_variant_builder_end(&b),
        nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  void post_event(std::string name, std::string payload) { queue.post_event(std::move(name), std::move(payload)); }

  // -- deep links ---------------------------------------------------------------------------------------
  void announce_links(std::vector<std::string> links) {
    if (links.empty()) return;
    if (!links_listened) {
      held_links.push_back(std::move(links));
      return;
    }
    post_event(std::string(config::kDeepLinkEvent), json(links).dump());
  }

  void page_listens(const std::string& event) {
    if (event != config::kDeepLinkEvent || links_listened) return;
    links_listened = true;
    auto held = std::move(held_links);
    held_links.clear();
    for (auto& l : held) announce_links(std::move(l));
  }

  // -- lifecycle ----------------------------------------------------------------------------------------
  void begin_close();
  void request_exit();
  void create_main_window();
  void on_command_line(const std::vector<std::string>& args, bool remote);
  void startup();
};

class ShellApp final : public App {
 public:
  explicit ShellApp(Application::Impl* s) : s_(s) {}

  bool emit(std::string_view event, std::string payload_json) override {
    s_->post_event(std::string(event), std::move(payload_json));
    return true;
  }

  bool focus_window(std::string_view label) override {
    if (label != config::kMainWindowLabel) return false;
    if (!s_->on_main()) {
      s_->queue.post([s = s_] {
        if (s->window) gtk_window_present(GTK_WINDOW(s->window));
      });
      return true;
    }
    if (!s_->window) return false;
    gtk_window_present(GTK_WINDOW(s_->window));
    return true;
  }

  bool open_devtools(std::string_view label) override {
    if (label != config::kMainWindowLabel) return false;
    auto open = [s = s_] {
      if (!s->view) return false;
      webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(s->view), TRUE);
      webkit_web_inspector_show(webkit_web_view_get_inspector(s->view));
      return true;
    };
    if (!s_->on_main()) {
      s_->queue.post([open] { open(); });
      return true;
    }
    return open();
  }

  std::optional<std::string> open_folder(const std::filesystem::path& folder) override {
    GError* err = nullptr;
    gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, &err);
    if (!uri) {
      std::string m = err->message;
      g_error_free(err);
      return m;
    }
    bool ok = launch_default_for_uri(uri, &err);
    g_free(uri);
    if (!ok) {
      std::string m = err->message;
      g_error_free(err);
      return m;
    }
    return std::nullopt;
  }

 private:
  Application::Impl* s_;
};

namespace {

// One call of the interface that waits for its answer. Answered exactly once, on the main thread.
class PendingReply : public std::enable_shared_from_this<PendingReply> {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* ctx, MainQueue* queue)
      : reply_(webkit_script_message_reply_ref(reply)), ctx_(JSC_CONTEXT(g_object_ref(ctx))), queue_(queue) {}
  ~PendingReply() {
    if (reply_) {
      // Never answered (cannot happen through answer()): reject on the main thread.
      queue_->post([r = reply_, c = ctx_] {
        webkit_script_message_reply_return_error_message(r, "no answer");
        webkit_script_message_reply_unref(r);
        g_object_unref(c);
      });
    }
  }

  void answer(bool ok, std::string json_value) {
    if (done_.exchange(true)) return;
    queue_->post([self = shared_from_this(), ok, v = std::move(json_value)] { self->finish(ok, v); });
  }

 private:
  void finish(bool ok, const std::string& v) {
    std::string text = (ok ? "1" : "0") + v;
    JSCValue* value = jsc_value_new_string(ctx_, text.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
    StartupTiming::get().first_answer();
    webkit_script_message_reply_unref(reply_);
    g_object_unref(ctx_);
    reply_ = nullptr;
    ctx_ = nullptr;
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* ctx_;
  MainQueue* queue_;
  std::atomic<bool> done_{false};
};

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

void shell_operation(Application::Impl* s, const std::string& name, const json& args,
                     const std::shared_ptr<PendingReply>& pending) {
  const auto& parts = s->parts;
  if (name == "shell:app_version") {
    pending->answer(true, json_text(s->ctx.config.version));
    return;
  }
  if (name == "shell:open_url" && parts.opener) {
    auto it = args.is_object() ? args.find("url") : args.end();
    if (!args.is_object() || it == args.end() || !it->is_string()) {
      pending->answer(false, json_text("invalid argument `url` for command `shell:open_url`: expected a string"));
      return;
    }
    auto url = allowed_external_url(it->get<std::string>(), s->ctx.permissions.external_url_hosts);
    if (!url) {
      pending->answer(false, json_text("허용되지 않은 주소라서 열 수 없어요"));
      return;
    }
    std::optional<std::string> failure;
    if (parts.open_url) {
      failure = parts.open_url(*url);
    } else {
      GError* err = nullptr;
      if (!launch_default_for_uri(url->c_str(), &err)) {
        failure = err->message;
        g_error_free(err);
      }
    }
    pending->answer(!failure, failure ? json_text(*failure) : "null");
    return;
  }
  if (name == "shell:restart" && parts.process) {
    pending->answer(true, "null");
    s->restart = true;
    s->queue.post([s] { s->request_exit(); });
    return;
  }
  if ((name == "shell:update_check" || name == "shell:update_install") && parts.updater) {
    pending->answer(false, json_text(updater_unavailable_text()));
    return;
  }
  pending->answer(false, json_text(commands::unknown_command_text(name)));
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* s = static_cast<Application::Impl*>(data);
  const char* page = s->view ? webkit_web_view_get_uri(s->view) : nullptr;
  if (!page || !is_app_uri(page) || !jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "refused");
    return TRUE;
  }
  gchar* raw = jsc_value_to_string(value);
  json msg = json::parse(raw, nullptr, false);
  g_free(raw);
  auto secret = msg.is_object() ? msg.find("n") : msg.end();
  if (!msg.is_object() || secret == msg.end() || !secret->is_string() || *secret != s->secret) {
    webkit_script_message_reply_return_error_message(reply, "refused");
    return TRUE;
  }
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value), &s->queue);
  if (auto l = msg.find("l"); l != msg.end() && l->is_string()) {
    s->page_listens(l->get<std::string>());
    pending->answer(true, "null");
    return TRUE;
  }
  auto c = msg.find("c");
  if (c == msg.end() || !c->is_string()) {
    pending->answer(false, json_text("the command name is missing"));
    return TRUE;
  }
  std::string name = c->get<std::string>();
  json args = msg.contains("a") ? std::move(msg["a"]) : json::object();
  if (starts_with(name, "shell:")) {
    shell_operation(s, name, args, pending);
    return TRUE;
  }
  std::function<void(bool, std::string)> respond = [pending](bool ok, std::string v) {
    pending->answer(ok, std::move(v));
  };
  if (s->closing) {
    // Sent while the window closes (what the page writes as it goes): the window waits for its answer.
    ++s->close_commands;
    respond = [pending, s](bool ok, std::string v) {
      pending->answer(ok, std::move(v));
      --s->close_commands;
    };
  }
  commands::Call call{name, std::move(args), std::move(respond)};
  bool known = s->parts.commands && s->parts.commands(s->app, s->parts.managed, std::move(call));
  if (!known) pending->answer(false, json_text(commands::unknown_command_text(name)));
  return TRUE;
}

// -- the interface's own origin --------------------------------------------------------------------------

void finish_scheme(WebKitURISchemeRequest* request, int status, const char* reason, std::string_view type,
                   std::string body, const std::vector<std::pair<std::string, std::string>>& headers) {
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(resp, static_cast<guint>(status), reason);
  std::string t(type);
  webkit_uri_scheme_response_set_content_type(resp, t.c_str());
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(h, "Content-Type", t.c_str());
  for (const auto& [k, v] : headers) soup_message_headers_append(h, k.c_str(), v.c_str());
  webkit_uri_scheme_response_set_http_headers(resp, h);
  webkit_uri_scheme_request_finish_with_response(request, resp);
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

void on_app_scheme(WebKitURISchemeRequest* request, gpointer data) {
  auto* s = static_cast<Application::Impl*>(data);
  const std::vector<std::pair<std::string, std::string>> common = {{"X-Content-Type-Options", "nosniff"},
                                                                   {"Cache-Control", "no-cache"}};
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!uri || !is_app_uri(uri)) {
    finish_scheme(request, 404, "Not Found", "text/plain; charset=utf-8", "not found", common);
    return;
  }
  if (method && std::strcmp(method, "GET") != 0 && std::strcmp(method, "HEAD") != 0) {
    finish_scheme(request, 405, "Method Not Allowed", "text/plain; charset=utf-8", "method not allowed", common);
    return;
  }
  std::string path = table_path(decoded_path(request));
  const config::EmbeddedFile* f = path.empty() ? nullptr : find_file(s->ctx.assets, path);
  if (!f) {
    finish_scheme(request, 404, "Not Found", "text/plain; charset=utf-8", "not found", common);
    return;
  }
  auto body = brotli_decode({f->data, f->size}, f->original_size);
  if (!body) {
    diag("embedded file " + path + ": " + body.error());
    finish_scheme(request, 500, "Internal Server Error", "text/plain; charset=utf-8", "internal error", common);
    return;
  }
  auto headers = common;
  std::string_view type = content_type_for(path);
  if (starts_with(type, "text/html")) headers.emplace_back("Content-Security-Policy", s->ctx.config.csp);
  finish_scheme(request, 200, "OK", type, std::move(*body), headers);
}

}  // namespace

// -- the game-asset scheme -----------------------------------------------------------------------------------

struct AssetResponder::State {
  State(WebKitURISchemeRequest* r, MainQueue* q) : request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(r))), queue(q) {}
  ~State() {
    if (!done.exchange(true)) {
      queue->post([r = request] {
        finish_scheme(r, 500, "Internal Server Error", "text/plain; charset=utf-8", "no answer", {});
        g_object_unref(r);
      });
    } else {
      queue->post([r = request] { g_object_unref(r); });
    }
  }
  WebKitURISchemeRequest* request;
  MainQueue* queue;
  std::atomic<bool> done{false};
};

AssetResponder::AssetResponder(std::shared_ptr<State> state) : state_(std::move(state)) {}

namespace {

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
  auto* owner = new std::shared_ptr<const std::string>(std::move(body));
  const std::string& b = **owner;
  GBytes* bytes = g_bytes_new_with_free_func(
      b.data(), b.size(), [](gpointer p) { delete static_cast<std::shared_ptr<const std::string>*>(p); }, owner);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(resp, static_cast<guint>(status), reason_for(status));
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [k, v] : headers) {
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

bool AssetResponder::respond_with(int status, std::vector<std::pair<std::string, std::string>> headers,
                                  std::shared_ptr<const std::string> body) {
  if (!state_ || state_->done.exchange(true)) return false;
  if (!body) body = std::make_shared<const std::string>();
  state_->queue->post([st = state_, status, hs = std::move(headers), b = std::move(body)]() mutable {
    finish_scheme_shared(st->request, status, hs, std::move(b));
  });
  return true;
}

bool AssetResponder::respond(int status, std::string content_type, std::string body) {
  if (!state_ || state_->done.exchange(true)) return false;
  state_->queue->post([st = state_, status, type = std::move(content_type), b = std::move(body)]() mutable {
    const char* reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Error";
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
  r.method = method ? method : "GET";
  if (const char* raw = webkit_uri_scheme_request_get_path(request)) r.raw_path = raw;
  if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request)) {
    if (const char* origin = soup_message_headers_get_one(h, "Origin")) r.origin = std::string(origin);
  }
  AssetResponder responder(std::make_shared<AssetResponder::State>(request, &s->queue));
  if (s->parts.asset_handler) s->parts.asset_handler(s->app, std::move(r), std::move(responder));
}

// -- navigation and windows ------------------------------------------------------------------------------

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri && is_app_uri(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void on_view_close(WebKitWebView*, gpointer data) { static_cast<Application::Impl*>(data)->begin_close(); }

gboolean on_window_delete(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<Application::Impl*>(data)->begin_close();
  return TRUE;
}

// How long a closing window waits for the commands its page sent as it went.
constexpr gint64 kCloseGraceMicros = 1'500'000;

gboolean destroy_when_answered(gpointer data) {
  auto* s = static_cast<Application::Impl*>(data);
  if (s->close_commands.load() > 0 && g_get_monotonic_time() < s->close_deadline) return G_SOURCE_CONTINUE;
  if (s->window) gtk_widget_destroy(s->window);
  return G_SOURCE_REMOVE;
}

void on_page_hidden(GObject* view, GAsyncResult* result, gpointer data) {
  auto* s = static_cast<Application::Impl*>(data);
  if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr)) g_object_unref(v);
  // The page's messages came before this answer (one connection, in order): its commands are counted.
  s->close_deadline = g_get_monotonic_time() + kCloseGraceMicros;
  g_timeout_add(10, destroy_when_answered, s);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* s = static_cast<Application::Impl*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) {
    s->links_listened = false;  // the new page listens anew
    mark_startup("committed");
  }
}

void on_window_destroy(GtkWidget*, gpointer data) {
  auto* s = static_cast<Application::Impl*>(data);
  s->window = nullptr;
  s->view = nullptr;
}

void on_window_removed(GtkApplication* gapp, GtkWindow*, gpointer data) {
  auto* s = static_cast<Application::Impl*>(data);
  if (gtk_application_get_windows(gapp) == nullptr) s->request_exit();
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  auto* s = static_cast<Application::Impl*>(data);
  if (s->view_handed_to_automation) return nullptr;
  s->create_main_window();
  s->view_handed_to_automation = true;
  return s->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* s = static_cast<Application::Impl*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "quorvane-launcher");
  webkit_application_info_set_version(info, 0, 1, 34);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), s);
}

gboolean on_terminate_signal(gpointer data) {
  static_cast<Application::Impl*>(data)->request_exit();
  return G_SOURCE_CONTINUE;
}

void on_startup(GApplication*, gpointer data) { static_cast<Application::Impl*>(data)->startup(); }

int on_gapp_command_line(GApplication*, GApplicationCommandLine* cl, gpointer data) {
  auto* s = static_cast<Application::Impl*>(data);
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(cl, &argc);
  std::vector<std::string> args(argv, argv + argc);
  g_strfreev(argv);
  s->on_command_line(args, g_application_command_line_get_is_remote(cl));
  return 0;
}

}  // namespace

void Application::Impl::startup() {
  mark_startup("gtk-startup");
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
  secret = random_secret();
  web = webkit_web_context_new();
  mark_startup("web-context");
  if (automation) {
    webkit_web_context_set_automation_allowed(web, TRUE);
    g_signal_connect(web, "automation-started", G_CALLBACK(on_automation_started), this);
  }
  WebKitSecurityManager* sec = webkit_web_context_get_security_manager(web);
  const std::string app_scheme(config::kAppScheme);
  webkit_web_context_register_uri_scheme(web, app_scheme.c_str(), on_app_scheme, this, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(sec, app_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, app_scheme.c_str());
  if (parts.asset_handler) {
    webkit_web_context_register_uri_scheme(web, parts.asset_scheme.c_str(), on_asset_scheme, this, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(sec, parts.asset_scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, parts.asset_scheme.c_str());
  }

  ucm = webkit_user_content_manager_new();
  std::string script = bridge_script(secret);
  WebKitUserScript* us = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, us);
  webkit_user_script_unref(us);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, kMessageHandlerName, nullptr);
  g_signal_connect(ucm, "script-message-with-reply-received::qv", G_CALLBACK(on_script_message), this);

  g_unix_signal_add(SIGTERM, on_terminate_signal, this);
  g_unix_signal_add(SIGINT, on_terminate_signal, this);
}

void Application::Impl::create_main_window() {
  if (window_created_once) return;
  window_created_once = true;
  const auto& w = ctx.config.window;

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager", ucm, "settings",
                                      settings, "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);

  window = gtk_application_window_new(gapp);
  std::string title(w.title);
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(w.width), static_cast<int>(w.height));
  GdkGeometry geom{};
  geom.min_width = static_cast<int>(w.min_width);
  geom.min_height = static_cast<int>(w.min_height);
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geom, GDK_HINT_MIN_SIZE);
  GdkPixbuf* icon = gdk_pixbuf_new_from_data(ctx.icon.data(), GDK_COLORSPACE_RGB, TRUE, 8, config::kIconSize,
                                             config::kIconSize, config::kIconSize * 4, nullptr, nullptr);
  gtk_window_set_icon(GTK_WINDOW(window), icon);
  g_object_unref(icon);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), this);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_window_delete), this);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, app_url(w.url).c_str());
  mark_startup("load-started");
}

void Application::Impl::on_command_line(const std::vector<std::string>& args, bool remote) {
  std::vector<std::string> links;
  if (parts.deep_link && args.size() > 1) {
    links = extract_deep_links(std::span(args).subspan(1), ctx.config.deep_link_schemes);
  }
  if (!remote) {
    // The first start: the window of the configuration, then the setup hook, once.
    if (ctx.config.window.create_at_start) create_main_window();
    if (!setup_done) {
      setup_done = true;
      if (parts.setup) parts.setup(app);
    }
    announce_links(std::move(links));
    return;
  }
  announce_links(std::move(links));
  if (parts.single_instance) parts.single_instance(app, args);
}

// Closing the window (its close button, or the page or automation closing the view): the window disappears at
// once, the page hears "pagehide" and writes what it still holds, and the window goes when those writes have
// answered, so that an edit made just before closing reaches the disk before the program ends.
void Application::Impl::begin_close() {
  if (closing || !window) return;
  closing = true;
  gtk_widget_hide(window);
  if (!view) {
    gtk_widget_destroy(window);
    return;
  }
  static constexpr char kPageHide[] = "dispatchEvent(new PageTransitionEvent('pagehide', {persisted: false}))";
  webkit_web_view_evaluate_javascript(view, kPageHide, -1, nullptr, nullptr, nullptr, on_page_hidden, this);
}

void Application::Impl::request_exit() {
  if (!exit_requested) {
    exit_requested = true;
    if (on_event) on_event(app, RunEvent::ExitRequested);
  }
  if (window) gtk_widget_destroy(window);
  g_application_quit(G_APPLICATION(gapp));
}

// -- builder -----------------------------------------------------------------------------------------------

Builder::Builder() : parts_(std::make_unique<Parts>()) {}
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;

Builder& Builder::single_instance(SingleInstanceCallback cb) {
  parts_->single_instance = std::move(cb);
  return *this;
}
Builder& Builder::deep_link() {
  parts_->deep_link = true;
  return *this;
}
Builder& Builder::opener(UrlOpener open) {
  parts_->opener = true;
  parts_->open_url = std::move(open);
  return *this;
}
Builder& Builder::manage(std::shared_ptr<AuthLockState> auth_lock) {
  parts_->managed.auth_lock = std::move(auth_lock);
  return *this;
}
Builder& Builder::asynchronous_uri_scheme(std::string scheme, AssetHandler handler) {
  parts_->asset_scheme = std::move(scheme);
  parts_->asset_handler = std::move(handler);
  return *this;
}
Builder& Builder::setup(SetupHook hook) {
  parts_->setup = std::move(hook);
  return *this;
}
Builder& Builder::updater() {
  parts_->updater = true;
  return *this;
}
Builder& Builder::process() {
  parts_->process = true;
  return *this;
}
Builder& Builder::command_handler(CommandHandler handler) {
  parts_->commands = std::move(handler);
  return *this;
}

namespace {

GtkApplication* new_gtk_application(Application::Impl* s, bool unique) {
  std::string id(s->ctx.config.identifier);
  auto flags =
      static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE | (unique ? 0 : G_APPLICATION_NON_UNIQUE));
  GtkApplication* gapp = gtk_application_new(id.c_str(), flags);
  if (!gapp) return nullptr;
  g_signal_connect(gapp, "startup", G_CALLBACK(on_startup), s);
  g_signal_connect(gapp, "command-line", G_CALLBACK(on_gapp_command_line), s);
  g_signal_connect(gapp, "window-removed", G_CALLBACK(on_window_removed), s);
  return gapp;
}

}  // namespace

qv::expected<Application, std::string> Builder::build(config::AppContext context) {
  std::string id(context.config.identifier);
  if (!g_application_id_is_valid(id.c_str())) return qv::unexpected("invalid application identifier `" + id + "`");
  auto* s = new Application::Impl();
  s->parts = std::move(*parts_);
  s->ctx = std::move(context);
  g_context = &s->ctx;
  s->automation = automation_requested();
  s->main_thread = std::this_thread::get_id();
  s->app = std::make_shared<ShellApp>(s);
  s->queue.set_event_sink([s](std::vector<QueuedEvent>& events) { s->deliver_events(events); });
  s->gapp = new_gtk_application(s, true);
  if (!s->gapp) return qv::unexpected(std::string("the GTK application cannot be created"));
  if (s->automation) {
    // An automation start never hands itself to an instance that already runs: it registers, and when
    // another instance owns the name it runs on its own instead. Later plain starts reach this one.
    GError* err = nullptr;
    if (!g_application_register(G_APPLICATION(s->gapp), nullptr, &err)) {
      g_error_free(err);
      g_object_unref(s->gapp);
      s->gapp = new_gtk_application(s, false);
    } else if (g_application_get_is_remote(G_APPLICATION(s->gapp))) {
      g_object_unref(s->gapp);
      s->gapp = new_gtk_application(s, false);
    }
  }
  return Application(s);
}

AppHandle Application::handle() const { return impl_->app; }

int Application::run(RunEventCallback on_event) {
  impl_->on_event = std::move(on_event);
  std::vector<std::string> args = process_args();
  if (args.empty()) args.push_back("quorvane-launcher");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int status = g_application_run(G_APPLICATION(impl_->gapp), static_cast<int>(args.size()), argv.data());
  if (impl_->on_event && impl_->setup_done) impl_->on_event(impl_->app, RunEvent::Exit);
  if (impl_->restart) {
    // Start again without the links of this start (they were delivered already).
    std::vector<std::string> again{args[0]};
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (extract_deep_links(std::span(args).subspan(i, 1), impl_->ctx.config.deep_link_schemes).empty()) {
        again.push_back(args[i]);
      }
    }
    std::vector<char*> av;
    for (auto& a : again) av.push_back(a.data());
    av.push_back(nullptr);
    // The new process chooses its renderer itself; it gets the environment the user started this one with.
    std::vector<char*> env;
    const std::string ours = std::string(kDmabufRendererVariable) + "=";
    for (char** e = environ; *e; ++e) {
      if (!(g_renderer_variable_is_ours && std::string_view(*e).starts_with(ours))) env.push_back(*e);
    }
    env.push_back(nullptr);
    std::filesystem::path exe = executable_path();
    execve(exe.c_str(), av.data(), env.data());
    diag(std::string("restart failed: ") + std::strerror(errno));
  }
  return status;
}

}  // namespace qv::shell
