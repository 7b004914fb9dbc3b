// The Microsoft sign-in and what follows from the stored refresh token: `login`, `whoami`,
// `whoami_sync`, the Minecraft identity of an access token and the credentials of a launch.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/app.hpp"
#include "core/auth/identity.hpp"
#include "core/auth/lock.hpp"
#include "core/auth/profile.hpp"
#include "core/auth/trace.hpp"
#include "core/error.hpp"
#include "util/async.hpp"

namespace qv {

inline constexpr const char* kEventDeviceCode = "launcher://device-code";

// Everything the account operations use; the process-wide set is auth_env(), tests build their own.
struct AuthEnv {
  // The shared services (endpoints, clock, credential store, shared HTTP client), the own-skin record,
  // the skins folder and the overall limit of every sign-in request.
  ProfileEnv profile;
  // The OAuth client's own HTTP client (follows no redirect).
  std::shared_ptr<http::Client> oauth_http;
  std::string client_id;
  std::shared_ptr<AccountState> account;
  TraceSink traces;
};

AuthEnv& auth_env();
// The process-wide account state (snapshot, precondition caches, epoch).
AccountState& account_state();
// What the setup hook records for the account operations (first value wins): the handle through which
// sign-in traces are sent, and the skins folder where own.json lives.
void record_trace_handle(AppHandle app);
void record_skins_dir(std::filesystem::path skins);

// The `launcher://device-code` payload.
std::string device_code_payload(const std::string& verification_uri, const std::string& user_code,
                                std::uint64_t expires_in);

async::Task<Result<IdentitySnapshot>> login(AuthEnv env, AppHandle app, std::shared_ptr<AuthLockState> lock);
async::Task<Result<std::optional<IdentitySnapshot>>> whoami(AuthEnv env);
async::Task<std::optional<IdentitySnapshot>> whoami_sync(AuthEnv env);
async::Task<Result<IdentitySnapshot>> ms_token_to_identity(AuthEnv env, std::string ms_access_token,
                                                           std::string trace_id);
async::Task<Result<std::string>> load_launch_credentials(AuthEnv env);

// load_launch_credentials with the nature of a failed renewal: `temporary` when Microsoft could not be
// reached or answered with a temporary error or an unreadable answer (not a refusal of the token).
struct LaunchCredentialFailure {
  LauncherError error;
  bool temporary = false;
};
async::Task<qv::expected<std::string, LaunchCredentialFailure>> renew_launch_credentials(AuthEnv env);

}  // namespace qv
