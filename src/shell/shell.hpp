// The desktop shell: a GTK 3 application with one WebKitGTK web view (window "main") that shows the
// embedded interface under its own origin, answers the interface's commands, delivers events, serves the
// game-asset scheme, keeps one instance per user session and takes deep links.
//
// Threads: everything here runs on the GTK main thread except AssetResponder::respond, App::emit and the
// respond function of a command call, which may be called from any thread; their effects reach WebKit
// only through one ordered queue drained on the main loop.
#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands.hpp"
#include "config/app_config.hpp"
#include "core/app.hpp"
#include "core/auth/lock.hpp"
#include "util/expected.hpp"

namespace qv::shell {

enum class RunEvent {
  ExitRequested,  // the last window closed, a termination signal arrived, or a restart was asked for
  Exit,           // the event loop has ended
};

// One request of the game-asset scheme.
struct AssetRequest {
  std::string uri;
  std::string path;  // percent-decoded
  std::string method;
  std::string raw_path;               // the address's path as sent, still percent-encoded
  std::optional<std::string> origin;  // the Origin header, when the request has one
};

// An answer of the game-asset scheme with exactly these headers.
struct BareAnswer {
  int status = 500;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Answers one asset request exactly once, from any thread; the answer is finished on the main thread.
// A responder dropped without an answer answers dropped_answer().
class AssetResponder {
 public:
  struct State;
  explicit AssetResponder(std::shared_ptr<State> state);
  // The scheme's bare 500: no headers, no body.
  static BareAnswer dropped_answer();
  // False when the request was answered before (the later answer is dropped).
  bool respond(int status, std::string content_type, std::string body);
  // An answer with exactly these headers, in order (Content-Type among them, or none at all). The body
  // is shared, not copied, until WebKit has read it.
  bool respond_with(int status, std::vector<std::pair<std::string, std::string>> headers,
                    std::shared_ptr<const std::string> body);

 private:
  std::shared_ptr<State> state_;
};

// The state the shell hands to command bodies.
struct ManagedState {
  std::shared_ptr<AuthLockState> auth_lock;
};

using SingleInstanceCallback = std::function<void(const AppHandle&, const std::vector<std::string>& argv)>;
using AssetHandler = std::function<void(const AppHandle&, AssetRequest, AssetResponder)>;
using SetupHook = std::function<void(const AppHandle&)>;
using CommandHandler = std::function<bool(const AppHandle&, const ManagedState&, commands::Call)>;
using RunEventCallback = std::function<void(const AppHandle&, RunEvent)>;
// Opens an allowed web address in the system browser; the failure's text, or nothing.
using UrlOpener = std::function<std::optional<std::string>(const std::string& url)>;

// The launcher's own updater as the shell reaches it. Answers and progress may come from any thread.
//   check(answer): answers the JSON text of null (no newer version) or {handle, version, notes, date}.
//   install(handle, progress, answer): installs an offer of an earlier check; progress gets the JSON text of
//     {event: "Started", contentLength}, {event: "Progress", chunkLength}, {event: "Finished"}; answers null.
//   program_path(exe): the program a restart starts, given the one that runs.
// A failure answers the JSON text of the failure's message.
using UpdateAnswer = std::function<void(bool ok, std::string json_value)>;
using UpdateProgress = std::function<void(std::string json_payload)>;
struct UpdaterPort {
  std::function<void(UpdateAnswer)> check;
  std::function<void(std::string handle, UpdateProgress, UpdateAnswer)> install;
  std::function<std::filesystem::path(const std::filesystem::path& exe)> program_path;
};
// The event that carries an install's progress to the page.
inline constexpr std::string_view kUpdateProgressEvent = "updater://progress";

// The process's command line, stored by the process entry before anything else.
void set_process_arguments(int argc, char** argv);
const std::vector<std::string>& process_arguments();
// The running program's file (empty when it cannot be read).
std::filesystem::path executable_path();
// Chooses how WebKit draws the page, before any other thread starts (it sets an environment variable).
// The interface is light and mostly static, so it is painted without WebKit's DMABuf renderer: that
// renderer probes the GPU stack on the main thread when the web context is made (several hundred ms of
// start-up) and keeps about 80 MiB more resident, for compositing the page does not need. WebGL still
// works. A value of WEBKIT_DISABLE_DMABUF_RENDERER the user set is kept, and a start for automation
// (--automation, WebDriver) keeps WebKit's own choice so that WebDriver screenshots answer.
void choose_web_renderer();
// Gives a program the launcher starts (browser, file manager) the environment the user started the
// launcher with: undoes choose_web_renderer's variable for it.
void prepare_launch_context(GAppLaunchContext* ctx);
// The environment ("NAME=value" entries) a next program of ours gets, the restart's and the way back to the
// last good version's: the one the user started this process with (choose_web_renderer's variable undone),
// so that it chooses its renderer itself.
std::vector<std::string> next_program_environment();

// Whether the program was started for automation (--automation): WebDriver may drive the web view, and
// this start never hands itself over to an instance that already runs. Always false in release builds:
// only test builds (the loopback profile) take the switch.
bool automation_requested();

class Application;

// Assembles the application; each call registers one part, in the order the caller chooses.
class Builder {
 public:
  Builder();
  ~Builder();
  Builder(Builder&&) noexcept;
  Builder& operator=(Builder&&) noexcept;

  // A second start hands its command line to the running instance and ends; there the deep links on it
  // are announced (when the deep-link part is registered) and then `callback` runs.
  Builder& single_instance(SingleInstanceCallback callback);
  // Announces deep links as the event "deep-link://new-url" with a JSON array of the URLs as payload.
  // Links of the first start (and any that arrive before the page listens) are held until the page
  // first listens to that event, then delivered.
  Builder& deep_link();
  // "shell:open_url" {url}: opens an allowed https address in the system browser, or hands it to `open`
  // when one is given.
  Builder& opener(UrlOpener open = {});
  Builder& manage(std::shared_ptr<AuthLockState> auth_lock);
  Builder& asynchronous_uri_scheme(std::string scheme, AssetHandler handler);
  Builder& setup(SetupHook hook);
  // "shell:update_check" and "shell:update_install" {handle}, answered by the port; a restart starts the
  // port's program_path.
  Builder& updater(UpdaterPort port);
  // "shell:restart": ends the event loop and starts the program again.
  Builder& process();
  Builder& command_handler(CommandHandler handler);

  qv::expected<Application, std::string> build(config::AppContext context);

  struct Parts;

 private:
  std::unique_ptr<Parts> parts_;
};

class Application {
 public:
  struct Impl;
  explicit Application(Impl* impl) : impl_(impl) {}
  AppHandle handle() const;
  // Runs the event loop until it ends; the process exit status.
  int run(RunEventCallback on_event);

 private:
  Impl* impl_;  // lives for the rest of the process
};

// Registers the configured deep-link schemes for the current user (desktop entry and default handler).
std::optional<std::string> deep_link_register_all();

// Records a start-up milestone for the shell benchmark (QV_STARTUP_TIMING=1); does nothing otherwise.
// Main thread only.
void mark_startup(std::string_view milestone);

}  // namespace qv::shell
