// The script bridge: the page's calls reach the command table or the shell's own operations, each answered
// exactly once on the main thread; the backend's events reach the page in batches.
#include <jsc/jsc.h>

#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>

#include "shell/bridge_script.hpp"
#include "shell/state.hpp"
#include "shell/url_policy.hpp"
#include "util/json/text.hpp"
#include "util/text.hpp"

namespace qv::shell {

using json = nlohmann::json;

// One script call per batch: "l" is the JSON text of an array of event names and payload values,
// alternating, so that the page parses the whole batch once. A payload that is not JSON is dropped.
void Application::Impl::deliver_events(std::vector<QueuedEvent>& events) {
  if (!view || !is_app_uri(webkit_web_view_get_uri(view) ? webkit_web_view_get_uri(view) : "")) return;
  // Ordered: a payload keeps its members in the order the backend wrote them.
  using ordered = nlohmann::ordered_json;
  ordered list = ordered::array();
  for (auto& e : events) {
    ordered payload = ordered::parse(e.payload, nullptr, false);
    if (payload.is_discarded()) {
      g_warning("event %s dropped: its payload is not JSON", e.name.c_str());
      continue;
    }
    list.push_back(std::move(e.name));
    list.push_back(std::move(payload));
  }
  if (list.empty()) return;
  const std::string text = list.dump(-1, ' ', false, json::error_handler_t::replace);
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&b, "{sv}", "l", g_variant_new_string(text.c_str()));
  webkit_web_view_call_async_javascript_function(
      view, kDispatchBatchBody.data(), static_cast<gssize>(kDispatchBatchBody.size()), g_variant_builder_end(&b),
      nullptr, nullptr, nullptr, nullptr, nullptr);
}

namespace {

// One call of the interface that waits for its answer. Answered exactly once, on the main thread.
//
// The answer travels as the text of the reply's error, which the page script reads back ("1" or "0" and the
// JSON value): a reply value would have to be a script value of the engine's shared context, and the engine
// lets that context go after a few idle seconds and makes a new one. A value of the context a message came
// in, answered after that, is read by the engine in a context of another virtual machine, which corrupts both
// (the program crashed once such a machine was destroyed). A text holds no script value at all.
class PendingReply : public std::enable_shared_from_this<PendingReply> {
 public:
  PendingReply(WebKitScriptMessageReply* reply, MainQueue* queue)
      : reply_(webkit_script_message_reply_ref(reply)), queue_(queue) {}
  ~PendingReply() {
    if (reply_) {
      // Never answered (cannot happen through answer()): reject on the main thread.
      queue_->post([r = reply_] {
        webkit_script_message_reply_return_error_message(r, "no answer");
        webkit_script_message_reply_unref(r);
      });
    }
  }

  void answer(bool ok, std::string json_value) {
    if (done_.exchange(true)) return;
    queue_->post([self = shared_from_this(), ok, v = std::move(json_value)] { self->finish(ok, v); });
  }

 private:
  void finish(bool ok, const std::string& v) {
    // The engine takes the text as UTF-8 and drops one that is not; JSON text never holds a NUL.
    const std::string text = ::qv::text::utf8_lossy((ok ? "1" : "0") + v);
    webkit_script_message_reply_return_error_message(reply_, text.c_str());
    mark_first_answer();
    webkit_script_message_reply_unref(reply_);
    reply_ = nullptr;
  }

  WebKitScriptMessageReply* reply_;
  MainQueue* queue_;
  std::atomic<bool> done_{false};
};

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* s = static_cast<Application::Impl*>(data);
  const char* page = s->view ? webkit_web_view_get_uri(s->view) : nullptr;
  if (!page || !is_app_uri(page) || !jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "refused");
    return TRUE;
  }
  gchar* raw = jsc_value_to_string(value);
  // A string argument with a lone surrogate arrives as an ill-typed value, so the command's argument
  // reader rejects it under its key instead of the whole message being refused.
  json msg = json::parse(::qv::json::without_lone_surrogates(raw), nullptr, false);
  g_free(raw);
  auto secret = msg.is_object() ? msg.find("n") : msg.end();
  if (!msg.is_object() || secret == msg.end() || !secret->is_string() || *secret != s->secret) {
    webkit_script_message_reply_return_error_message(reply, "refused");
    return TRUE;
  }
  auto pending = std::make_shared<PendingReply>(reply, &s->queue);
  if (auto l = msg.find("l"); l != msg.end() && l->is_string()) {
    s->page_listens(l->get<std::string>());
    pending->answer(true, "null");
    return TRUE;
  }
  auto c = msg.find("c");
  if (c == msg.end() || !c->is_string()) {
    pending->answer(false, json_text("the command name is missing"));
    return TRUE;
  }
  std::string name = c->get<std::string>();
  json args = msg.contains("a") ? std::move(msg["a"]) : json::object();
  if (std::string_view(name).starts_with("shell:")) {
    shell_operation(s, name, args, [pending](bool ok, std::string v) { pending->answer(ok, std::move(v)); });
    return TRUE;
  }
  std::function<void(bool, std::string)> respond = [pending](bool ok, std::string v) {
    pending->answer(ok, std::move(v));
  };
  if (s->closing) {
    // Sent while the window closes (what the page writes as it goes): the window waits for its answer.
    ++s->close_commands;
    respond = [pending, s](bool ok, std::string v) {
      pending->answer(ok, std::move(v));
      --s->close_commands;
    };
  }
  commands::Call call{name, std::move(args), std::move(respond)};
  bool known = s->parts.commands && s->parts.commands(s->app, s->parts.managed, std::move(call));
  if (!known) pending->answer(false, json_text(commands::unknown_command_text(name)));
  return TRUE;
}

}  // namespace

void connect_bridge(Application::Impl* s) {
  s->ucm = webkit_user_content_manager_new();
  std::string script = bridge_script(s->secret);
  WebKitUserScript* us = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(s->ucm, us);
  webkit_user_script_unref(us);
  webkit_user_content_manager_register_script_message_handler_with_reply(s->ucm, kMessageHandlerName, nullptr);
  g_signal_connect(s->ucm, "script-message-with-reply-received::qv", G_CALLBACK(on_script_message), s);
}

}  // namespace qv::shell
