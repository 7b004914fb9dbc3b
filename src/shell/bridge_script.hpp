// The script the shell puts into the interface's main frame before any page script runs: the one global
// bridge object `window.__QUORVANE__`.
//
//   invoke(command, args) -> Promise: resolves with the answer's JSON value, rejects with the plain error
//                                     string. Commands are the application's snake_case commands and the
//                                     shell's own operations ("shell:app_version", "shell:open_url" {url},
//                                     "shell:restart", "shell:update_check", "shell:update_install").
//   listen(event, handler) -> unlisten: handler({event, payload}) runs for every later event of that name,
//                                     in the order the backend sent them; calling unlisten ends it.
//
// Messages carry a per-process secret so that only this script (main frame of the app origin) is heard.
#pragma once

#include <string>
#include <string_view>

namespace qv::shell {

// The name under which the script posts its messages (window.webkit.messageHandlers.<name>).
inline constexpr const char* kMessageHandlerName = "qv";

std::string bridge_script(std::string_view secret);

// The function body the shell runs to deliver the events that are waiting, in their order: `l` is the JSON
// text of an array of event names and payload values, alternating (parsed once for the whole batch).
inline constexpr std::string_view kDispatchBatchBody =
    "const b = window.__QUORVANE__; if (b) b.__dispatchAll(l);";

}  // namespace qv::shell
