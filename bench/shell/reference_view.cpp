// The start-up reference of the shell benchmark: the least a GTK 3 + WebKitGTK program does to answer its
// page's first message. One window, one web view with WebKit's default settings and context, an inline page
// whose script posts one message and waits for the reply. Prints the same "startup-timing" line as the
// launcher (wall-clock milliseconds) once the reply is sent, then runs until SIGTERM or SIGINT.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>

namespace {

double now_ms() { return static_cast<double>(g_get_real_time()) / 1000.0; }

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "1{}");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  static bool printed = false;
  if (!printed) {
    printed = true;
    std::fprintf(stderr, "[reference] startup-timing first-answer=%.3f\n", now_ms());
  }
  return TRUE;
}

gboolean on_terminate(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

constexpr const char* kPage =
    "<!doctype html><html><body><p id=s>...</p><script>"
    "window.webkit.messageHandlers.r.postMessage('{}').then((v) => { document.getElementById('s').textContent = v; });"
    "</script></body></html>";

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "r", nullptr);
  g_signal_connect(ucm, "script-message-with-reply-received::r", G_CALLBACK(on_message), nullptr);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", ucm, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 700);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  g_unix_signal_add(SIGTERM, on_terminate, nullptr);
  g_unix_signal_add(SIGINT, on_terminate, nullptr);
  gtk_main();
  return 0;
}
