// Opening a large release against hashing its files once.
//
// Generates (once, and reuses) a release of about 1 GiB in many packs of mixed sizes, then
// times, all from the page cache:
//   - `OpenInstalled`: every pack hashed whole, opened and cross-checked; the JSON
//     documents decoded;
//   - OpenSSL's SHA-256 of the same files on one thread: the one-core floor of any open
//     that reads every byte once (it uses the processor's SHA instructions);
//   - the same hash with the files spread over every core, largest first;
//   - `sha256sum` of the same files (informative: it hashes without those instructions).
// The goal is an open that costs at most 0.35 of the one-core hash on 8 cores.
//
// The folder is $BW_BENCH_RELEASE, or brackwold-bench-release in the temporary folder.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include "bench/support/summary.h"

#include "game/assetpack/release.h"
#include "game/buildinfo/buildinfo.h"
#include "tools/release-tool/sized.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kTotal = std::uint64_t{1} << 30;
constexpr int kPacks = 96;

std::string folder;
std::vector<std::string> files;  // catalog.pak and every pack, as sha256sum gets them
std::vector<std::uint64_t> sizes;  // of files, by index
std::uint64_t bytes = 0;
std::vector<double> openTimes, hashTimes, oneCoreTimes, allCoresTimes;

void prepare() {
  const char* env = std::getenv("BW_BENCH_RELEASE");
  folder = env != nullptr && *env != 0 ? env : (fs::temp_directory_path() / "brackwold-bench-release").string();
  const auto build = buildinfo::Release();
  const std::string marker = folder + "/.complete";
  if (!fs::exists(marker) || !assetpack::LoadRelease(folder)) {
    std::fprintf(stderr, "writing a %llu MiB release in %d packs to %s\n",
                 static_cast<unsigned long long>(kTotal >> 20), kPacks, folder.c_str());
    fs::remove_all(folder);
    fs::create_directories(folder);
    if (auto s = releasetool::writeSizedRelease(folder, static_cast<std::uint64_t>(build), kTotal, kPacks); !s) {
      std::fprintf(stderr, "release_open: %s\n", s.error().text().c_str());
      std::exit(1);
    }
    std::ofstream(marker) << "ok\n";
  }
  auto rel = assetpack::OpenInstalled(folder, build);  // also fills the page cache
  if (!rel) {
    std::fprintf(stderr, "release_open: %s\n", rel.error().text().c_str());
    std::exit(1);
  }
  files.push_back(folder + "/catalog.pak");
  sizes.push_back(fs::file_size(files.back()));
  for (const auto& p : rel->Catalog.Packs) {
    files.push_back(folder + "/" + p.Name);
    sizes.push_back(static_cast<std::uint64_t>(p.Size));
  }
  for (std::uint64_t n : sizes) bytes += n;
}

// OpenSSL's SHA-256 of one whole file, read through a 1 MiB buffer as the loader reads.
bool hashOne(const std::string& path, std::vector<unsigned char>& buffer) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = ctx != nullptr && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1;
  for (ssize_t r = 0; ok && (r = ::read(fd, buffer.data(), buffer.size())) != 0;) {
    ok = r > 0 && EVP_DigestUpdate(ctx, buffer.data(), static_cast<std::size_t>(r)) == 1;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  ok = ok && EVP_DigestFinal_ex(ctx, digest, &len) == 1;
  benchmark::DoNotOptimize(digest);
  EVP_MD_CTX_free(ctx);
  ::close(fd);
  return ok;
}

// Hashes every file on the given number of threads, each taking the largest file left.
bool hashAll(unsigned threads) {
  std::vector<std::size_t> order(files.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
  std::atomic<std::size_t> next{0};
  std::atomic<bool> ok{true};
  auto work = [&] {
    std::vector<unsigned char> buffer(std::size_t{1} << 20);
    for (std::size_t k; (k = next.fetch_add(1)) < order.size();) {
      if (!hashOne(files[order[k]], buffer)) ok = false;
    }
  };
  if (threads <= 1) {
    work();
  } else {
    std::vector<std::jthread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  }
  return ok;
}

unsigned cores() { return std::max(1u, std::thread::hardware_concurrency()); }

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_OpenInstalled(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = Clock::now();
    auto rel = assetpack::OpenInstalled(folder, buildinfo::Release());
    const auto took = seconds(Clock::now() - start);
    if (!rel) {
      state.SkipWithError(rel.error().text().c_str());
      return;
    }
    rel->Close();
    state.SetIterationTime(took);
    openTimes.push_back(took);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}

void BM_Sha256sum(benchmark::State& state) {
  std::vector<char*> argv = {const_cast<char*>("sha256sum")};
  for (auto& f : files) argv.push_back(f.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    const auto start = Clock::now();
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "sha256sum", &actions, nullptr, argv.data(), environ) != 0 ||
        ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("sha256sum failed");
      break;
    }
    const auto took = seconds(Clock::now() - start);
    state.SetIterationTime(took);
    hashTimes.push_back(took);
  }
  posix_spawn_file_actions_destroy(&actions);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}

void hashRun(benchmark::State& state, unsigned threads, std::vector<double>& times) {
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!hashAll(threads)) {
      state.SkipWithError("hashing failed");
      return;
    }
    const auto took = seconds(Clock::now() - start);
    state.SetIterationTime(took);
    times.push_back(took);
  }
  state.counters["threads"] = threads;
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}

void BM_OpenSSLOneCore(benchmark::State& state) { hashRun(state, 1, oneCoreTimes); }
void BM_OpenSSLAllCores(benchmark::State& state) { hashRun(state, cores(), allCoresTimes); }

// Interleaved, so that a change of the machine's load meets every contender.
BENCHMARK(BM_OpenSSLOneCore)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenInstalled)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenSSLAllCores)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Sha256sum)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  prepare();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!openTimes.empty() && !oneCoreTimes.empty()) {
    const double mib = static_cast<double>(bytes) / (1 << 20);
    auto line = [&](const char* name, const std::vector<double>& times) {
      if (times.empty()) return;
      const double t = benchsupport::median(times);
      std::printf("%-28s (median): %.3f s, %5.0f MiB/s\n", name, t, mib / t);
    };
    std::printf("release: %zu files, %.1f MiB; %u cores\n", files.size(), mib, cores());
    line("OpenInstalled", openTimes);
    line("OpenSSL SHA-256, one core", oneCoreTimes);
    line("OpenSSL SHA-256, every core", allCoresTimes);
    line("sha256sum", hashTimes);
    const double open = benchsupport::median(openTimes), one = benchsupport::median(oneCoreTimes);
    std::printf("ratio open/one-core hash: %.3f (goal: at most 0.35 on 8 cores)\n", open / one);
    if (!allCoresTimes.empty()) {
      std::printf("ratio open/every-core hash: %.3f\n", open / benchsupport::median(allCoresTimes));
    }
    if (!hashTimes.empty()) std::printf("ratio open/sha256sum: %.3f\n", open / benchsupport::median(hashTimes));
  }
  return 0;
}
