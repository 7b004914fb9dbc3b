/*
 * Produces the source text of the bridge script with the per-process secret written into it. The
 * result is one self-invoking function. In the top frame only, and only if no bridge exists yet,
 * it defines window.__QUORVANE__ as a frozen, non-writable, non-configurable object.
 */
#include "shell/bridge_script.hpp"

namespace qv::shell {

std::string bridge_script(std::string_view secret) {
  // The secret is hexadecimal text made by the shell, so it is safe inside a string literal.
  std::string s = R"JS((() => {
  "use strict";
  if (window !== window.top || window.__QUORVANE__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.qv;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const SECRET = ")JS";
  // The secret lands between the two literal halves as the value of the SECRET constant.
  s += secret;
  // JSON.parse and JSON.stringify are captured when the script runs, so later changes to JSON do
  // not reach the bridge. invoke treats a fulfilled post as "no answer", because the shell always
  // answers through the rejection's text. listen tells the shell about a name only when it first
  // creates that name's set. Sets are never removed, so each name is announced at most once.
  // dispatchAll skips a trailing unpaired element.
  s += R"JS(";
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const listeners = new Map();
  const send = (message) => post(stringify(message));
  const invoke = (command, args) => {
    let text;
    try {
      text = stringify({ n: SECRET, c: String(command), a: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(String(e && e.message ? e.message : e));
    }
    // The shell answers through the message's error text: "1" and the value, or "0" and the error. Any
    // other rejection (a refused message) is passed on as it came.
    return post(text).then(
      () => { throw new Error("no answer"); },
      (e) => {
        const reply = e instanceof Error ? e.message : "";
        if (reply[0] !== "1" && reply[0] !== "0") throw e;
        const value = parse(reply.slice(1));
        if (reply[0] === "1") return value;
        throw value;
      });
  };
  const listen = (event, handler) => {
    const name = String(event);
    if (typeof handler !== "function") throw new TypeError("listen: handler must be a function");
    let set = listeners.get(name);
    if (!set) {
      set = new Set();
      listeners.set(name, set);
      send({ n: SECRET, l: name }).catch(() => {});
    }
    const entry = { handler };
    set.add(entry);
    return () => { set.delete(entry); };
  };
  const call = (entry, event, payload) => {
    try { entry.handler({ event, payload }); } catch (e) { console.error(e); }
  };
  // A game can write thousands of lines a second: one listener (the usual case) is called without
  // copying the set; with more, the listeners of the moment are called even if one unlistens another.
  const deliver = (event, payload) => {
    const set = listeners.get(event);
    if (!set || set.size === 0) return;
    if (set.size === 1) return call(set.values().next().value, event, payload);
    for (const entry of Array.from(set)) call(entry, event, payload);
  };
  const dispatch = (event, payloadText) => {
    const set = listeners.get(event);
    if (!set || set.size === 0) return;
    let payload;
    try { payload = parse(payloadText); } catch (e) { return; }
    deliver(event, payload);
  };
  // A batch: the JSON text of an array of event names and payload values, alternating.
  const dispatchAll = (listText) => {
    let list;
    try { list = parse(listText); } catch (e) { return; }
    if (!Array.isArray(list)) return;
    for (let i = 0; i + 1 < list.length; i += 2) deliver(String(list[i]), list[i + 1]);
  };
  Object.defineProperty(window, "__QUORVANE__", {
    value: Object.freeze({ invoke, listen, __dispatch: dispatch, __dispatchAll: dispatchAll }),
    writable: false, configurable: false, enumerable: false,
  });
})();
)JS";
  // The secret is the only part that changes from one process to the next.
  return s;
}

}  // namespace qv::shell
