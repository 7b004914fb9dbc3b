// A loopback stand-in for the session server and the texture host (one HTTPS server for both names,
// session.localhost and textures.localhost). Answers are set per path; every request is counted, and
// GET /__requests answers the paths requested so far as a JSON array.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/fake_server.hpp"

namespace qv::test {

struct SkinAnswer {
  enum class Mode {
    Plain,     // status and body with its Content-Length
    Chunked,   // the body in chunks, without a Content-Length
    Declared,  // a Content-Length of `declared` whatever the body
    Stall,     // no answer until the server stops
  };
  int status = 200;
  std::string body;
  Mode mode = Mode::Plain;
  std::size_t declared = 0;
};

class SkinFake {
 public:
  static std::unique_ptr<SkinFake> start(const TestCa& ca, int port = 0);
  ~SkinFake();

  int port() const;
  std::string session_base() const;   // https://session.localhost:<port>
  std::string textures_base() const;  // https://textures.localhost:<port>

  // Answers GET <path>; unset paths answer 404.
  void set(const std::string& path, SkinAnswer answer);
  std::vector<std::string> requests() const;  // paths, in order
  std::size_t count(const std::string& path) const;

  // A session-server profile whose textures property names <texture_url> (slim when asked).
  static std::string profile_json(const std::string& id, const std::string& texture_url, bool slim = false);
  // A valid PNG of a few bytes more than the signature.
  static std::string tiny_png(char marker = 'a');

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::test
