/*
 * Bodies of the settings commands. Reading loads and serialises the settings. read_settings_arg
 * turns the JSON argument back into text so that parse_settings applies exactly the rules used for
 * the settings file. Saving and opening a folder answer "null". The gate check answers its status
 * as JSON text.
 */
#include "commands/settings.hpp"

#include "core/folders.hpp"
#include "core/gate.hpp"
#include "core/services.hpp"

namespace qv::commands {

Result<std::string> body_get_settings(const Context&) {
  auto settings = load_settings(services());
  if (!settings) return Unexpected(std::move(settings.error()));
  auto text = json::write(*settings);
  // A serialisation failure is worded as an other_error with the writer's message, not passed on
  // as a settings error.
  if (!text) return Unexpected(other_error("설정 직렬화 실패: " + text.error().message()));
  return std::move(*text);
}

qv::expected<LauncherSettings, std::string> read_settings_arg(const nlohmann::json& value) {
  std::string text;
  try {
    // dump throws a json exception, for example on a string that is not valid UTF-8. That reason
    // becomes the refusal text.
    text = value.dump();
  } catch (const nlohmann::json::exception& e) {
    return qv::unexpected(std::string(e.what()));
  }
  auto settings = parse_settings(text);
  // Only the parse error's message is kept, which is the reason the caller shows for a refused
  // argument.
  if (!settings) return qv::unexpected(settings.error().message());
  return std::move(*settings);
}

Result<std::string> body_set_settings(const Context&, const LauncherSettings& settings) {
  auto saved = save_settings(settings, services());
  if (!saved) return Unexpected(std::move(saved.error()));
  return std::string("null");
}

async::Task<Result<std::string>> body_open_launcher_folder(Context ctx, std::string profile, std::string kind) {
  auto open = open_launcher_folder(services(), ctx.app, std::move(profile), std::move(kind));
  auto done = co_await std::move(open);
  if (!done) co_return Unexpected(std::move(done.error()));
  co_return std::string("null");
}

async::Task<Result<std::string>> body_check_gate(Context) {
  auto check = check_gate(services());
  auto status = co_await std::move(check);
  if (!status) co_return Unexpected(std::move(status.error()));
  // The gate status is a JSON value, dumped compactly.
  co_return status->dump();
}

}  // namespace qv::commands
