// The community endpoints on a FakeServer: every route answers a sample document shaped like the real
// service's, unless replies were queued for it; a queued reply may also hang up without any answer.
// Used by the unit tests and by the fake community server program of the end-to-end tests.
//
//   auto fake = qv::test::CommunityFake::install(*srv);
//   fake->queue("POST", "/api/minecraft/launcher/shop/purchase", {Reply::json(412, "{}"), CommunityFake::hang_up()});
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "support/fake_server.hpp"

namespace qv::test {

// One endpoint of the fake: method, the request target's path (ids percent-encoded) and its sample answer.
struct CommunityRoute {
  std::string method;
  std::string path;
  std::string sample;
};

class CommunityFake : public std::enable_shared_from_this<CommunityFake> {
 public:
  // Routes every endpoint of community_routes() on the server.
  static std::shared_ptr<CommunityFake> install(FakeServer& server);

  // Control routes for a test in another process:
  //   POST /__community/queue     {"method", "path", "replies": [{"status", "body"}, {"hangUp": true},
  //                               {"endless": true} (a 200 whose body never ends), {"trickle": "body"} (a
  //                               200 whose body comes one byte every 200 ms) or {"stallMs": N} (no
  //                               answer at all for N milliseconds), ...]}
  //   GET  /__community/requests  every request to a community route: method, path, query, the
  //                               Authorization, Content-Type and X-Idempotency-Key headers (null when
  //                               absent) and the body, as a JSON array
  void install_controls(FakeServer& server);

  // Replies for the next requests of that route, in order; then the sample again.
  void queue(const std::string& method, const std::string& path, std::vector<Reply> replies);
  // A reply that closes the connection before any status line (the client sees no answer at all); it
  // closes every connection open to the server at that moment.
  static Reply hang_up();

  // The endpoints with their samples; ids used: auction "a1" and "..%2Fadmin", dungeon "d1".
  static const std::vector<CommunityRoute>& routes();

 private:
  Reply next(int port, const std::string& key, const std::string& sample);
  std::mutex mu_;
  std::map<std::string, std::deque<Reply>> queued_;
};

}  // namespace qv::test
