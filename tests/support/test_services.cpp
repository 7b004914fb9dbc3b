/*
 * Builds a services context for tests around a fresh mkdtemp folder, an in-memory credential
 * store, a manual clock and an HTTP client that trusts the shared test CA, and removes the folder
 * together with the TestServices object.
 */
#include "support/test_services.hpp"

#include <stdlib.h>

#include "core/idempotency.hpp"
#include "support/fake_server.hpp"

namespace qv::test {

TestServices::~TestServices() {
  std::error_code ec;
  // The error_code overload keeps a missing or undeletable folder from throwing in a destructor.
  std::filesystem::remove_all(app_data, ec);
}

std::unique_ptr<TestServices> make_test_services(std::string api_base, std::string site_base,
                                                 std::chrono::milliseconds stall) {
  auto t = std::make_unique<TestServices>();
  std::string tmpl = (std::filesystem::temp_directory_path() / "qv-app-data-XXXXXX").string();
  // mkdtemp fills the X characters in place; a failure throws before anything else is set up.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("no temporary folder");
  t->app_data = tmpl;
  t->store = std::make_shared<MemoryCredentialStore>();
  t->clock = std::make_shared<async::ManualClock>();
  Services& s = t->services;
  // Both bases pass through trim_base; TestCa::shared makes the CA on its first use.
  s.endpoints =
      Endpoints{trim_base(std::move(api_base)), trim_base(std::move(site_base)), TestCa::shared().ca_cert.string()};
  s.clock = t->clock;
  s.credentials = t->store;
  auto options = client_options(s.endpoints);
  options.stall_timeout = stall;
  s.http = std::make_shared<http::Client>(options);
  // Always returns the temporary folder, never an error.
  s.app_data = [dir = t->app_data]() -> qv::expected<std::filesystem::path, std::string> { return dir; };
  s.refresh_lock = std::make_shared<async::AsyncMutex>();
  s.idempotency = std::make_shared<IdempotencyKeys>();
  return t;
}

}  // namespace qv::test
