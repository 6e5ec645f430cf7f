// Opening a large release against hashing its files once.
//
// Generates (once, and reuses) a release of about 1 GiB in many packs of mixed sizes, then
// times `OpenInstalled` (every pack hashed whole, opened and cross-checked; the JSON
// documents decoded) and `sha256sum` over the same files, both from the page cache. The
// goal is an open that costs no more than hashing the bytes once (ratio at most 1.1).
//
// The folder is $BW_BENCH_RELEASE, or brackwold-bench-release in the temporary folder.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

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
std::uint64_t bytes = 0;
std::vector<double> openTimes, hashTimes;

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
  bytes = fs::file_size(files.back());
  for (const auto& p : rel->Catalog.Packs) {
    files.push_back(folder + "/" + p.Name);
    bytes += static_cast<std::uint64_t>(p.Size);
  }
}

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

BENCHMARK(BM_OpenInstalled)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Sha256sum)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  prepare();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!openTimes.empty() && !hashTimes.empty()) {
    const double open = benchsupport::median(openTimes), hash = benchsupport::median(hashTimes);
    std::printf("release: %zu files, %.1f MiB\n", files.size(), static_cast<double>(bytes) / (1 << 20));
    std::printf("OpenInstalled (median): %.3f s, %.0f MiB/s\n", open, static_cast<double>(bytes) / (1 << 20) / open);
    std::printf("sha256sum     (median): %.3f s, %.0f MiB/s\n", hash, static_cast<double>(bytes) / (1 << 20) / hash);
    std::printf("ratio open/sha256sum: %.3f\n", open / hash);
  }
  return 0;
}
