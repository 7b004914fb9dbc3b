// The shared services every subsystem calls, bundled so that tests can build their own: endpoints,
// clock, credential store, HTTP client, application data folder, the refresh lock and the idempotency keys.
// Command bodies use the process-wide set, services().
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/credential_store.hpp"
#include "core/endpoints.hpp"
#include "core/http.hpp"
#include "util/async.hpp"
#include "util/expected.hpp"

namespace qv {

class IdempotencyKeys;

struct Services {
  Endpoints endpoints;
  std::shared_ptr<async::Clock> clock;
  std::shared_ptr<CredentialStore> credentials;
  std::shared_ptr<http::Client> http;
  // The application data folder, or the lookup's error text.
  std::function<qv::expected<std::filesystem::path, std::string>()> app_data;
  // Serialises silent refreshes of the launcher token.
  std::shared_ptr<async::AsyncMutex> refresh_lock;
  std::shared_ptr<IdempotencyKeys> idempotency;
};

// The process-wide services, built on first use: the build's endpoints, the system clock, the Secret
// Service store, one HTTP client and the XDG application data folder.
Services& services();

// Client options for a set of endpoints: the user agent, its CA bundle, 15 s connect, 60 s stall limit.
http::ClientOptions client_options(const Endpoints& endpoints);

}  // namespace qv
