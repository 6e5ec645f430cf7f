// Opening a large release against hashing its files once.
//
// Generates (once, and reuses) a release of about 1 GiB in many packs of mixed sizes, then
// times, all from the page cache and one after the other in each round of one loop (so
// that a change of the machine's load meets every contender alike):
//   - `OpenInstalled`: every pack hashed whole on every core, opened and cross-checked; the
//     JSON documents decoded;
//   - OpenSSL's SHA-256 of the same files spread over every core, largest first: the floor
//     of any open that reads every byte once with the same processors, and so the peer the
//     open is measured against (it uses the processor's SHA instructions);
//   - the same hash on one thread (informative: the one-core floor);
//   - `sha256sum` of the same files (informative: it hashes on one core without those
//     instructions).
// Each ratio is the median of the rounds' own ratios.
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

// Runs `sha256sum` over every file; false when it cannot be run or fails.
bool sha256sum() {
  std::vector<char*> argv = {const_cast<char*>("sha256sum")};
  for (auto& f : files) argv.push_back(f.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int status = 0;
  const bool ok = posix_spawnp(&pid, "sha256sum", &actions, nullptr, argv.data(), environ) == 0 &&
                  ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  posix_spawn_file_actions_destroy(&actions);
  return ok;
}

// One round: the four contenders one after the other, each round starting with the next
// one, so that none always follows the same neighbour. The round's time is the open's.
void BM_Rounds(benchmark::State& state) {
  openTimes.clear(), allCoresTimes.clear(), oneCoreTimes.clear(), hashTimes.clear();
  int round = 0;
  for (auto _ : state) {
    double open = 0;
    for (int k = 0; k < 4; ++k) {
      const auto start = Clock::now();
      switch ((round + k) % 4) {
        case 0: {
          auto rel = assetpack::OpenInstalled(folder, buildinfo::Release());
          open = seconds(Clock::now() - start);
          if (!rel) {
            state.SkipWithError(rel.error().text().c_str());
            return;
          }
          rel->Close();
          openTimes.push_back(open);
          break;
        }
        case 1:
          if (!hashAll(cores())) return state.SkipWithError("hashing failed");
          allCoresTimes.push_back(seconds(Clock::now() - start));
          break;
        case 2:
          if (!hashAll(1)) return state.SkipWithError("hashing failed");
          oneCoreTimes.push_back(seconds(Clock::now() - start));
          break;
        default:
          if (!sha256sum()) return state.SkipWithError("sha256sum failed");
          hashTimes.push_back(seconds(Clock::now() - start));
          break;
      }
    }
    state.SetIterationTime(open);
    ++round;
  }
  state.counters["threads"] = cores();
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}

BENCHMARK(BM_Rounds)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  prepare();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const std::size_t rounds = openTimes.size();
  if (rounds > 0 && allCoresTimes.size() == rounds && oneCoreTimes.size() == rounds && hashTimes.size() == rounds) {
    const double mib = static_cast<double>(bytes) / (1 << 20);
    auto line = [&](const char* name, const std::vector<double>& times) {
      const double t = benchsupport::median(times);
      std::printf("%-28s (median): %.3f s, %5.0f MiB/s\n", name, t, mib / t);
    };
    // The median of the rounds' own ratios of the open to a contender.
    auto ratio = [&](const std::vector<double>& peer) {
      std::vector<double> r;
      for (std::size_t k = 0; k < openTimes.size(); ++k) r.push_back(openTimes[k] / peer[k]);
      return benchsupport::median(r);
    };
    std::printf("release: %zu files, %.1f MiB; %u cores; %zu rounds\n", files.size(), mib, cores(), openTimes.size());
    line("OpenInstalled", openTimes);
    line("OpenSSL SHA-256, every core", allCoresTimes);
    line("OpenSSL SHA-256, one core", oneCoreTimes);
    line("sha256sum", hashTimes);
    std::printf("ratio open/every-core hash of the same files: %.3f\n", ratio(allCoresTimes));
    std::printf("informative: ratio open/one-core hash %.3f, open/sha256sum %.3f\n", ratio(oneCoreTimes),
                ratio(hashTimes));
  }
  return 0;
}
