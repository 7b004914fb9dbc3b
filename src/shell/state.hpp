// The running shell's state and the pieces its files share (private to src/shell). One Application::Impl
// lives per process and is never freed: tasks may still hold the application handle when the event loop
// has ended.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "config/app_config.hpp"
#include "shell/main_queue.hpp"
#include "shell/shell.hpp"

namespace qv::shell {

struct Builder::Parts {
  SingleInstanceCallback single_instance;
  bool deep_link = false;
  bool opener = false;
  UrlOpener open_url;
  bool updater = false;
  UpdaterPort update;
  bool process = false;
  ManagedState managed;
  std::string asset_scheme;
  AssetHandler asset_handler;
  SetupHook setup;
  CommandHandler commands;
};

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
  AppHandle app;  // the ShellApp of shell.cpp
  RunEventCallback on_event;
  bool window_created_once = false;
  bool setup_done = false;
  bool exit_requested = false;
  bool restart = false;
  bool terminating = false;  // a termination signal came: the program ends, whatever asks to restart it
  bool links_listened = false;
  std::vector<std::vector<std::string>> held_links;
  // The window is closing: it is hidden, and it goes once the commands the page sent since have answered.
  bool closing = false;
  bool page_hidden = false;  // the page answered "pagehide"
  std::atomic<int> close_commands{0};
  gint64 close_deadline = 0;

  bool on_main() const { return std::this_thread::get_id() == main_thread; }

  // -- events (bridge.cpp) --------------------------------------------------------------------------------
  void deliver_events(std::vector<QueuedEvent>& events);
  void post_event(std::string name, std::string payload) { queue.post_event(std::move(name), std::move(payload)); }

  // -- deep links -----------------------------------------------------------------------------------------
  void announce_links(std::vector<std::string> links);
  void page_listens(const std::string& event);

  // -- lifecycle ------------------------------------------------------------------------------------------
  void begin_close();  // navigation.cpp
  void request_exit();
  void create_main_window();
  void on_command_line(const std::vector<std::string>& args, bool remote);
  void startup();
};

// A JSON string literal of the text (ill-formed UTF-8 replaced).
std::string json_text(std::string_view s);
// Opens a URI with the user's default handler, in the environment the user started the launcher with.
bool launch_default_for_uri(const char* uri, GError** err);
// Records the first answered command for the start-up timing (main thread).
void mark_first_answer();

// The answer to one call of the interface: ok and the JSON text of the value or of the failure.
using ReplyFunction = std::function<void(bool ok, std::string json_value)>;

// bridge.cpp: the script bridge — the page's calls, their replies and the events.
void connect_bridge(Application::Impl* s);
// operations.cpp: the shell's own operations ("shell:…"), the updater's among them.
void shell_operation(Application::Impl* s, const std::string& name, const nlohmann::json& args, ReplyFunction reply);
// schemes.cpp: the interface's own origin and the game-asset scheme.
void register_schemes(Application::Impl* s);
// navigation.cpp: what the web view may open (connect_navigation), and the window's end (connect_window).
void connect_navigation(Application::Impl* s);
void connect_window(Application::Impl* s);
// automation.cpp: WebDriver sessions (only for a start with --automation).
void allow_automation(Application::Impl* s);

}  // namespace qv::shell
