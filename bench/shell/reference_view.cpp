// The start-up reference of the shell benchmark: the least a GTK 3 + WebKitGTK program does to answer its
// page's first message. One window, one web view with WebKit's default settings and context, an inline page
// whose script posts one message and waits for the reply. Prints the same "startup-timing" line as the
// launcher (wall-clock milliseconds, with the milestones both programs pass) once the reply is sent, then
// runs until SIGTERM or SIGINT.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace {

double now_ms() { return static_cast<double>(g_get_real_time()) / 1000.0; }

std::string marks;
void mark(const char* name) {
  char buf[64];
  std::snprintf(buf, sizeof buf, " %s=%.3f", name, now_ms());
  marks += buf;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_COMMITTED) mark("committed");
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "1{}");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  static bool printed = false;
  if (!printed) {
    printed = true;
    mark("first-answer");
    std::fprintf(stderr, "[reference] startup-timing%s\n", marks.c_str());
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
  mark("main");
  gtk_init(&argc, &argv);
  mark("gtk-startup");
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "r", nullptr);
  g_signal_connect(ucm, "script-message-with-reply-received::r", G_CALLBACK(on_message), nullptr);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", ucm, nullptr));
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  mark("view");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 700);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  mark("shown");
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  mark("load-started");
  g_unix_signal_add(SIGTERM, on_terminate, nullptr);
  g_unix_signal_add(SIGINT, on_terminate, nullptr);
  gtk_main();
  return 0;
}
