#include "game/protocol/udp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>

#include "game/protocol/testing/protocol_testing.h"
#include "internal/base/text.h"

namespace protocol {
namespace {

namespace ts = testsupport;
using Bytes = std::vector<std::uint8_t>;

Key testKey() {
  Key k{};
  for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<std::uint8_t>(i);
  return k;
}

constexpr std::uint64_t identity = 0x0102030405060708ull;

// ---- Envelope -----------------------------------------------------------------------------

// Known answers from a throwaway Python script: hmac.new(key, header + payload, sha256)
// truncated to 16 bytes, with the key 00 01 .. 1f and the identity 0x0102030405060708.
TEST(Datagram, KnownAnswers) {
  const Bytes hello = {'h', 'e', 'l', 'l', 'o'};
  const Bytes d = Seal(identity, 42, 255, hello, testKey());
  EXPECT_EQ(base::hexLower(d),
            "515856350102030405060708000000000000002aff68656c6c6f"
            "6171942b2edcdeff71f822e1c3ff40ea");
  auto opened = Open(d, identity, testKey());
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->sequence, 42u);
  EXPECT_EQ(opened->kind, 255);
  EXPECT_EQ(Bytes(opened->payload.begin(), opened->payload.end()), hello);

  // 37 bytes: an empty payload.
  const Bytes empty = Seal(identity, 7, 3, {}, testKey());
  EXPECT_EQ(base::hexLower(empty), "51585635010203040506070800000000000000070323b8fa01d44ba599a625a020f95755a0");
  opened = Open(empty, identity, testKey());
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->payload.empty());
  EXPECT_EQ(opened->kind, 3);
}

TEST(Datagram, SizesAndIdentity) {
  EXPECT_EQ(Seal(identity, 1, 0, Bytes(1163, 9), testKey()).size(), 1200u);
  EXPECT_TRUE(Seal(identity, 1, 0, Bytes(1164, 9), testKey()).empty());

  const Bytes d = Seal(identity, 1, 0, Bytes(20, 1), testKey());
  EXPECT_EQ(DatagramID(d), identity);
  EXPECT_FALSE(Open(d, identity + 1, testKey()));
  EXPECT_FALSE(Open(d, 0, testKey()));
  const Bytes zero = Seal(0, 1, 0, Bytes(20, 1), testKey());
  EXPECT_FALSE(Open(zero, 0, testKey()));
  Key other = testKey();
  other[31] ^= 1;
  EXPECT_FALSE(Open(d, identity, other));

  // 36 and 1201 bytes are not datagrams, whatever they hold.
  Bytes shortOne(d.begin(), d.begin() + 36);
  EXPECT_EQ(DatagramID(shortOne), 0u);
  EXPECT_FALSE(Open(shortOne, identity, testKey()));
  Bytes longOne = Seal(identity, 1, 0, Bytes(1163, 0), testKey());
  longOne.push_back(0);
  EXPECT_EQ(DatagramID(longOne), 0u);
  EXPECT_FALSE(Open(longOne, identity, testKey()));
}

TEST(Datagram, EveryChangedByteFailsTheTag) {
  const Bytes d = Seal(identity, 99, 4, Bytes{1, 2, 3, 4, 5, 6}, testKey());
  for (std::size_t k = 0; k < d.size(); ++k) {
    Bytes changed = d;
    changed[k] ^= 0x40;
    EXPECT_FALSE(Open(changed, identity, testKey())) << "byte " << k;
  }
}

TEST(Datagram, KeysOnSeveralThreads) {
  // Each thread keeps its own keyed context; alternating keys must never mix them up.
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      Key a = testKey(), b = testKey();
      b[0] = static_cast<std::uint8_t>(100 + t);
      for (int i = 0; i < 200; ++i) {
        const Key& k = i % 2 ? a : b;
        const Bytes d = Seal(identity, static_cast<std::uint64_t>(i + 1), 1, Bytes{1, 2, 3}, k);
        if (!Open(d, identity, k) || Open(d, identity, i % 2 ? b : a)) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

// ---- Policy ----------------------------------------------------------------------------------

TEST(FECPolicy, ValidPolicies) {
  EXPECT_TRUE(ValidFECPolicy("off", 0, 0));
  EXPECT_FALSE(ValidFECPolicy("off", 1, 0));
  EXPECT_TRUE(ValidFECPolicy("full", 8, 0));
  EXPECT_FALSE(ValidFECPolicy("full", 9, 0));
  EXPECT_TRUE(ValidFECPolicy("multi-packet", 0, 100));
  EXPECT_FALSE(ValidFECPolicy("multi-packet", 0, 101));
  EXPECT_FALSE(ValidFECPolicy("full", 2, 10));
  EXPECT_FALSE(ValidFECPolicy("full", 0, 0));
  EXPECT_FALSE(ValidFECPolicy("", 0, 0));
  EXPECT_FALSE(ValidFECPolicy("Full", 1, 0));
}

TEST(FECPolicy, ParityCounts) {
  struct Case {
    int n;
    const char* mode;
    std::int64_t parity, percent;
    int want;  // -1: "invalid FEC policy"
  };
  const std::vector<Case> cases = {
      {1, "full", 0, 25, 1},  {5, "full", 0, 25, 1},  {6, "full", 0, 25, 2},        {9, "full", 0, 25, 2},
      {10, "full", 0, 25, 3}, {29, "full", 0, 25, 7}, {30, "full", 0, 25, 8},       {57, "full", 0, 25, 8},
      {1, "full", 3, 0, 3},   {57, "full", 3, 0, 3},  {1, "multi-packet", 2, 0, 0}, {2, "multi-packet", 2, 0, 2},
      {7, "off", 0, 0, 0},    {1, "full", 0, 1, 1},   {58, "full", 3, 0, -1},       {0, "full", 3, 0, -1},
      {3, "full", 9, 0, -1},  {3, "full", 2, 10, -1},
  };
  for (const auto& c : cases) {
    auto p = snapshotParity(c.n, c.mode, c.parity, c.percent);
    if (c.want < 0) {
      ASSERT_FALSE(p) << c.n << " " << c.mode;
      EXPECT_EQ(p.error().text(), "invalid FEC policy");
    } else {
      ASSERT_TRUE(p) << c.n << " " << c.mode;
      EXPECT_EQ(*p, c.want) << c.n << " " << c.mode << " " << c.parity << " " << c.percent;
    }
  }
}

TEST(FECPolicy, CodecsAreMadeOncePerShape) {
  auto a = snapshotCodec(57, 8);
  auto b = snapshotCodec(57, 8);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ((*a)->dataShards(), 57);
  EXPECT_FALSE(snapshotCodec(0, 1));  // the cell keeps the error of making it
  EXPECT_FALSE(snapshotCodec(0, 1));
  EXPECT_FALSE(snapshotCodec(58, 0));
  EXPECT_FALSE(snapshotCodec(3, 9));
}

// ---- Decoder -----------------------------------------------------------------------------------

// A snapshot of `entities` entities whose numbers and names defeat compression a little.
Message makeSnapshot(std::uint64_t tick, int entities, std::uint32_t seed = 1) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> pos(0, 4096);
  Message m;
  m.Type = "snapshot";
  m.Tick = tick;
  m.Ack = tick * 3;
  m.AreaEpoch = 2;
  m.World = "lantern-woodlands";
  static const char* const assets[] = {"wanderer", "wizard", "rogue", "rabbit", "boar"};
  for (int i = 0; i < entities; ++i) {
    Entity e;
    e.ID = i % 3 == 0 ? (std::uint64_t{1} << 63) | static_cast<std::uint64_t>(i) : 1000 + static_cast<std::uint64_t>(i);
    e.Asset = assets[i % 5];
    e.X = pos(rng);
    e.Y = pos(rng);
    e.Facing = i % 8;
    e.Activity = i % 2 ? "walk" : "idle";
    e.AnimationTime = pos(rng) / 1000;
    if (i % 5 < 3) {
      e.Name = "Traveller" + std::to_string(rng() % 100000);
      e.Appearance = {static_cast<std::uint8_t>(i % 3), static_cast<std::uint8_t>(i % 8),
                      static_cast<std::uint8_t>(i % 7)};
      e.Outfit[1] = "eee5cf";
      e.Health = {static_cast<std::int64_t>(rng() % 100), 100};
      e.Level = 1 + rng() % 20;
      e.Weapon = "woodland-spear";
    }
    if (i % 7 == 0) e.BowShot = BowShot{1 + rng() % 50, 3, e.X, e.Y, e.X + 200, e.Y, 0.25, 0.75};
    m.Entities.push_back(std::move(e));
  }
  m.PickedPlants = {3, 9};
  return m;
}

struct Sent {
  Message message;
  std::vector<Bytes> datagrams;
  int data = 0;
};

Sent send(std::uint64_t tick, int entities, const char* mode, std::int64_t parity, std::int64_t percent,
          bool compress = true) {
  Sent s;
  s.message = makeSnapshot(tick, entities, static_cast<std::uint32_t>(tick));
  Bytes object = ts::MarshalSnapshot(s.message);
  if (compress) {
    auto c = ts::CompressSnapshot(object);
    EXPECT_TRUE(c);
    object = *c;
  }
  auto payloads = ts::ShardSnapshot(object, mode, parity, percent);
  EXPECT_TRUE(payloads);
  s.data = (*payloads)[0][0];
  s.datagrams = ts::SealShards(identity, tick, *payloads, testKey());
  return s;
}

// The pipeline: 60 entities, compressed, cut into shards with parity; every loss pattern up
// to the parity count, with forged, duplicate, reordered and stale datagrams mixed in, gives
// back exactly the original message, once.
TEST(SnapshotDecoder, PipelineSurvivesEveryLossPattern) {
  constexpr std::int64_t parity = 3;
  SnapshotDecoder decoder("full", parity, 0);
  std::mt19937 rng(11);
  std::uint64_t tick = 1;
  Sent first = send(tick, 60, "full", parity, 0);
  const int total = static_cast<int>(first.datagrams.size());
  ASSERT_GE(first.data, 3) << "the snapshot should need several data shards";
  ASSERT_EQ(total, first.data + parity);
  Bytes stale;
  int patterns = 0;
  for (unsigned mask = 0; mask < (1u << total); ++mask) {
    if (__builtin_popcount(mask) > parity) continue;
    ++patterns;
    Sent s = send(tick, 60, "full", parity, 0);
    std::vector<Bytes> arriving;
    for (int k = 0; k < total; ++k) {
      if (!((mask >> k) & 1u)) arriving.push_back(s.datagrams[k]);
    }
    std::shuffle(arriving.begin(), arriving.end(), rng);
    // A forged copy of one shard ahead of it, a duplicate, and a shard of the last tick.
    Bytes forged = arriving[0];
    forged[30] ^= 1;
    arriving.insert(arriving.begin(), forged);
    const Bytes duplicate = arriving[2];
    arriving.insert(arriving.begin() + 2, duplicate);
    if (!stale.empty()) arriving.insert(arriving.begin() + 1, stale);
    int delivered = 0;
    for (const Bytes& d : arriving) {
      if (auto m = decoder.Push(d, identity, testKey())) {
        ++delivered;
        EXPECT_EQ(*m, s.message) << "mask " << mask;
      }
    }
    EXPECT_EQ(delivered, 1) << "mask " << mask;
    // The lost shards arriving late are dropped.
    for (int k = 0; k < total; ++k) EXPECT_FALSE(decoder.Push(s.datagrams[k], identity, testKey()));
    EXPECT_EQ(decoder.pendingTicks(), 0u);
    stale = s.datagrams.back();
    ++tick;
  }
  EXPECT_GT(patterns, 40);
}

// Snapshots handed back to the decoder are decoded into again: each result is still the
// message sent, with more, fewer or other entities than the one reused.
TEST(SnapshotDecoder, ReusesHandedBackSnapshots) {
  SnapshotDecoder decoder("full", 2, 0);
  const int crowds[] = {40, 7, 60, 0, 25};
  std::uint64_t tick = 1;
  for (int entities : crowds) {
    Sent s = send(tick, entities, "full", 2, 0);
    std::optional<Message> got;
    for (std::size_t k = 1; k < s.datagrams.size(); ++k) {
      if (auto m = decoder.Push(s.datagrams[k], identity, testKey())) got = std::move(m);
    }
    ASSERT_TRUE(got) << entities;
    EXPECT_EQ(*got, s.message) << entities;
    decoder.reuse(std::move(*got));
    ++tick;
  }
}

TEST(SnapshotDecoder, ParityShardRebuildsTheOnlyDataShard) {
  SnapshotDecoder decoder("full", 1, 0);
  Sent s = send(5, 3, "full", 1, 0, false);
  ASSERT_EQ(s.datagrams.size(), 2u);
  auto m = decoder.Push(s.datagrams[1], identity, testKey());
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, s.message);
}

TEST(SnapshotDecoder, ShardShapes) {
  // 1157 bytes take one data shard of 1157 bytes; 1159 bytes two of 580.
  auto one = ts::ShardSnapshot(Bytes(1157, 2), "off", 0, 0);
  ASSERT_TRUE(one);
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ((*one)[0].size(), 6u + 1157u);
  auto two = ts::ShardSnapshot(Bytes(1159, 2), "off", 0, 0);
  ASSERT_TRUE(two);
  ASSERT_EQ(two->size(), 2u);
  EXPECT_EQ((*two)[0].size(), 6u + 580u);
  EXPECT_EQ((*two)[1].back(), 0);  // the filler byte
}

// A datagram with a hand-made shard header.
Bytes shard(std::uint64_t tick, std::uint8_t index, std::uint8_t n, std::uint8_t parity, std::uint32_t size,
            std::size_t length) {
  Bytes p = {n,
             parity,
             static_cast<std::uint8_t>(size >> 24),
             static_cast<std::uint8_t>(size >> 16),
             static_cast<std::uint8_t>(size >> 8),
             static_cast<std::uint8_t>(size)};
  p.resize(p.size() + length, 2);
  return Seal(identity, tick, index, p, testKey());
}

TEST(SnapshotDecoder, DropsShardsThatBreakTheShape) {
  SnapshotDecoder decoder("full", 1, 0);
  struct Case {
    const char* name;
    Bytes datagram;
  };
  const std::vector<Case> cases = {
      {"two data shards for 1000 bytes", shard(1, 0, 2, 1, 1000, 500)},
      {"parity byte not the policy's", shard(1, 0, 1, 2, 1000, 1000)},
      {"object size 0", shard(1, 0, 1, 1, 0, 1)},
      {"object size above 65,536", shard(1, 0, 57, 1, 65537, 1150)},
      {"58 data shards", shard(1, 0, 58, 8, 66000, 1138)},
      {"index past the parity", shard(1, 2, 1, 1, 1000, 1000)},
      {"shard one byte short", shard(1, 0, 1, 1, 1000, 999)},
      {"shard one byte long", shard(1, 0, 1, 1, 1000, 1001)},
      {"payload of 6 bytes", Seal(identity, 1, 0, Bytes{1, 1, 0, 0, 0, 1}, testKey())},
      {"wrong identity", Seal(identity + 1, 1, 0, Bytes(7, 1), testKey())},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(decoder.Push(c.datagram, identity, testKey())) << c.name;
    EXPECT_EQ(decoder.pendingTicks(), 0u) << c.name;
  }
  // A later shard of a tick whose size differs from the first is dropped; the first wins.
  EXPECT_FALSE(decoder.Push(shard(9, 1, 2, 2, 2000, 1000), identity, testKey()));  // parity 2 is not the policy's
  SnapshotDecoder d2("full", 2, 0);
  EXPECT_FALSE(d2.Push(shard(9, 1, 2, 2, 2000, 1000), identity, testKey()));
  EXPECT_FALSE(d2.Push(shard(9, 0, 2, 2, 1990, 995), identity, testKey()));
  EXPECT_EQ(d2.pendingTicks(), 1u);
}

TEST(SnapshotDecoder, SixteenTickWindow) {
  SnapshotDecoder decoder("off", 0, 0);
  // Ticks 10..25: the first of two data shards each, so every tick stays pending.
  for (std::uint64_t t = 10; t < 26; ++t) {
    EXPECT_FALSE(decoder.Push(shard(t, 0, 2, 0, 2000, 1000), identity, testKey()));
  }
  EXPECT_EQ(decoder.pendingTicks(), 16u);
  // A tick older than every pending one is dropped.
  EXPECT_FALSE(decoder.Push(shard(5, 0, 2, 0, 2000, 1000), identity, testKey()));
  EXPECT_EQ(decoder.pendingTicks(), 16u);
  // The seventeenth newer tick discards the oldest (10): its second shard now starts anew.
  Sent s = send(26, 60, "off", 0, 0);
  ASSERT_GE(s.datagrams.size(), 2u);
  EXPECT_FALSE(decoder.Push(s.datagrams[0], identity, testKey()));
  EXPECT_EQ(decoder.pendingTicks(), 16u);
  // Tick 10 is gone: its second shard is now older than every pending tick and dropped (had
  // it stayed, the shard would have completed it and left 15 pending).
  EXPECT_FALSE(decoder.Push(shard(10, 1, 2, 0, 2000, 1000), identity, testKey()));
  EXPECT_EQ(decoder.pendingTicks(), 16u);
  // Completing tick 26 delivers it and clears every older pending tick.
  std::optional<Message> got;
  for (std::size_t k = 1; k < s.datagrams.size(); ++k) {
    if (auto m = decoder.Push(s.datagrams[k], identity, testKey())) got = m;
  }
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, s.message);
  EXPECT_EQ(decoder.pendingTicks(), 0u);
  EXPECT_EQ(decoder.lastDelivered(), 26u);
  // Older ticks are never delivered afterwards.
  Sent old = send(20, 3, "off", 0, 0);
  EXPECT_FALSE(decoder.Push(old.datagrams[0], identity, testKey()));
}

TEST(SnapshotDecoder, DropsUndecodableSnapshots) {
  SnapshotDecoder decoder("off", 0, 0);
  // A snapshot whose own tick differs from its datagram's.
  Message m = makeSnapshot(8, 2);
  auto payloads = ts::ShardSnapshot(ts::MarshalSnapshot(m), "off", 0, 0);
  ASSERT_TRUE(payloads);
  EXPECT_FALSE(decoder.Push(ts::SealShards(identity, 9, *payloads, testKey())[0], identity, testKey()));
  EXPECT_EQ(decoder.pendingTicks(), 0u);
  EXPECT_EQ(decoder.lastDelivered(), 0u);
  // A compressed object that inflates to something other than a snapshot.
  Bytes notSnapshot(500, 7);
  auto object = ts::CompressSnapshot(notSnapshot);
  ASSERT_TRUE(object);
  payloads = ts::ShardSnapshot(*object, "off", 0, 0);
  EXPECT_FALSE(decoder.Push(ts::SealShards(identity, 9, *payloads, testKey())[0], identity, testKey()));
  // The tick can still be delivered by a good snapshot afterwards.
  Sent s = send(9, 2, "off", 0, 0);
  auto got = decoder.Push(s.datagrams[0], identity, testKey());
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, s.message);
}

TEST(SnapshotDecoder, MultiPacketPolicy) {
  SnapshotDecoder decoder("multi-packet", 0, 50);
  Sent small = send(1, 2, "multi-packet", 0, 50);
  ASSERT_EQ(small.datagrams.size(), 1u);  // one data shard: no parity
  EXPECT_TRUE(decoder.Push(small.datagrams[0], identity, testKey()));
  Sent big = send(2, 60, "multi-packet", 0, 50);
  const auto n = static_cast<std::size_t>(big.data);
  ASSERT_EQ(big.datagrams.size(), n + (n * 50 + 50) / 100);
  // Lose the first data shards; parity fills in.
  std::optional<Message> got;
  for (std::size_t k = big.datagrams.size() - n; k < big.datagrams.size(); ++k) {
    if (auto m = decoder.Push(big.datagrams[k], identity, testKey())) got = m;
  }
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, big.message);
}

}  // namespace
}  // namespace protocol
