/*
 * Builds the process-wide service bundle once, and derives the HTTP client options from a set of
 * endpoints.
 */
#include "core/services.hpp"

#include "core/folders.hpp"
#include "core/idempotency.hpp"
#include "core/program_version.hpp"

namespace qv {

http::ClientOptions client_options(const Endpoints& e) {
  http::ClientOptions o;
  o.user_agent = user_agent();
  o.ca_file = e.ca_file;
  return o;
}

Services& services() {
  // The static is initialised once, on the first call; endpoints are filled in before the HTTP
  // client, whose options read them.
  static Services s = [] {
    Services v;
    v.endpoints = endpoints();
    v.clock = async::SystemClock::instance();
    v.credentials = make_secret_service_store();
    v.http = std::make_shared<http::Client>(client_options(v.endpoints));
    // Each call looks the folder up again.
    v.app_data = [] { return app_data_dir(); };
    v.refresh_lock = std::make_shared<async::AsyncMutex>();
    v.idempotency = std::make_shared<IdempotencyKeys>();
    return v;
  }();
  return s;
}

}  // namespace qv
