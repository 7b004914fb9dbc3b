// The web renderer choice: set for the launcher unless the user chose, never handed on to programs the
// launcher starts (a browser, a file manager, the next program of its own). Each case runs in a child
// process of its own, since it changes the environment.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "shell/shell.hpp"

namespace {

constexpr const char* kVar = "WEBKIT_DISABLE_DMABUF_RENDERER";

// The variable's value in the environment a launch context gives a started program.
std::optional<std::string> in_launch_context() {
  GAppLaunchContext* ctx = g_app_launch_context_new();
  qv::shell::prepare_launch_context(ctx);
  gchar** env = g_app_launch_context_get_environment(ctx);
  const gchar* v = g_environ_getenv(env, kVar);
  std::optional<std::string> out = v ? std::optional<std::string>(v) : std::nullopt;
  g_strfreev(env);
  g_object_unref(ctx);
  return out;
}

// Exits 0 when every check holds, else with the number of the first that failed.
[[noreturn]] void check_in_child(std::optional<std::string> user_value) {
  if (user_value) {
    setenv(kVar, user_value->c_str(), 1);
  } else {
    unsetenv(kVar);
  }
  setenv("QV_RENDERER_TEST_OTHER", "kept", 1);
  qv::shell::choose_web_renderer();
  const char* now = std::getenv(kVar);
  if (!now || std::string(now) != user_value.value_or("1")) std::exit(1);
  if (in_launch_context() != user_value) std::exit(2);
  GAppLaunchContext* ctx = g_app_launch_context_new();
  qv::shell::prepare_launch_context(ctx);
  gchar** env = g_app_launch_context_get_environment(ctx);
  const bool other_kept = g_strcmp0(g_environ_getenv(env, "QV_RENDERER_TEST_OTHER"), "kept") == 0;
  g_strfreev(env);
  g_object_unref(ctx);
  if (!other_kept) std::exit(3);
  // The environment of a next program of ours (the restart, the way back to the last good version).
  std::optional<std::string> next_value;
  bool next_other = false;
  for (const auto& e : qv::shell::next_program_environment()) {
    if (e.starts_with(std::string(kVar) + "=")) next_value = e.substr(std::strlen(kVar) + 1);
    next_other = next_other || e == "QV_RENDERER_TEST_OTHER=kept";
  }
  if (next_value != user_value) std::exit(4);
  if (!next_other) std::exit(5);
  std::exit(0);
}

// A start for automation leaves the variable alone (WebDriver screenshots need WebKit's own renderer).
[[noreturn]] void check_automation_in_child() {
  unsetenv(kVar);
  char prog[] = "quorvane-launcher";
  char flag[] = "--automation";
  char* argv[] = {prog, flag, nullptr};
  qv::shell::set_process_arguments(2, argv);
  qv::shell::choose_web_renderer();
  std::exit(std::getenv(kVar) ? 1 : 0);
}

TEST(WebRenderer, LeftAloneForAutomation) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(check_automation_in_child(), testing::ExitedWithCode(0), "");
}

TEST(WebRenderer, SetForTheLauncherOnlyUnlessTheUserChose) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(check_in_child(std::nullopt), testing::ExitedWithCode(0), "") << "the user set nothing";
  EXPECT_EXIT(check_in_child("0"), testing::ExitedWithCode(0), "") << "the user asked for the DMABuf renderer";
  EXPECT_EXIT(check_in_child("1"), testing::ExitedWithCode(0), "") << "the user set the same value";
}

}  // namespace
