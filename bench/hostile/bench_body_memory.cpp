// Peak memory of reading a community answer against its size. For answers of 1, 4 and 16 MB (a list of
// item records, as the shop and the auction answer) it measures, in one run, the growth of this process's
// peak resident memory while
//   - the bare HTTP client receives the body (the reference: the body itself, held once), and
//   - a community command reads it (transfer, strict parse, the text handed to the page).
// The figures are the peak growth in MiB and its ratio to the body size and to the reference. An answer
// past the client's answer limit (4 MiB) is refused while it arrives, so its peak stays near zero.
// Usage: bench_body_memory [--check]   (--check: status 1 when an accepted answer costs more than 16 times
// its size, or a refused one more than 8 MiB)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/support/process_memory.hpp"
#include "core/api_client.hpp"
#include "core/community/client.hpp"
#include "core/http_limits.hpp"
#include "support/test_services.hpp"

namespace {

namespace fs = std::filesystem;
using namespace qv;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_body_memory: %s\n", what.c_str());
  std::exit(2);
}

// A community answer of about `bytes` bytes: {"items":[{"id":…,"name":"…","price":…,"seller":"…"},…]}.
std::string answer_of(std::size_t bytes) {
  std::string s = R"({"items":[)";
  for (std::size_t i = 0; s.size() + 100 < bytes; ++i) {
    if (i > 0) s += ',';
    s += R"({"id":)" + std::to_string(i) + R"(,"name":"다이아몬드 검 )" + std::to_string(i) + R"(","price":)" +
         std::to_string(100 + i % 900) + R"(,"seller":"player_)" + std::to_string(i % 977) + R"("})";
  }
  s += "]}";
  return s;
}

template <class F>
long peak_growth_kib(F run) {
  bench::reset_peak();
  const long base = bench::rss_kib();
  run();
  return bench::peak_kib() - base;
}

}  // namespace

int main(int argc, char** argv) {
  bool check = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--check") {
      check = true;
    } else {
      die(std::string("unknown option ") + argv[i]);
    }
  }
  std::string tmpl = (fs::temp_directory_path() / "qv-bench-body-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) die("no temporary folder");
  const fs::path work = tmpl;
  const fs::path answers = work / "api" / "minecraft" / "launcher";
  fs::create_directories(answers);
  const std::size_t sizes_mb[] = {1, 4, 16};
  for (std::size_t mb : sizes_mb) {
    std::ofstream(answers / (std::to_string(mb) + "mb.json"), std::ios::binary) << answer_of(mb * 1000 * 1000);
  }
  bench::Served server;
  if (!bench::serve_folder(server, work)) die("the file server did not start");
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port);
  auto t = test::make_test_services(base, base);

  bool ok = true;
  std::printf("%-8s %12s %14s %16s %10s %12s  %s\n", "body", "body MiB", "reference MiB", "community MiB",
              "x body", "x reference", "answer");
  for (std::size_t mb : sizes_mb) {
    const std::string url = api_url(t->services, std::to_string(mb) + "mb.json");
    const double body_mib = static_cast<double>(fs::file_size(answers / (std::to_string(mb) + "mb.json"))) / 1048576.0;
    const long reference = peak_growth_kib([&] {
      http::Request r = http::Request::get(url);
      r.max_body = std::size_t{64} << 20;
      auto out = t->services.http->perform(r);
      if (!out || out->status != 200) die("the reference transfer failed");
    });
    std::string outcome;
    const long community = peak_growth_kib([&] {
      auto read = async::block_on(community::request_value(t->services, http::Request::get(url), "token", "bench"));
      outcome = read ? "read, " + std::to_string(read->size()) + " bytes" : read.error().message();
    });
    const double ref_mib = static_cast<double>(reference) / 1024.0;
    const double got_mib = static_cast<double>(community) / 1024.0;
    const double x_body = got_mib / body_mib;
    const double x_ref = got_mib / std::max(ref_mib, 1.0 / 1024.0);
    std::printf("%-8s %12.2f %14.2f %16.2f %10.2f %12.2f  %s\n", (std::to_string(mb) + " MB").c_str(), body_mib,
                ref_mib, got_mib, x_body, x_ref, outcome.c_str());
    const bool accepted = body_mib * 1048576.0 <= static_cast<double>(http::kMaxAnswerBytes);
    ok = ok && (accepted ? x_body <= 16.0 : got_mib <= 8.0);
  }
  std::error_code ec;
  fs::remove_all(work, ec);
  return check && !ok ? 1 : 0;
}
