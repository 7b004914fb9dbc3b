// The community API client: the stored launcher token, the authorised send with its silent token
// renewal, and JSON requests whose failures read as a label and a fixed phrase.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/http.hpp"
#include "core/services.hpp"
#include "util/async.hpp"
#include "util/json/record.hpp"

namespace qv {

// `api_base` followed by "/api/minecraft/launcher/" and the endpoint's path.
std::string api_url(const Services& services, std::string_view path);

// The stored launcher token; without one the Auth error with the "LAUNCHER_TOKEN_MISSING:" text.
Result<std::string> load_launcher_token(const Services& services);

// Sends the request with the token as bearer, to exactly its address (no redirect is followed) and, unless
// the request sets its own, within 30 s overall. An answer whose body broke off after the headers is
// answered as a response marked cut_off with an empty body, so its status is judged like any other.
// A 401 answer renews the token once through "refresh" (under the refresh lock) and repeats the request;
// a token refused for good is removed from the store, but only while the store still holds that very
// token. Answers the last response of any status, or the transport error.
async::Task<http::Outcome> send_authorized(Services services, http::Request request, std::string token);

// The three failure texts of a community request.
LauncherError request_failed(std::string_view label, const http::TransportError& e);
LauncherError request_refused(std::string_view label, const http::Response& r);
LauncherError request_unparsable(std::string_view label, std::string_view why);

// send_authorized, the status check, then the body as a JSON value (keys as sent). A repeated key fails.
async::Task<Result<nlohmann::ordered_json>> request_json(Services services, http::Request request, std::string token,
                                                         std::string label);

// The same, read into a record type of the strict JSON facility.
template <class T>
async::Task<Result<T>> request_record(Services services, http::Request request, std::string token, std::string label) {
  auto send = send_authorized(services, std::move(request), std::move(token));
  auto out = co_await std::move(send);
  if (!out) co_return Unexpected(request_failed(label, out.error()));
  if (http::is_error_status(out->status)) co_return Unexpected(request_refused(label, *out));
  if (out->cut_off) co_return Unexpected(request_unparsable(label, *out->cut_off));
  auto v = json::read<T>(out->body);
  if (!v) co_return Unexpected(request_unparsable(label, v.error().message()));
  co_return std::move(*v);
}

}  // namespace qv
