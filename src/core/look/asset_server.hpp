// The game-asset scheme's responder: one request in, one answer out, never a failure.
//
// A cached jar entry or language file is answered on the calling worker when the state's mutex is free
// and the resolution is current. Everything else that reads game files runs on one serial executor over
// the pool for blocking work, so a burst of requests queues there instead of holding one pool thread
// each. Skin files are read on the pool.
#pragma once

#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/look/asset_route.hpp"
#include "core/look/game_assets.hpp"
#include "util/async.hpp"
#include "util/expected.hpp"

namespace qv::look {

struct AssetRequestView {
  std::string method;
  std::string raw_path;               // as the address carries it, still percent-encoded
  std::optional<std::string> origin;  // the Origin header, as received
};

struct AssetServerDeps {
  GameAssetsState* state = nullptr;
  AssetVersionSource versions;
  // The shared game-files folder, or the lookup's error text.
  std::function<qv::expected<std::filesystem::path, std::string>()> shared_dir;
  // The skins folder once it is known.
  std::function<std::optional<std::filesystem::path>()> skins_dir;
  // The page's own origin: the only origin allowed to read the answers from script.
  std::string own_origin;
  std::function<void(std::string_view)> diag;
  boost::asio::thread_pool* pool = nullptr;  // the pool for blocking work
};

class AssetServer {
 public:
  explicit AssetServer(AssetServerDeps deps);

  async::Task<AssetResponse> serve(AssetRequestView request);
  // The answer for a GET of a jar entry or the language file that is in the byte cache, when the state's
  // mutex is free and its resolution current; none otherwise (then serve() answers). Never waits, never
  // touches the disk: callable from the thread that receives the request.
  std::optional<AssetResponse> answer_cached(const AssetRequestView& request);
  // The outcome of a GET alone (for tests and the answer's builder).
  async::Task<AssetOutcome> outcome_for(AssetKey key);

 private:
  AssetServerDeps deps_;
  boost::asio::strand<boost::asio::thread_pool::executor_type> serial_;
};

// The process-wide responder over the process-wide state, services and skins folder.
AssetServer& process_asset_server(std::function<std::optional<std::filesystem::path>()> skins_dir,
                                  std::string own_origin);

}  // namespace qv::look
