/*
 * Implements SkinFake as a single TLS server on loopback that runs on its own thread. Every GET
 * goes to Impl::handle, which logs the path and answers with the SkinAnswer set for it, or 404. mu
 * guards the answers, the log and stopping: the test thread takes it in set, requests and count,
 * and server threads take it for each request. Stall answers wait on stopping_cv until the
 * destructor sets stopping, so the destructor must release them before stopping the server.
 */
#include "look/skin_fake.hpp"

#include "support/listen_options.hpp"

#include <httplib.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

namespace qv::test {

struct SkinFake::Impl {
  std::unique_ptr<httplib::SSLServer> server;
  std::thread thread;
  int port = 0;
  mutable std::mutex mu;
  std::condition_variable stopping_cv;
  bool stopping = false;
  std::map<std::string, SkinAnswer> answers;
  std::vector<std::string> log;

  void handle(const httplib::Request& req, httplib::Response& res) {
    // The answer is copied out under the lock, so the body is sent with mu released.
    SkinAnswer a{404, "not found"};
    {
      std::lock_guard lk(mu);
      // /__requests is answered before logging, so polling it never changes the counts.
      if (req.path == "/__requests") {
        res.set_content(nlohmann::json(log).dump(), "application/json");
        return;
      }
      log.push_back(req.path);
      if (auto it = answers.find(req.path); it != answers.end()) a = it->second;
    }
    res.status = a.status;
    switch (a.mode) {
      case SkinAnswer::Mode::Plain:
        res.set_content(a.body, "application/octet-stream");
        return;
      case SkinAnswer::Mode::Chunked: {
        // The body is held by a shared_ptr captured in the provider, because httplib calls the
        // provider after handle has returned, once for each chunk.
        auto body = std::make_shared<std::string>(a.body);
        res.set_chunked_content_provider("image/png", [body](size_t offset, httplib::DataSink& sink) {
          if (offset >= body->size()) {
            sink.done();
            return true;
          }
          // Chunks of at most 16 KiB: a 600 KiB body goes out in 38 writes (37 full, one of 8
          // KiB). A failed sink.write stops the response.
          size_t n = std::min<size_t>(16 * 1024, body->size() - offset);
          return sink.write(body->data() + offset, n);
        });
        return;
      }
      case SkinAnswer::Mode::Declared: {
        auto body = std::make_shared<std::string>(a.body);
        // The declared Content-Length is sent whatever the body is. With 2 MiB declared and a body
        // of "{}", 2 bytes are written, then the provider returns false and the connection ends
        // short.
        res.set_content_provider(a.declared, "image/png", [body](size_t offset, size_t, httplib::DataSink& sink) {
          if (offset < body->size()) return sink.write(body->data() + offset, body->size() - offset);
          return false;  // the promised rest never comes
        });
        return;
      }
      case SkinAnswer::Mode::Stall: {
        // wait releases mu while blocked. The 503 is set only once the destructor has set
        // stopping.
        std::unique_lock lk(mu);
        stopping_cv.wait(lk, [&] { return stopping; });
        res.status = 503;
        return;
      }
    }
  }
};

std::unique_ptr<SkinFake> SkinFake::start(const TestCa& ca, int port) {
  // The constructor is private, so new is used here instead of make_unique.
  auto fake = std::unique_ptr<SkinFake>(new SkinFake());
  fake->impl_ = std::make_unique<Impl>();
  auto* impl = fake->impl_.get();
  impl->server = std::make_unique<httplib::SSLServer>(ca.server_cert.c_str(), ca.server_key.c_str());
  if (!impl->server->is_valid()) throw std::runtime_error("skin fake: TLS set-up failed");
  impl->server->Get(".*", [impl](const httplib::Request& req, httplib::Response& res) { impl->handle(req, res); });
  // One request per connection, so each request arrives on its own connection.
  impl->server->set_keep_alive_max_count(1);
  reuse_address_only(*impl->server);
  // Port 0 binds any free loopback port. A failed fixed-port bind becomes −1, and the check below
  // catches both cases.
  impl->port = port == 0 ? impl->server->bind_to_any_port("127.0.0.1")
                         : (impl->server->bind_to_port("127.0.0.1", port) ? port : -1);
  if (impl->port <= 0) throw std::runtime_error("skin fake: cannot bind a loopback port");
  impl->thread = std::thread([impl] { impl->server->listen_after_bind(); });
  while (!impl->server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return fake;
}

// stopping is set and notified before the server stops, so that Stall handlers return; then the
// listen thread is joined.
SkinFake::~SkinFake() {
  {
    std::lock_guard lk(impl_->mu);
    impl_->stopping = true;
  }
  impl_->stopping_cv.notify_all();
  impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

int SkinFake::port() const { return impl_->port; }
// Both bases use the same port and differ only in host name; the one server answers both.
std::string SkinFake::session_base() const { return "https://session.localhost:" + std::to_string(impl_->port); }
std::string SkinFake::textures_base() const { return "https://textures.localhost:" + std::to_string(impl_->port); }

void SkinFake::set(const std::string& path, SkinAnswer answer) {
  std::lock_guard lk(impl_->mu);
  impl_->answers[path] = std::move(answer);
}

std::vector<std::string> SkinFake::requests() const {
  std::lock_guard lk(impl_->mu);
  return impl_->log;
}

std::size_t SkinFake::count(const std::string& path) const {
  std::lock_guard lk(impl_->mu);
  return static_cast<std::size_t>(std::count(impl_->log.begin(), impl_->log.end(), path));
}

// The textures object is base64-encoded into the profile's "textures" property with the standard
// alphabet and '=' padding. Each 3 input bytes become 4 characters; a 10-byte dump, for example,
// ends with a group of one byte and so ends in "==".
std::string SkinFake::profile_json(const std::string& id, const std::string& texture_url, bool slim) {
  nlohmann::json skin = {{"url", texture_url}};
  if (slim) skin["metadata"] = {{"model", "slim"}};
  nlohmann::json textures = {{"timestamp", 1}, {"profileId", id}, {"textures", {{"SKIN", skin}}}};
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string in = textures.dump(), out;
  for (size_t i = 0; i < in.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    if (i + 2 < in.size()) v |= static_cast<unsigned char>(in[i + 2]);
    out += table[(v >> 18) & 63];
    out += table[(v >> 12) & 63];
    // A missing second byte pads the third character, and a missing third byte pads the fourth.
    out += i + 1 < in.size() ? table[(v >> 6) & 63] : '=';
    out += i + 2 < in.size() ? table[v & 63] : '=';
  }
  nlohmann::json profile = {{"id", id}, {"name", "Player"}, {"properties", {{{"name", "textures"}, {"value", out}}}}};
  return profile.dump();
}

// The 8-byte PNG signature, then "IHDR" and the marker: 13 bytes. The marker lets tests tell files
// apart.
std::string SkinFake::tiny_png(char marker) { return std::string("\x89PNG\r\n\x1a\n", 8) + "IHDR" + marker; }

}  // namespace qv::test
