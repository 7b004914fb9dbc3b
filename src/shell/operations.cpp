// The shell's own operations, called by the page as "shell:…": the version, opening an allowed address in
// the browser, the restart, and the updater's check and install.
#include <nlohmann/json.hpp>

#include "shell/state.hpp"
#include "shell/url_policy.hpp"

namespace qv::shell {

namespace {

// "shell:update_check" and "shell:update_install" {handle}.
void updater_operation(Application::Impl* s, const std::string& name, const nlohmann::json& args,
                       const ReplyFunction& reply) {
  const UpdaterPort& port = s->parts.update;
  if (name == "shell:update_check") {
    if (!port.check) return reply(false, json_text("업데이트를 확인할 수 없어요"));
    port.check(reply);
    return;
  }
  auto it = args.is_object() ? args.find("handle") : args.end();
  if (it == args.end() || !it->is_string()) {
    reply(false, json_text("invalid argument `handle` for command `shell:update_install`: expected a string"));
    return;
  }
  if (!port.install) return reply(false, json_text("업데이트를 설치할 수 없어요"));
  port.install(it->get<std::string>(),
               [s](std::string payload) { s->post_event(std::string(kUpdateProgressEvent), std::move(payload)); },
               reply);
}

}  // namespace

void shell_operation(Application::Impl* s, const std::string& name, const nlohmann::json& args, ReplyFunction reply) {
  const auto& parts = s->parts;
  if (name == "shell:app_version") {
    reply(true, json_text(s->ctx.config.version));
    return;
  }
  if (name == "shell:open_url" && parts.opener) {
    auto it = args.is_object() ? args.find("url") : args.end();
    if (!args.is_object() || it == args.end() || !it->is_string()) {
      reply(false, json_text("invalid argument `url` for command `shell:open_url`: expected a string"));
      return;
    }
    auto url = allowed_external_url(it->get<std::string>(), s->ctx.permissions.external_url_hosts);
    if (!url) {
      reply(false, json_text("허용되지 않은 주소라서 열 수 없어요"));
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
    reply(!failure, failure ? json_text(*failure) : "null");
    return;
  }
  if (name == "shell:restart" && parts.process) {
    reply(true, "null");
    s->restart = !s->terminating;  // after a termination signal the close goes on and ends the program
    // The window closes as its user would close it (what the page writes as it goes is kept), then the
    // program starts again.
    s->queue.post([s] {
      if (s->window && !s->closing) {
        s->begin_close();
      } else if (!s->closing) {
        s->request_exit();
      }
    });
    return;
  }
  if ((name == "shell:update_check" || name == "shell:update_install") && parts.updater) {
    updater_operation(s, name, args, reply);
    return;
  }
  reply(false, json_text(commands::unknown_command_text(name)));
}

}  // namespace qv::shell
