/*
 * Bodies for the settings, folder and gate commands. get_settings answers a fixed JSON text,
 * read_settings_arg passes objects and arrays through unchanged, and the other bodies answer a
 * not-implemented error.
 */
#include "command_bodies.hpp"

namespace qv::commands {

Result<std::string> body_get_settings(const Context&) {
  return std::string(R"({"ramMb":4096,"javaPath":null,"gameDir":null,"language":"ko","autoJoinServer":true})");
}

qv::expected<nlohmann::json, std::string> read_settings_arg(const nlohmann::json& value) {
  // Any other JSON type is refused with a message that the command table turns into an argument
  // error.
  if (!value.is_object() && !value.is_array()) return qv::unexpected(std::string("expected a settings object"));
  return value;
}

Result<std::string> body_set_settings(const Context&, const nlohmann::json&) {
  return Unexpected(not_implemented("1", "set_settings"));
}

async::Task<Result<std::string>> body_open_launcher_folder(Context, std::string, std::string) {
  co_return Unexpected(not_implemented("1", "open_launcher_folder"));
}

async::Task<Result<std::string>> body_check_gate(Context) { co_return Unexpected(not_implemented("1", "check_gate")); }

}  // namespace qv::commands
