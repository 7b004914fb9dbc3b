// What the core needs of the running desktop application: the cloneable application handle.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

class App {
 public:
  virtual ~App() = default;
  // Sends an event to every window. The payload is JSON text. Callable from any thread; false when the
  // event could not be sent.
  virtual bool emit(std::string_view event, std::string payload_json) = 0;
  // Gives window `label` the keyboard focus; false when there is no such window.
  virtual bool focus_window(std::string_view label) = 0;
  // Opens the developer tools of window `label`; false when there is no such window.
  virtual bool open_devtools(std::string_view label) = 0;
  // Opens a local folder in the system file manager; the error text when that fails.
  virtual std::optional<std::string> open_folder(const std::filesystem::path& folder) = 0;
};

// Copies are cheap and share the one application.
using AppHandle = std::shared_ptr<App>;

}  // namespace qv
