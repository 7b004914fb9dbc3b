// The shell's own operations, called by the page as "shell:…": the version, opening an allowed address in
// the browser, the restart, and the updater's check and install.
#include <nlohmann/json.hpp>

#include "shell/state.hpp"
#include "shell/url_policy.hpp"

namespace qv::shell {

std::string updater_unavailable_text() { return "업데이트 기능은 아직 준비 중이에요"; }

namespace {

// "shell:update_check" and "shell:update_install".
void updater_operation(Application::Impl*, const std::string&, const nlohmann::json&, const ReplyFunction& reply) {
  reply(false, json_text(updater_unavailable_text()));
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
    s->restart = true;
    s->queue.post([s] { s->request_exit(); });
    return;
  }
  if ((name == "shell:update_check" || name == "shell:update_install") && parts.updater) {
    updater_operation(s, name, args, reply);
    return;
  }
  reply(false, json_text(commands::unknown_command_text(name)));
}

}  // namespace qv::shell
