// The command table: every command of the interface by name, its arguments, where it runs and its body.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/app.hpp"
#include "core/auth/lock.hpp"

namespace qv::commands {

// What the shell hands over for each call of the interface.
struct Call {
  std::string name;
  nlohmann::json args;
  // Takes exactly one answer: ok with the answer's JSON text, or not ok with the rejection's JSON text.
  std::function<void(bool ok, std::string json)> respond;
};

// The managed state and handle the shell supplies to command bodies.
struct Context {
  AppHandle app;
  std::shared_ptr<AuthLockState> auth_lock;
};

enum class Where { MainThread, Task };

// The names of the table, in table order, with where each runs.
struct Entry {
  std::string_view name;
  Where where;
};
const std::vector<Entry>& table();

// The command handler: false for a name that is not in the table (compared exactly); otherwise the call
// is answered through call.respond, at once for main-thread commands, later from a task for the others.
bool handle(const Context& ctx, Call call);

// The rejection text of an unknown command.
std::string unknown_command_text(std::string_view name);

}  // namespace qv::commands
