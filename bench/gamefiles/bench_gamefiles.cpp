// Game-file preparation benchmark. Generates a realistic game (thousands of small asset objects, tens of
// libraries, a 25 MB client jar) served by a loopback HTTPS server that adds a fixed latency to every
// answer, and times, in this one run, always as ratios against references measured alongside:
//   P1  cold install: our preparation against the same files fetched one at a time (curl, sequential,
//       connection reused; goal: ours at least 8 times faster) and against
//       `curl --parallel --parallel-max 16` over the same address list (goal: at most 1.3 times its time);
//   P2  warm preparation of the installed game (nothing to download, every file SHA-1-checked) against
//       `sha1sum` of the same files run in parallel over all cores (goal: at most 1.2 times its time).
// Usage: bench_gamefiles [--assets N] [--reps N] [--latency-ms N] [--work DIR] [--skip-sequential] [--check]
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/files.hpp"
#include "core/game/game_files.hpp"
#include "support/fake_server.hpp"
#include "support/test_services.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::ordered_json;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_gamefiles: %s\n", what.c_str());
  std::exit(2);
}

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

double run_timed(const std::string& cmd) {
  auto t0 = Clock::now();
  if (std::system(cmd.c_str()) != 0) die("failed: " + cmd);
  return seconds_since(t0);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string random_bytes(std::mt19937_64& rng, std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; i += 8) {
    std::uint64_t r = rng();
    std::memcpy(s.data() + i, &r, std::min<std::size_t>(8, n - i));
  }
  return s;
}

// The served content: path -> bytes, shared with the server threads.
struct Site {
  std::map<std::string, std::shared_ptr<const std::string>> files;
  // Every downloadable file: address on its host, and its place under the shared folder.
  std::vector<std::pair<std::string, std::string>> downloads;
};

struct Game {
  std::string version = "1.21.1";
};

Site make_site(std::size_t asset_count, const std::string& port) {
  auto base = [&](const char* host) { return std::string("https://") + host + ".localhost:" + port; };
  std::mt19937_64 rng(7);
  Site site;
  auto put = [&](const std::string& path, std::string bytes) {
    site.files[path] = std::make_shared<const std::string>(std::move(bytes));
    return site.files[path];
  };

  // Asset objects: sizes spread log-uniformly from 256 B to 256 KiB (sounds, textures, language files).
  ordered_json objects = ordered_json::object();
  std::uniform_real_distribution<double> log_size(std::log(256.0), std::log(262144.0));
  for (std::size_t i = 0; i < asset_count; ++i) {
    std::string bytes = random_bytes(rng, static_cast<std::size_t>(std::exp(log_size(rng))));
    const std::string h = *qv::hash_hex("sha1", bytes);
    const std::string path = "/" + h.substr(0, 2) + "/" + h;
    objects["minecraft/sounds/" + std::to_string(i) + ".ogg"] = {{"hash", h}, {"size", bytes.size()}};
    put(path, std::move(bytes));
    site.downloads.emplace_back(base("resources") + path, "assets/objects/" + h.substr(0, 2) + "/" + h);
  }
  const std::string index = ordered_json{{"objects", objects}}.dump();
  put("/v1/packages/index/17.json", index);

  // Libraries: 40 jars from 20 KiB to 2 MiB.
  ordered_json libraries = ordered_json::array();
  std::uniform_real_distribution<double> lib_size(std::log(20480.0), std::log(2097152.0));
  for (int i = 0; i < 40; ++i) {
    std::string bytes = random_bytes(rng, static_cast<std::size_t>(std::exp(lib_size(rng))));
    const std::string rel = "com/example/lib" + std::to_string(i) + "/1.0/lib" + std::to_string(i) + "-1.0.jar";
    const std::string sha = *qv::hash_hex("sha1", bytes);
    const auto size = bytes.size();
    put("/" + rel, std::move(bytes));
    libraries.push_back(
        {{"name", "com.example:lib" + std::to_string(i) + ":1.0"},
         {"downloads",
          {{"artifact", {{"path", rel}, {"sha1", sha}, {"size", size}, {"url", base("libraries") + "/" + rel}}}}}});
    site.downloads.emplace_back(base("libraries") + "/" + rel, "libraries/" + rel);
  }

  std::string client = random_bytes(rng, 25u << 20);
  const std::string client_sha = *qv::hash_hex("sha1", client);
  put("/v1/objects/client.jar", std::move(client));
  site.downloads.emplace_back(base("meta") + "/v1/objects/client.jar", "versions/1.21.1/1.21.1.jar");

  ordered_json meta = {
      {"id", "1.21.1"},
      {"downloads", {{"client", {{"url", base("meta") + "/v1/objects/client.jar"}, {"sha1", client_sha}}}}},
      {"mainClass", "net.minecraft.client.main.Main"},
      {"libraries", libraries},
      {"assetIndex",
       {{"id", "17"}, {"sha1", *qv::hash_hex("sha1", index)}, {"url", base("meta") + "/v1/packages/index/17.json"}}},
      {"javaVersion", {{"component", "java-runtime-delta"}, {"majorVersion", 21}}}};
  const std::string meta_text = meta.dump();
  put("/v1/packages/1.21.1.json", meta_text);
  put(qv::game::kVersionManifestPath, ordered_json{{"versions",
                                                    {{{"id", "1.21.1"},
                                                      {"url", base("meta") + "/v1/packages/1.21.1.json"},
                                                      {"sha1", *qv::hash_hex("sha1", meta_text)}}}}}
                                          .dump());
  return site;
}

// A loopback HTTPS server with keep-alive and enough threads for many connections; every answer waits
// `latency_ms` first.
struct Server {
  httplib::SSLServer server;
  std::thread thread;
  std::atomic<int> latency_ms{0};
  int port = 0;

  Server(const qv::test::TestCa& ca, const Site& site) : server(ca.server_cert.c_str(), ca.server_key.c_str()) {
    if (!server.is_valid()) die("TLS set-up failed");
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    server.set_keep_alive_max_count(1000000);
    server.set_tcp_nodelay(true);  // no delayed-ACK stalls between headers and body
    const Site* s = &site;
    server.Get(".*", [this, s](const httplib::Request& req, httplib::Response& res) {
      if (int ms = latency_ms.load(); ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      auto it = s->files.find(req.path);
      if (it == s->files.end()) {
        res.status = 404;
        return;
      }
      res.set_content(*it->second, "application/octet-stream");
    });
    port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) die("cannot bind");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Server() {
    server.stop();
    thread.join();
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::size_t assets = 4000;
  int reps = 3;
  int latency = 20;
  bool check = false, sequential = true;
  fs::path work = fs::temp_directory_path() / "qv-bench-gamefiles";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&] {
      if (i + 1 >= argc) die("missing value for " + a);
      return std::string(argv[++i]);
    };
    if (a == "--assets")
      assets = std::stoul(next());
    else if (a == "--reps")
      reps = std::stoi(next());
    else if (a == "--latency-ms")
      latency = std::stoi(next());
    else if (a == "--work")
      work = next();
    else if (a == "--skip-sequential")
      sequential = false;
    else if (a == "--check")
      check = true;
    else
      die("unknown option " + a);
  }
  fs::remove_all(work);
  fs::create_directories(work);
  const auto ca = qv::test::TestCa::create(work / "ca");

  // The server's port must be known for the addresses: bind first, then fill the site it serves.
  Site site;
  Server server(ca, site);
  const std::string port = std::to_string(server.port);
  site = make_site(assets, port);
  std::size_t bytes = 0;
  for (const auto& [p, b] : site.files) bytes += b->size();
  std::printf("game: %zu asset objects, 40 libraries, 25 MiB client jar; %zu files, %.1f MB served; latency %d ms\n",
              assets, site.downloads.size(), bytes / 1e6, latency);

  // Our services against the server.
  auto t = qv::test::make_test_services("https://api.localhost:" + port, "https://localhost:" + port,
                                        std::chrono::seconds(60));
  t->services.endpoints.ca_file = ca.ca_cert.string();
  t->services.http = std::make_shared<qv::http::Client>(qv::client_options(t->services.endpoints));
  t->services.clock = qv::async::SystemClock::instance();
  auto& e = t->services.endpoints;
  e.launcher_meta_base = "https://meta.localhost:" + port;
  e.resources_base = "https://resources.localhost:" + port;
  e.libraries_base = "https://libraries.localhost:" + port;

  auto prepare = [&](const fs::path& shared) {
    qv::game::PrepareRequest req{t->services, nullptr, "bench", "1.21.1", qv::game::game_dirs(shared, work / "game"),
                                 {},          nullptr};
    auto t0 = Clock::now();
    auto r = qv::async::block_on(qv::game::prepare_game_files(std::move(req)));
    double s = seconds_since(t0);
    if (!r) die("preparation failed: " + r.error().message());
    return s;
  };

  // The curl reference: the same address list, each file to its place.
  const fs::path config = work / "curl.cfg";
  {
    std::ofstream out(config);
    for (const auto& [url, rel] : site.downloads) out << "url = \"" << url << "\"\noutput = \"" << rel << "\"\n";
  }
  const std::string curl = "curl --silent --show-error --no-progress-meter --fail --create-dirs --cacert '" +
                           ca.ca_cert.string() + "' --config '" + config.string() + "'";
  auto curl_into = [&](const fs::path& dir, bool parallel) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    return run_timed("cd '" + dir.string() + "' && " + curl + (parallel ? " --parallel --parallel-max 16" : ""));
  };

  server.latency_ms = latency;
  std::vector<double> ours_cold, curl_parallel;
  for (int r = 0; r < reps; ++r) {
    const fs::path shared = work / ("cold-" + std::to_string(r));
    ours_cold.push_back(prepare(shared));
    if (r + 1 < reps) fs::remove_all(shared);
    curl_parallel.push_back(curl_into(work / "curl-parallel", true));
    std::printf("  cold rep %d: ours %.2f s, curl --parallel-max 16 %.2f s\n", r + 1, ours_cold.back(),
                curl_parallel.back());
  }
  const fs::path installed = work / ("cold-" + std::to_string(reps - 1));
  double one_at_a_time = 0;
  if (sequential) {
    one_at_a_time = curl_into(work / "curl-sequential", false);
    std::printf("  one at a time (curl, sequential): %.2f s\n", one_at_a_time);
  }

  // P2: warm preparation against sha1sum over all cores, on the same files.
  const fs::path list = work / "files.txt";
  {
    std::ofstream out(list);
    for (const auto& [url, rel] : site.downloads) out << (installed / rel).string() << "\n";
    out << (installed / "assets/indexes/17.json").string() << "\n";
  }
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t per = (site.downloads.size() + 1 + cores - 1) / cores;
  const std::string sha1sum = "xargs -a '" + list.string() + "' -d '\\n' -P " + std::to_string(cores) + " -n " +
                              std::to_string(per) + " sha1sum > /dev/null";
  std::vector<double> ours_warm, sums, ours_warm_latency;
  server.latency_ms = 0;
  prepare(installed);  // page cache warm for both
  for (int r = 0; r < std::max(reps, 5); ++r) {
    ours_warm.push_back(prepare(installed));
    sums.push_back(run_timed(sha1sum));
  }
  server.latency_ms = latency;
  for (int r = 0; r < 3; ++r) ours_warm_latency.push_back(prepare(installed));

  const double p1_par = median(ours_cold) / median(curl_parallel);
  const double p2 = median(ours_warm) / median(sums);
  std::printf("\nP1 cold install: ours %.2f s (median of %d)\n", median(ours_cold), reps);
  if (sequential) {
    std::printf("   vs one at a time %.2f s: %.1fx faster (goal >= 8x)\n", one_at_a_time,
                one_at_a_time / median(ours_cold));
  }
  std::printf("   vs curl --parallel --parallel-max 16 %.2f s: %.2fx its time (goal <= 1.3x)\n", median(curl_parallel),
              p1_par);
  std::printf("P2 warm preparation: ours %.3f s vs parallel sha1sum (%u cores) %.3f s: %.2fx (goal <= 1.2x)\n",
              median(ours_warm), cores, median(sums), p2);
  std::printf("   (warm preparation with the %d ms latency on its three requests: %.3f s)\n", latency,
              median(ours_warm_latency));
  bool ok = p1_par <= 1.3 && p2 <= 1.2 && (!sequential || one_at_a_time / median(ours_cold) >= 8);
  fs::remove_all(work);
  return check && !ok ? 1 : 0;
}
