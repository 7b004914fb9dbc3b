// The HTTP client of the process: libcurl transfers on the blocking pool, one client shared by every request.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/async.hpp"
#include "util/expected.hpp"

namespace qv::http {

struct Header {
  std::string name;
  std::string value;
};

// A prepared request. It is a plain value, so a second attempt is a copy.
struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;
  // Sent as the body when set (also an empty one); none sends no body.
  std::optional<std::string> body;
  // Overall time-out of the transfer; none means only the connect and stall limits apply.
  std::optional<std::chrono::milliseconds> timeout;
  // Replaces the client's no-progress limit for this request.
  std::optional<std::chrono::milliseconds> stall_timeout;
  // Sent to exactly this address: the path goes out as built (no dot-segment folding) and no redirect is
  // followed (a 3xx is the answer), so headers such as a bearer token never travel on.
  bool exact_target = false;
  // The most body bytes taken; a longer body (declared or received) ends the transfer as a transport
  // error with body_over_limit. None takes the whole body.
  std::optional<std::size_t> max_body;

  static Request get(std::string url);
  // A POST with a JSON body and the content type "application/json".
  static Request post_json(std::string url, std::string json_body);
  // Replaces every header of that name (compared without case) with one header.
  void set_header(std::string_view name, std::string value);
  void remove_header(std::string_view name);
  std::optional<std::string> header(std::string_view name) const;
};

struct Response {
  long status = 0;
  // The address that answered (after redirects).
  std::string url;
  std::vector<Header> headers;
  std::string body;
  // Set when the body broke off after the status line and headers had arrived: why it broke off. The body
  // is then empty. Made by callers that judge such an answer by its status (see TransportError::status).
  std::optional<std::string> cut_off;

  std::optional<std::string> header(std::string_view name) const;
};

// ASCII letters compared without case, as header names are.
bool iequals(std::string_view a, std::string_view b);
// The value of the first header of that name (compared without case).
std::optional<std::string> find_header(const std::vector<Header>& hs, std::string_view name);

// No response: the request was not sent, or no complete answer came.
struct TransportError {
  std::string text;
  bool timed_out = false;
  bool connect_failed = false;
  // A status line had arrived before the transfer broke off (the body was not received whole).
  bool during_body = false;
  // The body passed the request's max_body: by its declared Content-Length (declared_over_limit), or
  // while it was received.
  bool body_over_limit = false;
  bool declared_over_limit = false;
  // The status of the answer's status line when during_body or body_over_limit, else 0.
  long status = 0;
};

using Outcome = qv::expected<Response, TransportError>;

struct ClientOptions {
  std::string user_agent;
  // CA bundle trusted instead of the system store; empty means the system store.
  std::string ca_file;
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(15)};
  // A transfer that moves no byte for this long fails as a transport error.
  std::chrono::milliseconds stall_timeout{std::chrono::seconds(60)};
  int max_redirects = 10;
};

class Client {
 public:
  explicit Client(ClientOptions options);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Sends on the calling thread and waits for the whole answer.
  Outcome perform(const Request& request) const;
  // Sends on the pool for blocking work.
  async::Task<Outcome> send(Request request) const;

  const ClientOptions& options() const { return options_; }

 private:
  struct Shared;
  ClientOptions options_;
  std::unique_ptr<Shared> shared_;
};

// True for a status from 400 to 599.
bool is_error_status(long status);
// The standard reason phrase of a status; empty when there is none.
std::string_view reason_phrase(long status);
// The status error of a response: status number, reason phrase and the request address,
// e.g. "404 Not Found (https://host/path)".
std::string status_error(const Response& response);

// An address taken apart by a real URL parser. Scheme and host are in lower case.
struct UrlParts {
  std::string scheme;
  std::string host;
  long port = 0;  // the scheme's default when none is written
  bool has_userinfo = false;
};
std::optional<UrlParts> parse_url(std::string_view url);
// Same scheme, host and port.
bool same_origin(const UrlParts& a, const UrlParts& b);

}  // namespace qv::http
