// What the web view may open (only the interface's own origin; never a new window) and the window's end:
// closing hides it first and lets the page write what it holds, for a bounded time.
#include <jsc/jsc.h>

#include "shell/state.hpp"
#include "shell/url_policy.hpp"
#include "util/diag.hpp"

namespace qv::shell {

namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri && is_app_uri(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void on_view_close(WebKitWebView*, gpointer data) { static_cast<Application::Impl*>(data)->begin_close(); }

gboolean on_window_delete(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<Application::Impl*>(data)->begin_close();
  return TRUE;
}

// How long a closing window waits for the commands its page sent as it went.
constexpr gint64 kCloseGraceMicros = 1'500'000;
// How long a closing window waits for its page to answer "pagehide": a page stuck in a script never does.
constexpr guint kPageAnswerLimitMillis = 2000;

gboolean destroy_unanswered(gpointer data) {
  auto* s = static_cast<Application::Impl*>(data);
  if (!s->page_hidden && s->window) {
    diag("the page did not answer the close in time: the window closes without its answer");
    gtk_widget_destroy(s->window);
  }
  return G_SOURCE_REMOVE;
}

gboolean destroy_when_answered(gpointer data) {
  auto* s = static_cast<Application::Impl*>(data);
  if (s->close_commands.load() > 0 && g_get_monotonic_time() < s->close_deadline) return G_SOURCE_CONTINUE;
  if (s->window) gtk_widget_destroy(s->window);
  return G_SOURCE_REMOVE;
}

void on_page_hidden(GObject* view, GAsyncResult* result, gpointer data) {
  auto* s = static_cast<Application::Impl*>(data);
  if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr)) g_object_unref(v);
  if (s->page_hidden || !s->window) return;  // the window went without waiting for this answer
  s->page_hidden = true;
  // The page's messages came before this answer (one connection, in order): its commands are counted.
  s->close_deadline = g_get_monotonic_time() + kCloseGraceMicros;
  g_timeout_add(10, destroy_when_answered, s);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* s = static_cast<Application::Impl*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) {
    s->links_listened = false;  // the new page listens anew
    mark_startup("committed");
  }
}

void on_window_destroy(GtkWidget*, gpointer data) {
  auto* s = static_cast<Application::Impl*>(data);
  s->window = nullptr;
  s->view = nullptr;
}

}  // namespace

void connect_navigation(Application::Impl* s) {
  g_signal_connect(s->view, "decide-policy", G_CALLBACK(on_decide_policy), s);
  g_signal_connect(s->view, "create", G_CALLBACK(on_create), s);
  g_signal_connect(s->view, "close", G_CALLBACK(on_view_close), s);
  g_signal_connect(s->view, "load-changed", G_CALLBACK(on_load_changed), s);
}

void connect_window(Application::Impl* s) {
  g_signal_connect(s->window, "destroy", G_CALLBACK(on_window_destroy), s);
  g_signal_connect(s->window, "delete-event", G_CALLBACK(on_window_delete), s);
}

// Closing the window (its close button, or the page or automation closing the view; a termination signal and a
// restart close it the same way): the window disappears at once, the page hears "pagehide" and writes what it
// still holds, and the window goes when those writes have answered, so that an edit made just before closing
// reaches the disk before the program ends. A page that does not answer within its limit (stuck in a script)
// does not hold the program: the window goes without its answer.
void Application::Impl::begin_close() {
  if (closing || !window) return;
  closing = true;
  gtk_widget_hide(window);
  if (!view) {
    gtk_widget_destroy(window);
    return;
  }
  static constexpr char kPageHide[] = "dispatchEvent(new PageTransitionEvent('pagehide', {persisted: false}))";
  webkit_web_view_evaluate_javascript(view, kPageHide, -1, nullptr, nullptr, nullptr, on_page_hidden, this);
  g_timeout_add(kPageAnswerLimitMillis, destroy_unanswered, this);
}

}  // namespace qv::shell
