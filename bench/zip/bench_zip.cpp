// Zip reader benchmark. Builds a large archive of thousands of members (tens of MB) and times, in this
// one run, always as ratios against a reference measured alongside:
//   1. our reader (every member streamed, CRC checked) against `bsdtar -xOf archive > /dev/null`
//      on the same Deflate file (goal: at most 1.1 times bsdtar's time);
//   2. our Deflate64 inflater against zlib's Deflate on the same content (goal: at least half of zlib's
//      throughput), decode only in memory, and through the whole reader.
// Usage: bench_zip [--members N] [--reps N] [--work DIR] [--check]
//   --check: exit with status 1 when a goal is missed (the figures are noisy on a busy machine).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "util/zip/inflate.hpp"
#include "util/zip/zip.hpp"

// Passed to posix_spawnp in run_quiet, so 7zz and bsdtar inherit this process's environment, PATH
// included, which posix_spawnp searches.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Setup failures exit with status 2, apart from the status 1 that --check gives for a missed goal.
[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_zip: %s\n", what.c_str());
  std::exit(2);
}

// ---- content: members that compress about like class files and text resources -------------------------

std::vector<Bytes> make_members(std::size_t count) {
  // A fixed seed gives the same members on every run, so runs on different machines or days time
  // the same bytes.
  std::mt19937_64 rng(42);
  std::vector<std::string> vocab;
  // Vocabulary of 2000 random lowercase words, each 2 to 13 letters long (2 + a value in 0..11).
  for (int i = 0; i < 2000; ++i) {
    std::string w;
    const int len = 2 + static_cast<int>(rng() % 12);
    for (int j = 0; j < len; ++j) w.push_back(static_cast<char>('a' + rng() % 26));
    vocab.push_back(w);
  }
  std::vector<Bytes> members;
  members.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Each member is 1000 to 20999 bytes.
    const std::size_t size = 1000 + rng() % 20000;
    Bytes b;
    b.reserve(size);
    while (b.size() < size) {
      // About one step in 64 appends 24 random bytes, which compress poorly.
      if (rng() % 64 == 0) {
        for (int k = 0; k < 24; ++k) b.push_back(static_cast<std::uint8_t>(rng()));  // constants, hashes
      } else {
        // The product of two values in 0..1999, divided by 2000, leans toward small indices: 1000
        // and 1000 give 500, and the largest possible is 1999*1999/2000 = 1998, so the first words
        // recur most.
        const std::string& w = vocab[(rng() % 2000) * (rng() % 2000) / 2000];  // skewed word frequencies
        b.insert(b.end(), w.begin(), w.end());
        b.push_back(rng() % 8 == 0 ? '\n' : ' ');
      }
    }
    // The last word or random run may overshoot; trimming makes the member exactly `size` bytes.
    b.resize(size);
    members.push_back(std::move(b));
  }
  return members;
}

Bytes deflate_raw(const Bytes& data) {
  z_stream zs{};
  // Window bits of -15 give raw Deflate with no zlib header or trailer, the form a zip member
  // stores.
  if (deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) die("deflateInit2");
  // deflateBound plus slack lets the single Z_FINISH call below hold the whole output;
  // Z_STREAM_END is returned only when it did.
  Bytes out(deflateBound(&zs, data.size()) + 64);
  zs.next_in = const_cast<Bytef*>(data.data());
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  if (deflate(&zs, Z_FINISH) != Z_STREAM_END) die("deflate");
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Appends the low `n` bytes of `v`, least significant first, as zip fields are little-endian.
void put(Bytes& b, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A plain zip writer (Deflate through zlib, level 6), enough for the benchmark archive.
void write_deflate_zip(const fs::path& path, const std::vector<std::string>& names, const std::vector<Bytes>& members) {
  Bytes out, central;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const Bytes comp = deflate_raw(members[i]);
    const auto crc = crc32_z(0, members[i].data(), members[i].size());
    const std::size_t offset = out.size();
    // Local header: signature, version needed 2.0, no flags, method 8 (Deflate), zero time and
    // date, CRC, compressed and uncompressed sizes, name length, no extra field.
    put(out, 0x04034b50, 4), put(out, 20, 2), put(out, 0, 2), put(out, 8, 2), put(out, 0, 4), put(out, crc, 4);
    put(out, comp.size(), 4), put(out, members[i].size(), 4), put(out, names[i].size(), 2), put(out, 0, 2);
    out.insert(out.end(), names[i].begin(), names[i].end());
    out.insert(out.end(), comp.begin(), comp.end());
    // Central entry with the same fields, plus version made by 0x031e, whose high byte 3 marks
    // Unix so the external attributes hold a Unix mode.
    put(central, 0x02014b50, 4), put(central, 0x031e, 2), put(central, 20, 2), put(central, 0, 2);
    put(central, 8, 2), put(central, 0, 4), put(central, crc, 4), put(central, comp.size(), 4);
    // The six zero bytes are extra length, comment length and starting disk; the next two are
    // internal attributes.
    put(central, members[i].size(), 4), put(central, names[i].size(), 2), put(central, 0, 6), put(central, 0, 2);
    // Mode 0100644 (regular file, rw-r--r--) in the upper 16 bits, then the offset of this
    // member's local header.
    put(central, 0100644u << 16, 4), put(central, offset, 4);
    central.insert(central.end(), names[i].begin(), names[i].end());
  }
  // Where the central directory starts, recorded in the end record.
  const std::size_t cd = out.size();
  out.insert(out.end(), central.begin(), central.end());
  // End record: signature, two zero disk numbers, entry counts, directory size and offset, no
  // comment. With no Zip64 records, counts must stay below 65536 and sizes and offsets below 4 GiB
  // to fit these fields.
  put(out, 0x06054b50, 4), put(out, 0, 4), put(out, members.size(), 2), put(out, members.size(), 2);
  put(out, central.size(), 4), put(out, cd, 4), put(out, 0, 2);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

// Runs args[0] found through PATH with stdout and stderr sent to /dev/null, optionally in `cwd`;
// returns the exit status, or -1 when spawning fails or the child ends by a signal.
int run_quiet(const std::vector<std::string>& args, const fs::path& cwd = {}) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  // Retries when a signal interrupts the wait, so the child's status is not lost.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Bytes load(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// ---- timing ------------------------------------------------------------------------------------------------

double seconds_of(const std::function<void()>& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Runs the candidates in turns (so drift of the machine hits all alike) and answers each one's median.
std::vector<double> medians(int reps, const std::vector<std::function<void()>>& fs) {
  std::vector<std::vector<double>> t(fs.size());
  // One untimed call of each candidate first, so the page cache and allocator are warm for every
  // timed round.
  for (const auto& f : fs) f();  // warm-up: page cache, allocator
  for (int r = 0; r < reps; ++r) {
    // Each round times every candidate once, in order.
    for (std::size_t i = 0; i < fs.size(); ++i) t[i].push_back(seconds_of(fs[i]));
  }
  std::vector<double> m;
  for (auto& v : t) {
    std::sort(v.begin(), v.end());
    // The middle value after sorting; with 7 runs, the fourth.
    m.push_back(v[v.size() / 2]);
  }
  return m;
}

// ---- the readers -------------------------------------------------------------------------------------------

std::uint64_t read_all_streamed(const fs::path& path) {
  auto a = qv::zip::Archive::open(path);
  if (!a) die(a.error().message);
  std::uint64_t total = 0;
  // The sink only counts bytes; main compares the count with the content's total to see that every
  // member came out whole.
  const qv::zip::Sink discard = [&](std::span<const std::uint8_t> chunk) -> qv::zip::Result<void> {
    total += chunk.size();
    return {};
  };
  for (const auto& e : a->entries()) {
    if (auto r = a->read_to(e, discard); !r) die(e.name + ": " + r.error().message);
  }
  return total;
}

std::uint64_t read_all_whole(const fs::path& path) {
  auto a = qv::zip::Archive::open(path);
  if (!a) die(a.error().message);
  std::uint64_t total = 0;
  for (const auto& e : a->entries()) {
    // Each member is decoded into a vector, capped at 1 GiB, giving the allocating path next to
    // the streamed one.
    auto r = a->read(e, 1 << 30);
    if (!r) die(e.name + ": " + r.error().message);
    total += r->size();
  }
  return total;
}

// The raw compressed streams of an archive's members, in memory, for decode-only timing.
struct Stream {
  // `data` holds the compressed bytes; `size` the member's uncompressed size, passed to the
  // inflaters as the expected output.
  Bytes data;
  std::size_t size;
};
std::vector<Stream> raw_streams(const fs::path& path) {
  auto a = qv::zip::Archive::open(path);
  if (!a) die(a.error().message);
  const Bytes file = load(path);
  std::vector<Stream> out;
  for (const auto& e : a->entries()) {
    // Directory entries hold no stream.
    if (e.is_directory()) continue;
    const std::size_t h = e.local_header_offset;
    // Data follows the 30-byte local header, its name and its extra field, whose lengths are read
    // from the local header at offsets 26 and 28; e.g. offset 0, a 30-byte name and no extra field
    // puts the data at 60.
    const std::size_t data = h + 30 + (file[h + 26] | (file[h + 27] << 8)) + (file[h + 28] | (file[h + 29] << 8));
    out.push_back({Bytes(file.begin() + static_cast<std::ptrdiff_t>(data),
                         file.begin() + static_cast<std::ptrdiff_t>(data + e.compressed_size)),
                   static_cast<std::size_t>(e.uncompressed_size)});
  }
  return out;
}

// Serves a borrowed vector, which must outlive this object; each read hands out up to `cap` bytes
// and 0 once all are taken.
class SpanInput final : public qv::zip::InflateInput {
 public:
  explicit SpanInput(const Bytes& b) : b_(b) {}
  qv::zip::Result<std::size_t> read(std::uint8_t* buf, std::size_t cap) override {
    const std::size_t n = std::min(cap, b_.size() - pos_);
    std::memcpy(buf, b_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  const Bytes& b_;
  std::size_t pos_ = 0;
};
// Discards the output and only counts its bytes.
class CountOutput final : public qv::zip::InflateOutput {
 public:
  qv::zip::Result<void> write(const std::uint8_t*, std::size_t n) override {
    total += n;
    return {};
  }
  std::uint64_t total = 0;
};

std::uint64_t decode_ours(const std::vector<Stream>& streams, qv::zip::InflateFlavor flavor) {
  std::uint64_t total = 0;
  for (const auto& s : streams) {
    SpanInput in(s.data);
    CountOutput out;
    // Given the compressed length and the expected uncompressed length; any failure ends the
    // benchmark.
    if (auto r = qv::zip::inflate(flavor, in, out, s.data.size(), s.size); !r) die(r.error().message);
    total += out.total;
  }
  return total;
}

// One z_stream serves every stream, reset between them, so initialisation is not timed once per
// member.
std::uint64_t decode_zlib(const std::vector<Stream>& streams) {
  std::uint64_t total = 0;
  Bytes out;
  z_stream zs{};
  if (inflateInit2(&zs, -15) != Z_OK) die("inflateInit2");
  for (const auto& s : streams) {
    // The buffer holds the expected size plus one byte; the single Z_FINISH call must reach the
    // stream's end or the benchmark stops.
    out.resize(s.size + 1);
    inflateReset(&zs);
    zs.next_in = const_cast<Bytef*>(s.data.data());
    zs.avail_in = static_cast<uInt>(s.data.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    if (inflate(&zs, Z_FINISH) != Z_STREAM_END) die("zlib inflate failed");
    // Bytes produced are the buffer size less the space left over.
    total += out.size() - zs.avail_out;
  }
  inflateEnd(&zs);
  return total;
}

void print_ratio(const char* what, double ratio, const char* goal, bool ok) {
  std::printf("  %-44s %6.3f   (goal %s: %s)\n", what, ratio, goal, ok ? "met" : "MISSED");
}
void print_info(const char* what, double ratio) { std::printf("  %-44s %6.3f\n", what, ratio); }

}  // namespace

int main(int argc, char** argv) {
  std::size_t count = 4000;
  int reps = 7;
  fs::path work;
  bool check = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option that needs a value is taken only when one follows; otherwise the usage message
    // ends the run. A non-numeric value makes stoul or stoi throw.
    if (a == "--members" && i + 1 < argc)
      count = std::stoul(argv[++i]);
    else if (a == "--reps" && i + 1 < argc)
      reps = std::stoi(argv[++i]);
    else if (a == "--work" && i + 1 < argc)
      work = argv[++i];
    else if (a == "--check")
      check = true;
    else
      die("usage: bench_zip [--members N] [--reps N] [--work DIR] [--check]");
  }
  // Only a folder made here is removed at the end; a --work folder is left in place.
  const bool own_work = work.empty();
  if (own_work) {
    char tmpl[] = "/tmp/qv-bench-zip-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) die("mkdtemp failed");
    work = tmpl;
  }
  fs::create_directories(work / "files");

  // ---- build the archives ----
  std::printf("Building %zu members...\n", count);
  const std::vector<Bytes> members = make_members(count);
  std::vector<std::string> names;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // Members are spread over 50 package folders: member 123 becomes
    // com/example/pkg23/Member123.class.
    names.push_back("com/example/pkg" + std::to_string(i % 50) + "/Member" + std::to_string(i) + ".class");
    total += members[i].size();
  }
  const fs::path deflate_zip = work / "deflate.zip";
  const fs::path deflate64_zip = work / "deflate64.zip";
  // The Deflate archive is built in memory; the same members are also written as files because 7zz
  // builds the Deflate64 archive from the folder.
  write_deflate_zip(deflate_zip, names, members);
  for (std::size_t i = 0; i < count; ++i) {
    const fs::path p = work / "files" / names[i];
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(members[i].data()), static_cast<std::streamsize>(members[i].size()));
  }
  // 7-Zip's "a" adds to an existing archive, so one left by an earlier run in the same --work
  // folder is removed first.
  fs::remove(deflate64_zip);
  // Run inside work/files with the relative "com", so the archive's member names match `names`.
  if (run_quiet({"7zz", "a", "-tzip", "-mm=Deflate64", "-mx=5", deflate64_zip.string(), "com"}, work / "files") != 0) {
    die("7zz failed to write the Deflate64 archive (is the 7zip package installed?)");
  }
  // All MB/s figures are over the uncompressed content, in decimal megabytes.
  const double mb = static_cast<double>(total) / 1e6;
  std::printf(
      "Content: %zu members, %.1f MB; Deflate archive %.1f MB (zlib level 6), Deflate64 archive %.1f MB "
      "(7-Zip)\n\n",
      count, mb, static_cast<double>(fs::file_size(deflate_zip)) / 1e6,
      static_cast<double>(fs::file_size(deflate64_zip)) / 1e6);
  // Both archives must decode to the full total before any timing counts.
  if (read_all_streamed(deflate_zip) != total || read_all_streamed(deflate64_zip) != total) {
    die("an archive did not read back whole");
  }
  bool all_ok = true;

  // ---- 1. our reader against bsdtar on the Deflate archive ----
  const std::string path = deflate_zip.string();
  // One untimed run checks bsdtar is present and works; the timed runs ignore its status.
  if (run_quiet({"bsdtar", "-xOf", path}) != 0) die("bsdtar failed (is libarchive-tools installed?)");
  auto t1 = medians(reps, {[&] { read_all_streamed(deflate_zip); },
                           [&] {
                             run_quiet({"bsdtar", "-xOf", path});
                           },
                           [&] { read_all_whole(deflate_zip); }});
  std::printf("1. Deflate archive, every member read (median of %d runs):\n", reps);
  std::printf("  %-44s %8.1f ms  %7.1f MB/s\n", "qv::zip read_to, discarding sink", t1[0] * 1e3, mb / t1[0]);
  std::printf("  %-44s %8.1f ms  %7.1f MB/s\n", "bsdtar -xOf > /dev/null (reference)", t1[1] * 1e3, mb / t1[1]);
  std::printf("  %-44s %8.1f ms  %7.1f MB/s\n", "qv::zip read into vectors", t1[2] * 1e3, mb / t1[2]);
  // Below 1 means our reader took less time than bsdtar.
  const double r1 = t1[0] / t1[1];
  print_ratio("time ratio ours / bsdtar", r1, "<= 1.10", r1 <= 1.10);
  all_ok &= r1 <= 1.10;

  // ---- 2. Deflate64 against zlib's Deflate on the same content ----
  const auto d64 = raw_streams(deflate64_zip);
  const auto dfl = raw_streams(deflate_zip);
  auto t2 = medians(reps, {[&] { decode_ours(d64, qv::zip::InflateFlavor::deflate64); }, [&] { decode_zlib(dfl); },
                           [&] { decode_ours(dfl, qv::zip::InflateFlavor::deflate); },
                           [&] { read_all_streamed(deflate64_zip); }, [&] { read_all_streamed(deflate_zip); }});
  std::printf("\n2. Deflate64 against zlib's Deflate, same content (median of %d runs):\n", reps);
  std::printf("  %-44s %8.1f ms  %7.1f MB/s\n", "ours, Deflate64 streams (decode only)", t2[0] * 1e3, mb / t2[0]);
  std::printf("  %-44s %8.1f ms  %7.1f MB/s\n", "zlib, Deflate streams (decode only, ref.)", t2[1] * 1e3, mb / t2[1]);
  std::printf("  %-44s %8.1f ms  %7.1f MB/s\n", "ours, the same Deflate streams (decode only)", t2[2] * 1e3,
              mb / t2[2]);
  std::printf("  %-44s %8.1f ms  %7.1f MB/s\n", "whole reader, Deflate64 archive", t2[3] * 1e3, mb / t2[3]);
  std::printf("  %-44s %8.1f ms  %7.1f MB/s\n", "whole reader, Deflate archive (ref.)", t2[4] * 1e3, mb / t2[4]);
  // Time ratio inverted into throughput: zlib at 100 ms and ours at 180 ms give 0.56, meeting the
  // 0.5 goal.
  const double r2 = t2[1] / t2[0];
  print_ratio("throughput ratio Deflate64 (ours) / zlib", r2, ">= 0.50", r2 >= 0.5);
  // Deflate time over Deflate64 time, i.e. Deflate64's throughput relative to Deflate through the
  // whole reader.
  print_info("throughput ratio Deflate64 / Deflate, reader", t2[4] / t2[3]);
  // zlib's time over our inflater's on identical Deflate streams.
  print_info("throughput ratio our inflater / zlib, Deflate", t2[1] / t2[2]);
  all_ok &= r2 >= 0.5;

  if (own_work) fs::remove_all(work);
  std::printf("\n%s\n", all_ok ? "All goals met." : "A goal was missed.");
  // Status 1 only under --check with a missed goal; without it a missed goal still exits 0.
  return check && !all_ok ? 1 : 0;
}
