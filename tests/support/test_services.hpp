// A services context for tests: loopback endpoints, the shared test CA, a manual clock, an in-memory
// credential store and a temporary application data folder.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "core/services.hpp"
#include "support/memory_credential_store.hpp"

namespace qv::test {

struct TestServices {
  Services services;
  std::shared_ptr<MemoryCredentialStore> store;
  std::shared_ptr<async::ManualClock> clock;
  std::filesystem::path app_data;  // made empty and removed with the object
  ~TestServices();
};

// api_base and site_base point at `api_base` / `site_base`; the HTTP client trusts the test CA and treats
// `stall` without a moving byte as a transport failure.
std::unique_ptr<TestServices> make_test_services(std::string api_base, std::string site_base,
                                                 std::chrono::milliseconds stall = std::chrono::seconds(60));

}  // namespace qv::test
