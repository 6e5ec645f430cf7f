// Installing a release from the asset server against downloading and unzipping it.
//
// Writes (once per run) a release of 256 MiB in mixed packs, its full archive and its
// download manifest, and serves them from a loopback HTTP server. Then times, from the
// page cache:
//   - `EnsureOpen` into an empty cache: manifest, download (hashed while it streams),
//     unpacking, full verification, installation and the opening of the result;
//   - `curl -o` of the same archive from the same server followed by `unzip`.
// The goal is an install that costs at most 0.9 of the download and unzip. The run also
// counts the bytes that the install hashes with SHA-256, per byte of the archive, beside
// the bytes its checks must hash: the archive while it streams in, every pack file whole
// (against the catalogue), and, for the full verification of every entry, the payload as
// stored (against its stored digest) and the decoded content (against its content digest).
//
// The work folder is $BW_BENCH_INSTALL, or brackwold-bench-install in the temporary folder.

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include "bench/support/summary.h"

#include "game/assetpack/download.h"
#include "game/assetpack/http_testing.h"
#include "game/assetpack/release.h"
#include "game/buildinfo/buildinfo.h"
#include "tools/release-tool/assetserver.h"
#include "tools/release-tool/sized.h"

extern char** environ;

// Every SHA-256 of the process goes through EVP_DigestUpdate: this definition takes the
// calls, counts their bytes and hands them on to OpenSSL's own.
namespace {
std::atomic<std::uint64_t> hashedBytes{0};
}  // namespace

extern "C" int EVP_DigestUpdate(EVP_MD_CTX* ctx, const void* data, size_t count) {
  using Update = int (*)(EVP_MD_CTX*, const void*, size_t);
  static const auto real = reinterpret_cast<Update>(::dlsym(RTLD_NEXT, "EVP_DigestUpdate"));
  hashedBytes.fetch_add(count, std::memory_order_relaxed);
  return real(ctx, data, count);
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kTotal = std::uint64_t{256} << 20;
constexpr int kPacks = 48;

std::string root;
std::unique_ptr<assetpack::test::HTTPServer> server;
std::int64_t archiveBytes = 0;
std::vector<double> installTimes, baselineTimes, curlTimes;
std::vector<double> hashedPerByte;

// Bytes of the installed release, per byte of the archive: its files whole, its entries'
// payloads as stored and their decoded contents.
struct ReleaseBytes {
  double files = 0, stored = 0, decoded = 0;
};
ReleaseBytes releaseBytes;

std::uint64_t build() { return static_cast<std::uint64_t>(buildinfo::Release()); }

void prepare() {
  const char* env = std::getenv("BW_BENCH_INSTALL");
  root = env != nullptr && *env != 0 ? env : (fs::temp_directory_path() / "brackwold-bench-install").string();
  fs::remove_all(root);
  const std::string release = root + "/release", served = root + "/www/" + std::to_string(build());
  fs::create_directories(release);
  fs::create_directories(served);
  std::fprintf(stderr, "writing a %llu MiB release in %d packs and its archive to %s\n",
               static_cast<unsigned long long>(kTotal >> 20), kPacks, root.c_str());
  if (auto s = releasetool::writeSizedRelease(release, build(), kTotal, kPacks); !s) {
    std::fprintf(stderr, "install: %s\n", s.error().text().c_str());
    std::exit(1);
  }
  auto m = releasetool::writeServerFiles(served, release, {});
  if (!m) {
    std::fprintf(stderr, "install: %s\n", m.error().text().c_str());
    std::exit(1);
  }
  archiveBytes = m->Full.Size;
  fs::remove_all(release);
  server = std::make_unique<assetpack::test::HTTPServer>(root + "/www");
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_EnsureOpen(benchmark::State& state) {
  const std::string cache = root + "/cache";
  for (auto _ : state) {
    fs::remove_all(cache);
    assetpack::DownloadOptions o;
    o.Cache = cache;
    o.BaseURL = server->url();
    o.Release = build();
    const std::uint64_t hashedBefore = hashedBytes.load();
    const auto start = Clock::now();
    auto rel = assetpack::EnsureOpen({}, o);
    const auto took = seconds(Clock::now() - start);
    hashedPerByte.push_back(static_cast<double>(hashedBytes.load() - hashedBefore) /
                            static_cast<double>(archiveBytes));
    if (!rel) {
      state.SkipWithError(rel.error().text().c_str());
      return;
    }
    ReleaseBytes sums;
    for (const auto& [name, reader] : rel->Readers) {
      std::error_code ec;
      sums.files += static_cast<double>(fs::file_size(reader->path(), ec));
      for (const assetpack::Entry& e : reader->Entries()) {
        sums.stored += static_cast<double>(e.StoredSize);
        sums.decoded += static_cast<double>(e.RawSize);
      }
    }
    const auto archive = static_cast<double>(archiveBytes);
    releaseBytes = {sums.files / archive, sums.stored / archive, sums.decoded / archive};
    rel->Close();
    state.SetIterationTime(took);
    installTimes.push_back(took);
  }
  fs::remove_all(cache);
  state.SetBytesProcessed(archiveBytes * state.iterations());
}

bool run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int status = 0;
  const bool ok = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
                  ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  posix_spawn_file_actions_destroy(&actions);
  return ok;
}

void BM_CurlUnzip(benchmark::State& state) {
  const std::string work = root + "/baseline", zip = work + "/assets.zip";
  const std::string url = server->url() + std::to_string(build()) + "/assets.zip";
  for (auto _ : state) {
    fs::remove_all(work);
    fs::create_directories(work);
    const auto start = Clock::now();
    const bool fetched = run({"curl", "-sSf", "-o", zip, url});
    const auto downloaded = Clock::now();
    if (!fetched || !run({"unzip", "-q", zip, "-d", work + "/full"})) {
      state.SkipWithError("curl or unzip failed");
      return;
    }
    const auto took = seconds(Clock::now() - start);
    state.SetIterationTime(took);
    curlTimes.push_back(seconds(downloaded - start));
    baselineTimes.push_back(took);
  }
  fs::remove_all(work);
  state.SetBytesProcessed(archiveBytes * state.iterations());
}

BENCHMARK(BM_CurlUnzip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EnsureOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  prepare();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  server->stop();
  if (!installTimes.empty() && !baselineTimes.empty()) {
    const double install = benchsupport::median(installTimes), baseline = benchsupport::median(baselineTimes);
    const double mib = static_cast<double>(archiveBytes) / (1 << 20);
    std::printf("archive: %.1f MiB\n", mib);
    std::printf("EnsureOpen         (median): %.3f s, %.0f MiB/s\n", install, mib / install);
    std::printf("curl -o + unzip    (median): %.3f s, %.0f MiB/s (curl -o alone %.3f s)\n", baseline, mib / baseline,
                benchsupport::median(curlTimes));
    std::printf("ratio install/(curl + unzip): %.3f (goal: at most 0.9)\n", install / baseline);
    std::printf("SHA-256 bytes hashed per archive byte: %.2f\n", benchsupport::median(hashedPerByte));
    const ReleaseBytes& b = releaseBytes;
    std::printf("  bytes the checks must hash: %.2f = download 1.00 + pack files %.2f + entry payloads %.2f + "
                "decoded entries %.2f\n",
                1 + b.files + b.stored + b.decoded, b.files, b.stored, b.decoded);
  }
  fs::remove_all(root);
  return 0;
}
