// WebDriver sessions: with --automation the web context allows automation and hands a session the main
// window's view, once. Only test builds (the loopback profile, QV_AUTOMATION) carry this: WebDriver drives
// the page and so the whole bridge, so a player's build never offers it.
#include "shell/state.hpp"

namespace qv::shell {

#ifdef QV_AUTOMATION

namespace {

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  auto* s = static_cast<Application::Impl*>(data);
  if (s->view_handed_to_automation) return nullptr;
  s->create_main_window();
  s->view_handed_to_automation = true;
  return s->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* s = static_cast<Application::Impl*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "quorvane-launcher");
  webkit_application_info_set_version(info, 0, 1, 34);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), s);
}

}  // namespace

void allow_automation(Application::Impl* s) {
  webkit_web_context_set_automation_allowed(s->web, TRUE);
  g_signal_connect(s->web, "automation-started", G_CALLBACK(on_automation_started), s);
}

#else

void allow_automation(Application::Impl*) {}

#endif

}  // namespace qv::shell
