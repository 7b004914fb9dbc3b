// The loopback session server and texture host as a program, for end-to-end tests of the real launcher:
//
//   qv_fake_skin_server --port 47827 --ca-dir <dir> --player <32 hex id> <texture hash> [--texture-file f.png]
//
// The player's profile names the texture on textures.localhost; the texture answers the file's bytes (or
// a tiny PNG). Prints "ready <port>" once it listens and runs until SIGTERM or SIGINT.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "look/skin_fake.hpp"
#include "support/fake_program.hpp"

int main(int argc, char** argv) {
  int port = 0;
  std::string ca_dir, id, hash, texture_file;
  for (int i = 1; i < argc; ++i) {
    std::string k = argv[i];
    if (k == "--port" && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (k == "--ca-dir" && i + 1 < argc) {
      ca_dir = argv[++i];
    } else if (k == "--player" && i + 2 < argc) {
      id = argv[++i];
      hash = argv[++i];
    } else if (k == "--texture-file" && i + 1 < argc) {
      texture_file = argv[++i];
    } else {
      std::fprintf(stderr, "unknown option %s\n", k.c_str());
      return 2;
    }
  }
  if (ca_dir.empty()) {
    std::fprintf(stderr, "--ca-dir is required\n");
    return 2;
  }
  qv::test::StopSignals stop_signals;  // before the server threads start

  auto ca = qv::test::TestCa::create(ca_dir);
  auto fake = qv::test::SkinFake::start(ca, port);
  if (!id.empty()) {
    fake->set("/session/minecraft/profile/" + id,
              {200, qv::test::SkinFake::profile_json(id, "http://textures.localhost/texture/" + hash)});
    std::string body = qv::test::SkinFake::tiny_png();
    if (!texture_file.empty()) {
      std::ifstream in(texture_file, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      body = ss.str();
    }
    fake->set("/texture/" + hash, {200, body});
  }
  stop_signals.wait_after_ready(fake->port());
  return 0;
}
