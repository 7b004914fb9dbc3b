/*
 * Dispatches the page's named commands. A static table pairs each name with where it runs and a
 * body; handle looks up the name, reads the arguments through ArgReader and answers through the
 * call's respond callback. Main-thread commands run and answer before handle returns, while task
 * commands are spawned as coroutines through run_task and answer when their body ends. Bad
 * arguments throw ArgError inside the readers and become a bare JSON string rejection, while a
 * body's error or a thrown exception is answered in the error's JSON form. Commands that begin
 * with a keyring write hold a queued-write count while they run.
 */
#include "commands.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include "commands/game.hpp"
#include "commands/community.hpp"
#include "commands/look.hpp"
#include "commands/settings.hpp"
#include "commands/launch.hpp"
#include "commands/auth.hpp"
#include "core/error.hpp"
#include "core/services.hpp"
#include "util/async.hpp"
#include "util/write_queue.hpp"

namespace qv::commands {
namespace {

using json = nlohmann::json;
using async::Task;

// Thrown by the argument reader; turned into the rejection before any body runs.
struct ArgError {
  // The complete message, already prefixed with the command and key by arg_error_text.
  std::string text;
};

// Key "quantity", command "purchase_shop_item" and why "missing required key" give: invalid
// argument `quantity` for command `purchase_shop_item`: missing required key.
std::string arg_error_text(std::string_view command, std::string_view key, std::string_view why) {
  std::string s = "invalid argument `";
  s += key;
  s += "` for command `";
  s += command;
  s += "`: ";
  s += why;
  return s;
}

template <class T>
const char* int_name() {
  // Only the four types read through integer in this file get a specific name; any other type
  // falls back to "an integer".
  if constexpr (std::is_same_v<T, std::uint8_t>) return "an 8-bit unsigned integer";
  if constexpr (std::is_same_v<T, std::uint32_t>) return "a 32-bit unsigned integer";
  if constexpr (std::is_same_v<T, std::uint64_t>) return "a 64-bit unsigned integer";
  if constexpr (std::is_same_v<T, std::int64_t>) return "a 64-bit signed integer";
  return "an integer";
}

// Accepts only JSON integers that fit T: for uint8_t, 255 passes and 256 fails; for uint32_t, -1
// fails; 2.5, "3", true and null all give nullopt.
template <class T>
std::optional<T> int_from(const json& v) {
  // nlohmann stores non-negative integers as unsigned, so this branch only compares against T's
  // maximum; for int64_t a value above its maximum is refused here.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
    return static_cast<T>(u);
  }
  if (v.is_number_integer()) {
    // Only signed values reach this point, so an unsigned T needs the negative check before the
    // widening comparison.
    auto i = v.get<std::int64_t>();
    if constexpr (std::is_unsigned_v<T>) {
      if (i < 0 || static_cast<std::uint64_t>(i) > std::numeric_limits<T>::max()) return std::nullopt;
    } else {
      if (i < std::numeric_limits<T>::min() || i > std::numeric_limits<T>::max()) return std::nullopt;
    }
    return static_cast<T>(i);
  }
  return std::nullopt;
}

// Reads the arguments of one call by camelCase key, in table order. Each reader throws ArgError.
class ArgReader {
 public:
  ArgReader(std::string_view command, const json& args) : command_(command), args_(args) {}

  // Returns a pointer into args_, or null when the arguments are not an object or the key is
  // absent; nothing is copied.
  const json* find(std::string_view key) const {
    if (!args_.is_object()) return nullptr;
    auto it = args_.find(std::string(key));
    return it == args_.end() ? nullptr : &*it;
  }

  [[noreturn]] void fail(std::string_view key, std::string_view why) const {
    throw ArgError{arg_error_text(command_, key, why)};
  }

  // A non-object argument value and a missing key get different messages, both naming this key.
  const json& required(std::string_view key) const {
    if (!args_.is_object()) fail(key, "the arguments are not an object");
    const json* v = find(key);
    if (!v) fail(key, "missing required key");
    return *v;
  }

  std::string text(std::string_view key) const {
    const json& v = required(key);
    if (!v.is_string()) fail(key, "expected a string");
    return v.get<std::string>();
  }

  // An absent key and an explicit null both give nullopt; any other non-string value throws.
  std::optional<std::string> optional_text(std::string_view key) const {
    const json* v = find(key);
    if (!v || v->is_null()) return std::nullopt;
    if (!v->is_string()) fail(key, "expected a string or null");
    return v->get<std::string>();
  }

  template <class T>
  T integer(std::string_view key) const {
    const json& v = required(key);
    auto r = int_from<T>(v);
    if (!r) fail(key, std::string("expected ") + int_name<T>());
    return *r;
  }

  // Kind "x" against {"game", "logs"} fails with: unknown variant `x`, expected one of `game`,
  // `logs`. The final fail never returns, so no return follows it.
  std::string choice(std::string_view key, std::initializer_list<std::string_view> allowed) const {
    std::string v = text(key);
    for (auto a : allowed) {
      if (v == a) return v;
    }
    std::string why = "unknown variant `" + v + "`, expected one of";
    bool first = true;
    for (auto a : allowed) {
      why += first ? " `" : ", `";
      why += a;
      why += "`";
      first = false;
    }
    fail(key, why);
  }

  // Each item is {"material": "stone", "amount": 3} or ["stone", 3]. Other object keys are
  // ignored, an array of any other length is refused, and an empty array gives an empty list.
  // Errors name the key, not the item's index.
  std::vector<community::SellLine> sell_lines(std::string_view key) const {
    const json& v = required(key);
    if (!v.is_array()) fail(key, "expected an array");
    std::vector<community::SellLine> out;
    for (const json& e : v) {
      // a line is an object or a two-element array [material, amount]
      const json* m = nullptr;
      const json* a = nullptr;
      if (e.is_object()) {
        auto mi = e.find("material");
        auto ai = e.find("amount");
        if (mi != e.end()) m = &*mi;
        if (ai != e.end()) a = &*ai;
      } else if (e.is_array() && e.size() == 2) {
        m = &e[0];
        a = &e[1];
      } else {
        fail(key, "expected an array of objects or of [material, amount] pairs");
      }
      if (!m || !m->is_string()) fail(key, "each item needs a string `material`");
      if (!a) fail(key, "each item needs an `amount`");
      auto amount = int_from<std::uint32_t>(*a);
      // -1 and 4294967296 both fail; 0 passes.
      if (!amount) fail(key, "`amount` must be a 32-bit unsigned integer");
      out.push_back(community::SellLine{m->get<std::string>(), *amount});
    }
    return out;
  }

  // Any JSON type passes; the body's own reader decides which shape it needs.
  const json& object(std::string_view key) const { return required(key); }

 private:
  // Views the table's static name and refers to the call's arguments, so a reader must not outlive
  // the call it reads.
  std::string_view command_;
  const json& args_;
};

using MainBody = std::function<Result<std::string>(const Context&, const ArgReader&)>;
using TaskBody = std::function<Task<Result<std::string>>(Context, const ArgReader&)>;

// Each entry sets main when where is MainThread and task otherwise; handle calls main and run_task
// calls task, so the other member stays empty.
struct Command {
  std::string_view name;
  Where where;
  MainBody main;
  TaskBody task;
};

// Argument readers come first in every body below, so a bad argument rejects the call before any work.
const std::vector<Command>& commands() {
  // Built once on first use, and its order is the order table() reports. Each lambda reads its
  // arguments before calling the body, so the task it returns never refers to the reader or the
  // call's arguments.
  static const std::vector<Command> cmds = {
      {"get_settings", Where::MainThread, [](const Context& c, const ArgReader&) { return body_get_settings(c); }, {}},
      {"set_settings", Where::MainThread,
       [](const Context& c, const ArgReader& a) {
         auto settings = read_settings_arg(a.object("settings"));
         // Routes read_settings_arg's refusal through fail, so it is answered like any other
         // argument error.
         if (!settings) a.fail("settings", settings.error());
         return body_set_settings(c, *settings);
       },
       {}},
      {"open_launcher_folder", Where::Task, {},
       [](Context c, const ArgReader& a) {
         auto profile = a.text("profile");
         auto kind = a.choice("kind", {"game", "logs"});
         return body_open_launcher_folder(std::move(c), std::move(profile), std::move(kind));
       }},
      {"check_gate", Where::Task, {}, [](Context c, const ArgReader&) { return body_check_gate(std::move(c)); }},
      {"cancel_inflight_intent", Where::Task, {},
       [](Context c, const ArgReader&) { return body_cancel_inflight_intent(std::move(c)); }},
      {"login", Where::Task, {}, [](Context c, const ArgReader&) { return body_login(std::move(c)); }},
      {"whoami", Where::Task, {}, [](Context c, const ArgReader&) { return body_whoami(std::move(c)); }},
      {"whoami_sync", Where::Task, {}, [](Context c, const ArgReader&) { return body_whoami_sync(std::move(c)); }},
      {"begin_discord_link", Where::MainThread,
       [](const Context& c, const ArgReader&) { return body_begin_discord_link(c); }, {}},
      {"complete_discord_link", Where::Task, {},
       [](Context c, const ArgReader& a) {
         auto callback_url = a.text("callbackUrl");
         auto state = a.text("state");
         return body_complete_discord_link(std::move(c), std::move(callback_url), std::move(state));
       }},
      {"fetch_launcher_viewer", Where::Task, {},
       [](Context c, const ArgReader&) { return body_fetch_launcher_viewer(std::move(c)); }},
      {"relink_mc", Where::Task, {},
       [](Context c, const ArgReader& a) {
         auto mc_uuid = a.text("mcUuid");
         auto mc_username = a.text("mcUsername");
         return body_relink_mc(std::move(c), std::move(mc_uuid), std::move(mc_username));
       }},
      {"auto_link_mc", Where::Task, {},
       [](Context c, const ArgReader& a) {
         auto mc_uuid = a.text("mcUuid");
         auto mc_username = a.text("mcUsername");
         return body_auto_link_mc(std::move(c), std::move(mc_uuid), std::move(mc_username));
       }},
      {"check_launch_precondition", Where::Task, {},
       [](Context c, const ArgReader&) { return body_check_launch_precondition(std::move(c)); }},
      {"clear_precondition_failed_cache", Where::MainThread,
       [](const Context& c, const ArgReader&) { return body_clear_precondition_failed_cache(c); }, {}},
      {"logout", Where::Task, {}, [](Context c, const ArgReader&) { return body_logout(std::move(c)); }},
      {"logout_ms", Where::Task, {}, [](Context c, const ArgReader&) { return body_logout_ms(std::move(c)); }},
      {"logout_discord", Where::Task, {}, [](Context c, const ArgReader&) { return body_logout_discord(std::move(c)); }},
      {"install", Where::Task, {},
       [](Context c, const ArgReader& a) {
         auto profile = a.text("profile");
         return body_install(std::move(c), std::move(profile));
       }},
      {"list_profiles", Where::Task, {}, [](Context c, const ArgReader&) { return body_list_profiles(std::move(c)); }},
      {"fetch_news", Where::Task, {}, [](Context c, const ArgReader&) { return body_fetch_news(std::move(c)); }},
      {"fetch_launcher_surfaces", Where::Task, {},
       [](Context c, const ArgReader&) { return body_fetch_launcher_surfaces(std::move(c)); }},
      {"launch", Where::Task, {},
       [](Context c, const ArgReader& a) {
         auto profile = a.text("profile");
         return body_launch(std::move(c), std::move(profile));
       }},
      {"game_session", Where::Task, {}, [](Context c, const ArgReader&) { return body_game_session(std::move(c)); }},
      {"fetch_skin", Where::Task, {},
       [](Context c, const ArgReader& a) {
         auto uuid = a.optional_text("uuid");
         return body_fetch_skin(std::move(c), std::move(uuid));
       }},
      {"game_assets_status", Where::Task, {},
       [](Context c, const ArgReader&) { return body_game_assets_status(std::move(c)); }},
      {"list_screenshots", Where::Task, {},
       [](Context c, const ArgReader& a) {
         auto profile = a.text("profile");
         return body_list_screenshots(std::move(c), std::move(profile));
       }},
      {"fetch_shop_items", Where::Task, {},
       [](Context, const ArgReader&) { return community::fetch_shop_items(services()); }},
      {"purchase_shop_item", Where::Task, {},
       [](Context, const ArgReader& a) {
         // The community commands ignore the Context and reach their work through services().
         auto item_id = a.text("itemId");
         auto quantity = a.integer<std::uint32_t>("quantity");
         auto price = a.integer<std::int64_t>("expectedUnitPrice");
         return community::purchase_shop_item(services(), std::move(item_id), quantity, price);
       }},
      {"fetch_shop_orders", Where::Task, {},
       [](Context, const ArgReader&) { return community::fetch_shop_orders(services()); }},
      {"fetch_sell_status", Where::Task, {},
       [](Context, const ArgReader&) { return community::fetch_sell_status(services()); }},
      {"sell_items", Where::Task, {},
       [](Context, const ArgReader& a) { return community::sell_items(services(), a.sell_lines("items")); }},
      {"fetch_inventory", Where::Task, {},
       [](Context, const ArgReader&) { return community::fetch_inventory(services()); }},
      {"fetch_auctions", Where::Task, {},
       [](Context, const ArgReader& a) { return community::fetch_auctions(services(), a.optional_text("query")); }},
      {"fetch_auction_detail", Where::Task, {},
       [](Context, const ArgReader& a) { return community::fetch_auction_detail(services(), a.text("id")); }},
      {"place_auction_bid", Where::Task, {},
       [](Context, const ArgReader& a) {
         auto id = a.text("id");
         auto amount = a.integer<std::uint64_t>("amount");
         return community::place_auction_bid(services(), std::move(id), amount);
       }},
      {"buyout_auction", Where::Task, {},
       [](Context, const ArgReader& a) { return community::buyout_auction(services(), a.text("id")); }},
      {"fetch_mc_wallet", Where::Task, {},
       [](Context, const ArgReader&) { return community::fetch_mc_wallet(services()); }},
      {"fetch_gacha_pools", Where::Task, {},
       [](Context, const ArgReader&) { return community::fetch_gacha_pools(services()); }},
      {"pull_gacha", Where::Task, {},
       [](Context, const ArgReader& a) {
         auto pool_id = a.text("poolId");
         // count is read as uint8_t, so 0 to 255 pass and 256 is refused.
         auto count = a.integer<std::uint8_t>("count");
         return community::pull_gacha(services(), std::move(pool_id), count);
       }},
      {"fetch_rpg", Where::Task, {}, [](Context, const ArgReader&) { return community::fetch_rpg(services()); }},
      {"fetch_rpg_catalog", Where::Task, {},
       [](Context, const ArgReader&) { return community::fetch_rpg_catalog(services()); }},
      {"fetch_quest", Where::Task, {}, [](Context, const ArgReader&) { return community::fetch_quest(services()); }},
      {"fetch_economy_health", Where::Task, {},
       [](Context, const ArgReader&) { return community::fetch_economy_health(services()); }},
      {"fetch_dungeons", Where::Task, {},
       [](Context, const ArgReader&) { return community::fetch_dungeons(services()); }},
      {"fetch_dungeon_ranking", Where::Task, {},
       [](Context, const ArgReader& a) { return community::fetch_dungeon_ranking(services(), a.text("id")); }},
      {"fetch_my_clears", Where::Task, {},
       [](Context, const ArgReader& a) {
         // Both page values must be JSON integers from 0 to 4294967295.
         auto page = a.integer<std::uint32_t>("page");
         auto page_size = a.integer<std::uint32_t>("pageSize");
         return community::fetch_my_clears(services(), page, page_size);
       }},
      {"fetch_server_status", Where::Task, {},
       [](Context, const ArgReader&) { return community::fetch_server_status(services()); }},
      {"fetch_online_members", Where::Task, {},
       [](Context, const ArgReader&) { return community::fetch_online_members(services()); }},
  };
  return cmds;
}

// Linear scan; the first entry with the name wins.
const Command* find_command(std::string_view name) {
  for (const auto& c : commands()) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

std::string json_string(const std::string& text) {
  // error_handler_t::replace swaps invalid UTF-8 for U+FFFD instead of throwing, so the rejection
  // text always serialises.
  return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

// Success sends the body's text as it is; failure sends the error's to_json text, unlike the bare
// JSON string an ArgError produces.
void answer(const std::function<void(bool, std::string)>& respond, const Result<std::string>& r) {
  if (r) {
    respond(true, *r);
  } else {
    respond(false, r.error().to_json());
  }
}

// Commands whose work begins with a keyring write: a sign-in's token stored, the tokens removed at a logout.
// Each counts as a write in flight from its call until it ends, while it waits for a worker of the runtime
// too, so that the end of the program waits for it.
bool begins_with_a_keyring_write(std::string_view name) {
  // Exactly these four names; every other command runs without a write count.
  return name == "complete_discord_link" || name == "logout" || name == "logout_ms" || name == "logout_discord";
}

// `writing` holds the command's write count (see begins_with_a_keyring_write) until the body has ended.
Task<void> run_task(const Command* cmd, Context ctx, Call call, [[maybe_unused]] async::QueuedWrite writing) {
  // The placeholder is overwritten both when the body finishes and when it throws a
  // std::exception.
  Result<std::string> r = Unexpected(other_error("internal error"));
  try {
    ArgReader reader(cmd->name, call.args);
    // An ArgError is thrown here, while the lambda reads arguments, before the body's task exists.
    auto task = cmd->task(std::move(ctx), reader);
    // Exceptions thrown inside the body come out of this await and are caught below.
    r = co_await std::move(task);
  } catch (const ArgError& e) {
    // Returns at once so the call is answered only once.
    call.respond(false, json_string(e.text));
    co_return;
  } catch (const std::exception& e) {
    r = Unexpected(other_error(e.what()));
  }
  answer(call.respond, r);
}

}  // namespace

const std::vector<Entry>& table() {
  // Derived once from commands(), in the same order, carrying only each name and where it runs.
  static const std::vector<Entry> entries = [] {
    std::vector<Entry> v;
    for (const auto& c : commands()) v.push_back({c.name, c.where});
    return v;
  }();
  return entries;
}

std::string unknown_command_text(std::string_view name) {
  return "unknown command `" + std::string(name) + "`";
}

bool handle(const Context& ctx, Call call) {
  const Command* cmd = find_command(call.name);
  // false means only that the name is unknown; each known command is answered through respond, so
  // true is returned for it.
  if (!cmd) return false;
  if (cmd->where == Where::MainThread) {
    try {
      ArgReader reader(cmd->name, call.args);
      // The reader and the body run on the calling thread, and respond is called before handle
      // returns.
      answer(call.respond, cmd->main(ctx, reader));
    } catch (const ArgError& e) {
      call.respond(false, json_string(e.text));
    } catch (const std::exception& e) {
      answer(call.respond, Unexpected(other_error(e.what())));
    }
    return true;
  }
  // Taken before the spawn, so the count exists from the call itself; the coroutine frame owns it
  // until run_task ends, and it stays null for other commands.
  async::QueuedWrite writing = begins_with_a_keyring_write(cmd->name) ? async::queued_write() : nullptr;
  // Fire and forget: handle returns true at once, and the spawned task answers later through the
  // moved call.
  async::spawn(run_task(cmd, ctx, std::move(call), std::move(writing)));
  return true;
}

}  // namespace qv::commands
