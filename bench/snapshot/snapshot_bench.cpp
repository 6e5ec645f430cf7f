// Snapshot reception: datagrams in, `Message` out, for a 64 KiB compressed snapshot cut into
// 57 data shards and 2 parity shards with 2 data shards lost; against, in the same run, the
// floor that no receiver can avoid: HMAC-SHA-256 of the 57 arriving datagrams with contexts
// keyed once beforehand (the inner and outer pads hashed already), as EVP contexts and as
// plain SHA-256 contexts. The pipeline and the floors walk the same ticks' datagrams in the
// same order, either a short cycle that stays in the cache (as a receiver reading every
// datagram into one buffer has them) or all 256 ticks (17 MB, read from memory). The
// pipeline runs with each delivered snapshot handed back to the decoder, as the client's
// session does, and without. Plain zstd decompression of the same frame is timed too
// (informative: the object hardly compresses, so zstd copies a raw block), and so are the
// pieces of the pipeline (opening the datagrams, rebuilding the lost shards, decompressing,
// decoding). At the end the run prints the pipeline's times, the floors' and their ratios.

#include <benchmark/benchmark.h>

// The plain SHA-256 functions are marked deprecated in favour of EVP; one floor uses them.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <zstd.h>
#include "bench/support/summary.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "game/protocol/compression.h"
#include "game/protocol/snapshot.h"
#include "game/protocol/testing/protocol_testing.h"
#include "game/protocol/udp.h"

namespace {

namespace ts = protocol::testsupport;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t identity = 77;
constexpr int ticks = 256;
constexpr int hotCycle = 8;  // ticks whose datagrams (544 KB) stay in the cache
constexpr std::size_t lostShards = 2;

protocol::Key key() {
  protocol::Key k{};
  for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<std::uint8_t>(i * 13 + 5);
  return k;
}

// A finite double of random bits: positions and clocks that do not compress.
double noise(std::mt19937_64& rng, double lo, double hi) {
  std::uniform_real_distribution<double> d(lo, hi);
  return d(rng);
}

// The world around a crowded player: entities with every member, numbers of full precision.
protocol::Message crowd(std::uint64_t tick, int entities) {
  std::mt19937_64 rng(99);
  protocol::Message m;
  m.Type = "snapshot";
  m.Tick = tick;
  m.Ack = tick * 3;
  m.AreaEpoch = 1;
  m.World = "lantern-woodlands";
  static const char* const assets[] = {"wanderer", "wizard", "rogue", "rabbit", "boar"};
  for (int i = 0; i < entities; ++i) {
    protocol::Entity e;
    e.ID = rng();
    e.Asset = assets[i % 5];
    e.X = noise(rng, 0, 8192);
    e.Y = noise(rng, 0, 8192);
    e.Facing = static_cast<std::int64_t>(rng() % 8);
    e.Activity = protocol::snapshotActivities[1 + rng() % 13];
    e.AnimationTime = noise(rng, 0, 2);
    for (std::size_t k = 0, n = 6 + rng() % 8; k < n; ++k) e.Name.push_back(static_cast<char>('a' + rng() % 26));
    e.Health = {static_cast<std::int64_t>(rng() % 100), 100};
    e.Level = 1 + rng() % 30;
    e.Generation = rng() % 5;
    e.Fishing = fishing::View{.Missed = false,
                              .Facing = 2,
                              .Reeling = false,
                              .Caught = false,
                              .X = noise(rng, 0, 8192),
                              .Y = noise(rng, 0, 8192),
                              .Seconds = noise(rng, 0, 8),
                              .BiteAt = noise(rng, 4, 8)};
    e.BowShot = protocol::BowShot{
        1 + rng() % 1000,      3, e.X, e.Y, noise(rng, 0, 8192), noise(rng, 0, 8192), noise(rng, 0, 1),
        noise(rng, 0.01, 1.25)};
    m.Entities.push_back(std::move(e));
  }
  return m;
}

// The compressed object of a tick's snapshot: zstd with literals stored as they are (a fast
// negative level), as incompressible snapshots come out anyway.
Bytes compressedObject(const protocol::Message& m) { return *ts::CompressSnapshot(ts::MarshalSnapshot(m), -50); }

// The most entities whose compressed snapshot still fits 65,536 bytes.
int fittingCrowd() {
  int lo = 1, hi = 2000;
  while (lo < hi) {
    const int mid = (lo + hi + 1) / 2;
    const auto m = crowd(1000, mid);
    if (ts::MarshalSnapshot(m).size() <= 65536 && compressedObject(m).size() <= 65536) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return lo;
}

struct Fixture {
  int entities = 0;
  std::vector<std::vector<Bytes>> datagrams;  // per tick, the shards that arrive
  Bytes frame;                                // the zstd frame of the first tick
  std::size_t contentSize = 0;
  std::size_t objectSize = 0;
  std::size_t dataShards = 0;
  std::vector<Bytes> payloads;  // the first tick's shard payloads

  Fixture() {
    entities = fittingCrowd();
    for (int t = 0; t < ticks; ++t) {
      const auto m = crowd(1000 + static_cast<std::uint64_t>(t), entities);
      const Bytes object = compressedObject(m);
      auto shards = *ts::ShardSnapshot(object, "full", 2, 0);
      if (t == 0) {
        frame.assign(object.begin() + 1, object.end());
        contentSize = ts::MarshalSnapshot(m).size();
        objectSize = object.size();
        dataShards = shards[0][0];
        payloads = shards;
      }
      auto sealed = ts::SealShards(identity, 1000 + static_cast<std::uint64_t>(t), shards, key());
      // Shards 3 and 40 are lost on the way.
      std::vector<Bytes> arriving;
      for (std::size_t k = 0; k < sealed.size(); ++k) {
        if (k != 3 && k != 40) arriving.push_back(std::move(sealed[k]));
      }
      datagrams.push_back(std::move(arriving));
    }
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

// The ticks a run walks: 1, 2, ..., cycle - 1 and again from 1; tick 0 warms each fresh
// decoder. A short cycle keeps the datagrams in the cache, as a receiver reading every datagram
// into one buffer has them; the full cycle (17 MB) reads them from memory. The pipeline and
// the floors walk the same cycle, so they hash the same datagrams in the same cache state.
std::size_t cycleOf(const benchmark::State& state) {
  return std::clamp<std::size_t>(static_cast<std::size_t>(state.range(0)), 2, ticks);
}

// Arguments: the cycle, and 1 when each delivered snapshot is handed back to the decoder.
void BM_Pipeline(benchmark::State& state) {
  const Fixture& f = fixture();
  const std::size_t cycle = cycleOf(state);
  const bool handBack = state.range(1) != 0;
  std::unique_ptr<protocol::SnapshotDecoder> decoder;
  std::optional<protocol::Message> spent;  // the last snapshot delivered
  // A new decoder whose zstd state is warm, as a running session has it, given the last
  // snapshot when they are handed back.
  auto restart = [&] {
    decoder = std::make_unique<protocol::SnapshotDecoder>("full", 2, 0);
    if (handBack && spent) decoder->reuse(std::move(*spent));
    for (const Bytes& d : f.datagrams[0]) {
      if (auto m = decoder->Push(d, identity, key())) spent = std::move(m);
    }
    if (handBack && spent) decoder->reuse(std::move(*spent));
  };
  restart();
  std::size_t t = 1;
  for (auto _ : state) {
    if (t == cycle) {
      state.PauseTiming();
      restart();
      t = 1;
      state.ResumeTiming();
    }
    std::optional<protocol::Message> out;
    for (const Bytes& d : f.datagrams[t]) {
      if (auto m = decoder->Push(d, identity, key())) out = std::move(m);
    }
    if (!out) state.SkipWithError("no snapshot delivered");
    benchmark::DoNotOptimize(out);
    if (handBack && out) {
      decoder->reuse(std::move(*out));
    } else {
      spent = std::move(out);
    }
    ++t;
  }
  state.counters["entities"] = f.entities;
  state.counters["shards"] = static_cast<double>(f.dataShards);
  state.counters["object"] = static_cast<double>(f.objectSize);
  state.counters["content"] = static_cast<double>(f.contentSize);
}

void BM_ZstdDecompress(benchmark::State& state) {
  const Fixture& f = fixture();
  ZSTD_DCtx* dctx = ZSTD_createDCtx();
  ZSTD_DCtx_setParameter(dctx, ZSTD_d_windowLogMax, 16);
  Bytes out(f.contentSize);
  for (auto _ : state) {
    const std::size_t n = ZSTD_decompressDCtx(dctx, out.data(), out.size(), f.frame.data(), f.frame.size());
    if (n != f.contentSize) state.SkipWithError("decompression failed");
    benchmark::DoNotOptimize(out.data());
  }
  ZSTD_freeDCtx(dctx);
}

// HMAC-SHA-256 with the key's inner and outer pad blocks hashed once: per message, a copy of
// each keyed context, the message, the inner digest, two finals.
class PrekeyedHMAC {
 public:
  explicit PrekeyedHMAC(const protocol::Key& key) {
    std::uint8_t ipad[64] = {}, opad[64] = {};
    for (std::size_t k = 0; k < 64; ++k) {
      const std::uint8_t b = k < key.size() ? key[k] : 0;
      ipad[k] = b ^ 0x36;
      opad[k] = b ^ 0x5c;
    }
    EVP_DigestInit_ex(inner_, EVP_sha256(), nullptr);
    EVP_DigestUpdate(inner_, ipad, sizeof ipad);
    EVP_DigestInit_ex(outer_, EVP_sha256(), nullptr);
    EVP_DigestUpdate(outer_, opad, sizeof opad);
  }
  ~PrekeyedHMAC() {
    for (EVP_MD_CTX* c : {inner_, outer_, work_}) EVP_MD_CTX_free(c);
  }
  PrekeyedHMAC(const PrekeyedHMAC&) = delete;
  PrekeyedHMAC& operator=(const PrekeyedHMAC&) = delete;

  void tag(std::span<const std::uint8_t> data, std::uint8_t out[32]) {
    unsigned n = 0;
    EVP_MD_CTX_copy_ex(work_, inner_);
    EVP_DigestUpdate(work_, data.data(), data.size());
    EVP_DigestFinal_ex(work_, out, &n);
    EVP_MD_CTX_copy_ex(work_, outer_);
    EVP_DigestUpdate(work_, out, 32);
    EVP_DigestFinal_ex(work_, out, &n);
  }

 private:
  EVP_MD_CTX* inner_ = EVP_MD_CTX_new();
  EVP_MD_CTX* outer_ = EVP_MD_CTX_new();
  EVP_MD_CTX* work_ = EVP_MD_CTX_new();
};

void BM_HMACFloor(benchmark::State& state) {
  const Fixture& f = fixture();
  PrekeyedHMAC hmac(key());
  std::uint8_t tag[32];
  bool valid = true;
  for (const Bytes& d : f.datagrams[0]) {  // the floor computes the tags the datagrams carry
    hmac.tag(std::span<const std::uint8_t>(d).first(d.size() - protocol::datagramTagSize), tag);
    valid = valid && std::equal(tag, tag + protocol::datagramTagSize, d.end() - protocol::datagramTagSize);
  }
  if (!valid) {
    state.SkipWithError("the floor's tags differ from the datagrams'");
    return;
  }
  const std::size_t cycle = cycleOf(state);
  std::size_t t = 1;
  for (auto _ : state) {
    if (t == cycle) t = 1;
    for (const Bytes& d : f.datagrams[t]) {
      hmac.tag(std::span<const std::uint8_t>(d).first(d.size() - protocol::datagramTagSize), tag);
      benchmark::DoNotOptimize(tag);
    }
    ++t;
  }
  state.counters["datagrams"] = static_cast<double>(f.datagrams[0].size());
}

// The same floor with the pads' states kept as plain SHA-256 contexts, copied as values (no
// allocation per copy): what the receiver itself does, so the ratio is given against both.
void BM_HMACFloorPlain(benchmark::State& state) {
  const Fixture& f = fixture();
  const protocol::Key k = key();
  std::uint8_t ipad[64] = {}, opad[64] = {};
  for (std::size_t i = 0; i < 64; ++i) {
    const std::uint8_t b = i < k.size() ? k[i] : 0;
    ipad[i] = b ^ 0x36;
    opad[i] = b ^ 0x5c;
  }
  SHA256_CTX inner, outer;
  SHA256_Init(&inner);
  SHA256_Update(&inner, ipad, sizeof ipad);
  SHA256_Init(&outer);
  SHA256_Update(&outer, opad, sizeof opad);
  const std::size_t cycle = cycleOf(state);
  std::uint8_t tag[32];
  std::size_t t = 1;
  for (auto _ : state) {
    if (t == cycle) t = 1;
    for (const Bytes& d : f.datagrams[t]) {
      SHA256_CTX work = inner;
      SHA256_Update(&work, d.data(), d.size() - protocol::datagramTagSize);
      SHA256_Final(tag, &work);
      work = outer;
      SHA256_Update(&work, tag, sizeof tag);
      SHA256_Final(tag, &work);
      benchmark::DoNotOptimize(tag);
    }
    ++t;
  }
}

// ---- Pieces of the pipeline --------------------------------------------------------------

void BM_OpenDatagrams(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    for (const Bytes& d : f.datagrams[0]) benchmark::DoNotOptimize(protocol::Open(d, identity, key()));
  }
}

void BM_RebuildTwoShards(benchmark::State& state) {
  const Fixture& f = fixture();
  const auto* codec = *protocol::snapshotCodec(static_cast<int>(f.dataShards), 2);
  const std::size_t size = f.payloads[0].size() - 6;
  std::vector<Bytes> shards;
  for (const Bytes& p : f.payloads) shards.emplace_back(p.begin() + 6, p.end());
  std::vector<bool> present(shards.size(), true);
  present[3] = present[40] = false;
  std::vector<std::uint8_t*> slots;
  for (Bytes& s : shards) slots.push_back(s.data());
  for (auto _ : state) {
    auto ok = codec->reconstructData(slots, present, size);
    benchmark::DoNotOptimize(ok);
  }
}

void BM_SnapshotDecompress(benchmark::State& state) {
  const Fixture& f = fixture();
  protocol::snapshotCompression c;
  Bytes object = {3};
  object.insert(object.end(), f.frame.begin(), f.frame.end());
  for (auto _ : state) benchmark::DoNotOptimize(c.decode(object));
}

void BM_Unmarshal(benchmark::State& state) {
  const Fixture& f = fixture();
  const Bytes binary = ts::MarshalSnapshot(crowd(1000, f.entities));
  for (auto _ : state) benchmark::DoNotOptimize(protocol::unmarshalSnapshot(binary));
}

// Decoding into the message of the previous decoding, as a handed-back snapshot is.
void BM_UnmarshalInto(benchmark::State& state) {
  const Fixture& f = fixture();
  const Bytes binary = ts::MarshalSnapshot(crowd(1000, f.entities));
  protocol::Message m;
  for (auto _ : state) {
    benchmark::DoNotOptimize(protocol::unmarshalSnapshot(binary, m));
    benchmark::DoNotOptimize(m);
  }
}

BENCHMARK(BM_Pipeline)->Args({hotCycle, 0})->Args({ticks, 0})->Args({hotCycle, 1})->Args({ticks, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HMACFloor)->Arg(hotCycle)->Arg(ticks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HMACFloorPlain)->Arg(hotCycle)->Arg(ticks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZstdDecompress)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenDatagrams)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RebuildTwoShards)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapshotDecompress)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Unmarshal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnmarshalInto)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchsupport::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const Fixture& f = fixture();
  std::printf("\nsnapshot: %d entities, %zu content bytes, %zu-byte object in %zu data shards + 2 parity, 2 lost\n",
              f.entities, f.contentSize, f.objectSize, f.dataShards);
  // The pipeline of a cycle against a floor of the same cycle, when both ran: real times, and
  // the ratio of CPU times too (on a busy machine the real times include waiting).
  const auto ratio = [&](const char* what, const std::string& pipeline, const std::string& floor) {
    if (!reporter.times.count(pipeline) || !reporter.times.count(floor)) return;
    const double p = reporter.times[pipeline], fl = reporter.times[floor];
    const double cpu = reporter.cpuTimes[pipeline] / reporter.cpuTimes[floor];
    std::printf("%s: pipeline %.1f us, floor %.1f us, ratio %.2f (CPU time %.2f)\n", what, p, fl, p / fl, cpu);
  };
  const std::string hot = "/" + std::to_string(hotCycle), cold = "/" + std::to_string(ticks);
  std::printf("datagrams to Message against the HMAC floor (EVP contexts); goal: at most 1.5\n");
  ratio("  datagrams in the cache, snapshots handed back (the session)", "BM_Pipeline" + hot + "/1",
        "BM_HMACFloor" + hot);
  ratio("  datagrams from memory, snapshots handed back", "BM_Pipeline" + cold + "/1", "BM_HMACFloor" + cold);
  ratio("  datagrams in the cache, snapshots not handed back", "BM_Pipeline" + hot + "/0", "BM_HMACFloor" + hot);
  ratio("  datagrams from memory, snapshots not handed back", "BM_Pipeline" + cold + "/0", "BM_HMACFloor" + cold);
  std::printf("against the floor with plain SHA-256 contexts\n");
  ratio("  datagrams in the cache, snapshots handed back", "BM_Pipeline" + hot + "/1", "BM_HMACFloorPlain" + hot);
  ratio("  datagrams from memory, snapshots handed back", "BM_Pipeline" + cold + "/1", "BM_HMACFloorPlain" + cold);
  if (reporter.times.count("BM_Pipeline" + hot + "/1") && reporter.times.count("BM_ZstdDecompress")) {
    const double pipeline = reporter.times["BM_Pipeline" + hot + "/1"], zstd = reporter.times["BM_ZstdDecompress"];
    std::printf("zstd decompression alone (informative) %.1f us, ratio %.1f\n", zstd, pipeline / zstd);
  }
  return 0;
}
