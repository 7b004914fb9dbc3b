/*
 * Registers the program as the handler of URL schemes. desktop_file_text checks the program path
 * and builds a desktop entry whose Exec line passes the URL as one argument.
 * register_deep_link_schemes creates the applications directory and rewrites the entry only when
 * its text differs. It then loads the entry as application info and makes it the default for each
 * scheme in turn.
 */
#include "shell/deep_link.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <system_error>

#include "config/app_config.hpp"

namespace qv::shell {
namespace {

// Quotes one Exec argument: inside double quotes, '"', '`', '$' and '\' take a backslash; '%' is doubled;
// then the key file's own escaping doubles every backslash.
std::string exec_quote(std::string_view arg) {
  // First pass, quoting for the Exec line. For the path a$b the characters become "a\$b"; the
  // second pass doubles each backslash, giving "a\\$b" in the file.
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    // A lone '%' would be read as a field code such as the %u below.
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string out;
  for (char c : quoted) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

qv::expected<std::string, std::string> desktop_file_text(const std::filesystem::path& exe,
                                                         std::span<const std::string> schemes) {
  const std::string p = exe.string();
  if (!exe.is_absolute()) return qv::unexpected("the program path `" + p + "` is not absolute");
  // A newline or other control character would break the one-line key, so such a path is refused
  // outright.
  for (unsigned char c : p) {
    if (c < 0x20 || c == 0x7F) return qv::unexpected(std::string("the program path holds a control character"));
  }
  std::string mime;
  // Each type ends with ';'; with no schemes the MimeType value is empty.
  for (const auto& s : schemes) mime += "x-scheme-handler/" + s + ";";
  std::string t;
  t += "[Desktop Entry]\n";
  t += "Type=Application\n";
  t += "Name=" + std::string(config::kProductName) + "\n";
  t += "Exec=" + exec_quote(p) + " %u\n";
  t += "Terminal=false\n";
  t += "NoDisplay=true\n";
  t += "MimeType=" + mime + "\n";
  return t;
}

std::optional<std::string> register_deep_link_schemes(const std::filesystem::path& exe,
                                                      const std::filesystem::path& applications_dir,
                                                      std::span<const std::string> schemes) {
  auto text = desktop_file_text(exe, schemes);
  if (!text) return text.error();
  std::error_code ec;
  std::filesystem::create_directories(applications_dir, ec);
  if (ec) return applications_dir.string() + ": " + ec.message();
  const std::filesystem::path file = applications_dir / kDesktopFileName;

  gchar* old = nullptr;
  gsize old_len = 0;
  // If the file cannot be read, it counts as different and is written. Equal text skips the write.
  bool same = g_file_get_contents(file.c_str(), &old, &old_len, nullptr) && std::string_view(old, old_len) == *text;
  g_free(old);
  GError* err = nullptr;
  if (!same && !g_file_set_contents(file.c_str(), text->data(), static_cast<gssize>(text->size()), &err)) {
    std::string msg = err->message;
    g_error_free(err);
    return msg;
  }
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(file.c_str());
  if (!info) return file.string() + ": not a valid desktop entry";
  std::optional<std::string> failure;
  for (const auto& s : schemes) {
    const std::string type = "x-scheme-handler/" + s;
    // The loop stops at the first scheme that fails; schemes before it stay registered, and the
    // failure's text is returned. Success returns nothing.
    if (!g_app_info_set_as_default_for_type(G_APP_INFO(info), type.c_str(), &err)) {
      failure = std::string(err->message);
      g_error_free(err);
      break;
    }
  }
  g_object_unref(info);
  return failure;
}

}  // namespace qv::shell
