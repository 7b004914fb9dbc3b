// The application and window life: the GTK application (one instance per user session), the main window,
// deep links on the command line, the restart, the renderer choice and the start-up timing. The script
// bridge, the schemes, the navigation policy, the automation hooks and the shell's own operations live in
// the files beside this one.
#include "shell/shell.hpp"

#include <gio/gio.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <sys/random.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>
#include <utility>

#include "shell/deep_link.hpp"
#include "shell/state.hpp"
#include "util/diag.hpp"

namespace qv::shell {

using json = nlohmann::json;

namespace {

std::vector<std::string>& process_args() {
  static std::vector<std::string> args;
  return args;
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


const config::AppContext* g_context = nullptr;

constexpr const char* kDmabufRendererVariable = "WEBKIT_DISABLE_DMABUF_RENDERER";
// Whether choose_web_renderer put the variable into the environment (rather than the user).
bool g_renderer_variable_is_ours = false;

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

std::string json_text(std::string_view s) {
  return json(std::string(s)).dump(-1, ' ', false, json::error_handler_t::replace);
}

bool launch_default_for_uri(const char* uri, GError** err) {
  GAppLaunchContext* ctx = g_app_launch_context_new();
  prepare_launch_context(ctx);
  gboolean ok = g_app_info_launch_default_for_uri(uri, ctx, err);
  g_object_unref(ctx);
  return ok;
}

void mark_first_answer() { StartupTiming::get().first_answer(); }

void mark_startup(std::string_view milestone) { StartupTiming::get().mark(milestone); }

void set_process_arguments(int argc, char** argv) { process_args().assign(argv, argv + argc); }

const std::vector<std::string>& process_arguments() { return process_args(); }

std::filesystem::path executable_path() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return p;
}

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

std::vector<std::string> next_program_environment() {
  std::vector<std::string> env;
  const std::string ours = std::string(kDmabufRendererVariable) + "=";
  for (char** e = environ; *e; ++e) {
    if (!(g_renderer_variable_is_ours && std::string_view(*e).starts_with(ours))) env.emplace_back(*e);
  }
  return env;
}

bool automation_requested() {
#ifdef QV_AUTOMATION
  const auto& a = process_args();
  for (std::size_t i = 1; i < a.size(); ++i) {
    if (a[i] == "--automation") return true;
  }
#endif
  return false;
}

std::optional<std::string> deep_link_register_all() {
  if (!g_context) return std::string("the application is not built");
  std::filesystem::path exe = executable_path();
  if (exe.empty()) return std::string("the program's own path cannot be read");
  std::filesystem::path apps = std::filesystem::path(g_get_user_data_dir()) / "applications";
  return register_deep_link_schemes(exe, apps, g_context->config.deep_link_schemes);
}

// -- deep links ---------------------------------------------------------------------------------------------

void Application::Impl::announce_links(std::vector<std::string> links) {
  if (links.empty()) return;
  if (!links_listened) {
    held_links.push_back(std::move(links));
    return;
  }
  post_event(std::string(config::kDeepLinkEvent), deep_link_payload(links));
}

void Application::Impl::page_listens(const std::string& event) {
  if (event != config::kDeepLinkEvent || links_listened) return;
  links_listened = true;
  auto held = std::move(held_links);
  held_links.clear();
  for (auto& l : held) announce_links(std::move(l));
}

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

void on_window_removed(GtkApplication* gapp, GtkWindow*, gpointer data) {
  auto* s = static_cast<Application::Impl*>(data);
  if (gtk_application_get_windows(gapp) == nullptr) s->request_exit();
}

// SIGTERM (a desktop log-out) and SIGINT end the program as closing the window does, so that the page first
// writes what it still holds; a second signal while the window closes ends it at once. A signal during a
// restart's close ends the program instead: the close goes on, and no new program starts after it, nor after
// a restart asked for once the signal came.
gboolean on_terminate_signal(gpointer data) {
  auto* s = static_cast<Application::Impl*>(data);
  s->terminating = true;
  const bool restart_dropped = std::exchange(s->restart, false);
  if (s->window && !s->closing) {
    s->begin_close();
  } else if (!(restart_dropped && s->window)) {
    s->request_exit();
  }
  return G_SOURCE_CONTINUE;
}

// Once the event loop has ended it dispatches no signal: from then until a restart's exec a termination signal
// is only noted, and it ends the program instead of the restart.
volatile std::sig_atomic_t g_signal_after_loop = 0;

void note_signal(int) { g_signal_after_loop = 1; }

void note_signals_after_loop() {
  struct sigaction action {};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

void on_startup(GApplication*, gpointer data) { static_cast<Application::Impl*>(data)->startup(); }

int on_gapp_command_line(GApplication*, GApplicationCommandLine* cl, gpointer data) {
  auto* s = static_cast<Application::Impl*>(data);
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(cl, &argc);
  std::vector<std::string> args(argv, argv + argc);
  g_strfreev(argv);
  // A second start's arguments come from outside (a web page can open a link): nothing they cause may end
  // the running instance.
  try {
    s->on_command_line(args, g_application_command_line_get_is_remote(cl));
  } catch (const std::exception& e) {
    diag(std::string("command line not handled: ") + e.what());
  }
  return 0;
}

}  // namespace

void Application::Impl::startup() {
  mark_startup("gtk-startup");
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
  secret = random_secret();
  web = webkit_web_context_new();
  mark_startup("web-context");
  if (automation) allow_automation(this);
  register_schemes(this);
  mark_startup("schemes");
  connect_bridge(this);
  mark_startup("bridge");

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
  connect_navigation(this);
  mark_startup("view");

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
  connect_window(this);
  gtk_widget_show_all(window);
  mark_startup("shown");
  webkit_web_view_load_uri(view, app_url(w.url).c_str());
  mark_startup("load-started");
}

void Application::Impl::on_command_line(const std::vector<std::string>& args, bool remote) {
  mark_startup("command-line");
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
      mark_startup("setup");
    }
    announce_links(std::move(links));
    return;
  }
  announce_links(std::move(links));
  if (parts.single_instance) parts.single_instance(app, args);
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
Builder& Builder::updater(UpdaterPort port) {
  parts_->updater = true;
  parts_->update = std::move(port);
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
  if (impl_->restart) note_signals_after_loop();
  if (impl_->on_event && impl_->setup_done) impl_->on_event(impl_->app, RunEvent::Exit);
  if (impl_->restart && !g_signal_after_loop) {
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
    std::vector<std::string> environment = next_program_environment();
    std::vector<char*> env;
    for (auto& e : environment) env.push_back(e.data());
    env.push_back(nullptr);
    const std::filesystem::path running = executable_path();
    std::filesystem::path exe = running;
    if (impl_->parts.update.program_path) exe = impl_->parts.update.program_path(running);
    execve(exe.c_str(), av.data(), env.data());
    diag("restart of " + exe.string() + " failed: " + std::strerror(errno));
    // The installed version cannot start: the one that ran starts again.
    if (exe != running) execve(running.c_str(), av.data(), env.data());
    diag(std::string("restart failed: ") + std::strerror(errno));
  }
  return status;
}

}  // namespace qv::shell
