#include "game/protocol/snapshot.h"

#include <gtest/gtest.h>

#include <functional>

#include "game/protocol/testing/protocol_testing.h"
#include "internal/base/text.h"

namespace protocol {
namespace {

namespace ts = testsupport;
using Bytes = std::vector<std::uint8_t>;

Bytes fromHex(std::string_view h) {
  Bytes out;
  for (std::size_t k = 0; k + 1 < h.size(); k += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(h.substr(k, 2)), nullptr, 16)));
  return out;
}

// The full snapshot of the known-answer test, as the decoder must return it.
Message fullSnapshot() {
  Message m;
  m.Type = "snapshot";
  m.Tick = 300;
  m.Ack = 299;
  m.AreaEpoch = 7;
  m.World = "lantern-woodlands";
  Entity e;
  e.Facing = 7;
  e.Walk = e.Automatic = e.AttackMiss = e.Crouch = true;
  e.ID = (std::uint64_t{1} << 63) + 5;
  e.X = 100.5;
  e.Y = -20.25;
  e.Asset = "rogue";
  e.Name = "Ardent";
  e.Appearance = {2, 5, 6};
  e.Outfit[0] = "12ab05";
  e.Outfit[2] = "805537";
  e.Outfit[5] = "ff0010";
  e.Health = {73, 100};
  e.Fishing = fishing::View{.Missed = true,
                            .Facing = 6,
                            .Reeling = false,
                            .Caught = true,
                            .X = 1.5,
                            .Y = 2.5,
                            .Seconds = 3.25,
                            .BiteAt = 4.75};
  e.Level = 12;
  e.Generation = 3;
  e.Activity = "swim";
  e.AnimationTime = 0.125;
  e.Weapon = "woodland-bow";
  e.AttackSequence = 9;
  e.BowShot = BowShot{17, 2, 1, 2, 3, 4, 0.5, 1.25};
  m.Entities.push_back(e);
  remains::View b;
  b.ID = 42;
  b.X = 8;
  b.Y = 16;
  b.Facing = 4;
  b.Appearance = {1, 2, 3};
  m.Bodies.push_back(b);
  m.PickedPlants = {1, 4294967295u};
  return m;
}

// Known answers written field by field with a throwaway Python script from the format
// tables (varints LEB128, numbers big-endian doubles, identities rotated left by one bit
// when written): the smallest snapshot and one entity with every member and flag set, one
// body and two picked plants.
TEST(UnmarshalSnapshot, KnownAnswers) {
  // kind 2, tick 1, ack 0, epoch 0, world "", no entities, bodies or plants.
  const Bytes minimal = fromHex("0201000000000000");
  auto m = unmarshalSnapshot(minimal);
  ASSERT_TRUE(m);
  Message want;
  want.Type = "snapshot";
  want.Tick = 1;
  EXPECT_EQ(*m, want);
  EXPECT_EQ(ts::MarshalSnapshot(want), minimal);

  const Bytes full = fromHex(
      "02ac02ab0207116c616e7465726e2d776f6f646c616e647301ffff1f0b4059200000000000c0344000000000000306417264656e74d6"
      "2512ab05805537ff00104964353ff80000000000004004000000000000400a00000000000040130000000000000c03ff047377696d3f"
      "c0000000000000030911023ff0000000000000400000000000000040080000000000004010000000000000"
      "3fe00000000000003ff40000000000000154402000000000000040300000000000000469000201ffffffff0f");
  ASSERT_EQ(full.size(), 195u);
  m = unmarshalSnapshot(full);
  ASSERT_TRUE(m) << m.error().text();
  EXPECT_EQ(*m, fullSnapshot());
  EXPECT_EQ(ts::MarshalSnapshot(fullSnapshot()), full);
}

// A snapshot of one entity whose bytes after the asset name come from `members`.
Bytes withEntity(std::uint64_t flags, const std::function<void(Bytes&)>& members, std::uint8_t asset = 1) {
  Bytes b = {2, 1, 0, 0, 0, 1};
  ts::appendVarint(b, flags);
  ts::appendIdentity(b, 9);
  ts::appendNumber(b, 1);
  ts::appendNumber(b, 2);
  b.push_back(asset);
  members(b);
  b.insert(b.end(), {0, 0});
  return b;
}

Bytes bowShot(double seconds, double draw, std::uint64_t sequence = 1, std::uint8_t facing = 3) {
  return withEntity(1u << 18, [&](Bytes& b) {
    ts::appendVarint(b, sequence);
    b.push_back(facing);
    for (double d : {0.0, 0.0, 1.0, 1.0, seconds, draw}) ts::appendNumber(b, d);
  });
}

// Varints of every length, read with bytes to spare after them (a word at a time) and at
// the very end of the input (a byte at a time): the same value and length either way.
TEST(UnmarshalSnapshot, VarintLengths) {
  std::vector<std::uint64_t> values = {0, 1, 127, 128, 300, UINT64_MAX, std::uint64_t{1} << 63,
                                       0x0123456789ABCDEFu};
  for (int bits = 7; bits < 64; bits += 7) {
    values.push_back((std::uint64_t{1} << bits) - 1);
    values.push_back(std::uint64_t{1} << bits);
  }
  for (std::uint64_t v : values) {
    for (std::size_t spare : {0, 3, 12}) {
      Bytes b;
      ts::appendVarint(b, v);
      const std::size_t length = b.size();
      b.resize(length + spare, 0xFF);
      snapshotReader r(b);
      EXPECT_EQ(r.unsigned_(), v) << v << " with " << spare << " spare";
      EXPECT_FALSE(r.failed());
      EXPECT_EQ(r.remaining(), spare) << v;
    }
  }
  struct Case {
    const char* what;
    std::string hex;
    bool ok;
    std::uint64_t value;
  } cases[] = {
      {"zero written long", "80808080808080808000", true, 0},
      {"2^63 in ten bytes", "80808080808080808001", true, std::uint64_t{1} << 63},
      {"tenth byte 2", "80808080808080808002", false, 0},
      {"tenth byte continues", "80808080808080808081", false, 0},
      {"eleven bytes", "8080808080808080808000", false, 0},
  };
  for (const Case& c : cases) {
    for (std::size_t spare : {0, 12}) {
      Bytes b = fromHex(c.hex);
      const std::size_t length = b.size();
      b.resize(length + spare, 0);
      snapshotReader r(b);
      const std::uint64_t got = r.unsigned_();
      EXPECT_EQ(!r.failed(), c.ok) << c.what << " with " << spare << " spare";
      if (c.ok) {
        EXPECT_EQ(got, c.value) << c.what;
        EXPECT_EQ(r.remaining(), spare) << c.what;
      }
    }
  }
  const Bytes cut = fromHex("808080");  // the input ends inside the varint
  snapshotReader r(cut);
  r.unsigned_();
  EXPECT_TRUE(r.failed());
}

TEST(UnmarshalSnapshot, Primitives) {
  // 2^64 - 1 as nine 0xFF bytes and 0x01 is a valid varint (here the ack); a tenth byte of 2
  // is not.
  Bytes b = fromHex("0201ffffffffffffffffff010000000000");
  auto m = unmarshalSnapshot(b);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Ack, UINT64_MAX);
  b[11] = 2;
  EXPECT_FALSE(unmarshalSnapshot(b));

  // Identity varints 1 and 2 give 2^63 and 1.
  for (auto [v, id] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, std::uint64_t{1} << 63}, {2, 1}}) {
    Bytes e = {2, 1, 0, 0, 0, 1, 0};
    ts::appendVarint(e, v);
    ts::appendNumber(e, 0);
    ts::appendNumber(e, 0);
    e.insert(e.end(), {0, 0, 0});
    auto s = unmarshalSnapshot(e);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Entities.at(0).ID, id);
  }

  // Names: an inline string, the empty name, an index past the table.
  m = unmarshalSnapshot(withEntity(
      0, [](Bytes&) {}, 0));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Entities[0].Asset, "");
  Bytes inlineName = withEntity(
      0, [](Bytes&) {}, 255);
  inlineName.insert(inlineName.end() - 2, {4, 'd', 'e', 'e', 'r'});
  m = unmarshalSnapshot(inlineName);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Entities[0].Asset, "deer");
  EXPECT_FALSE(unmarshalSnapshot(withEntity(
      0, [](Bytes&) {}, 6)));

  // Names of every length the short copies treat apart, ASCII and not, come back whole.
  for (std::size_t n : {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 40}) {
    for (const char* unit : {"q", "\xc3\xa9"}) {
      Message one = fullSnapshot();
      one.Entities[0].Name.clear();
      while (one.Entities[0].Name.size() < n) one.Entities[0].Name += unit;
      one.Entities[0].Asset = one.Entities[0].Name;
      auto back = unmarshalSnapshot(ts::MarshalSnapshot(one));
      ASSERT_TRUE(back) << n;
      EXPECT_EQ(*back, one) << n << " " << unit;
    }
  }

  // Flags 0x4000 are facing 1 and nothing else.
  m = unmarshalSnapshot(withEntity(0x4000, [](Bytes&) {}));
  ASSERT_TRUE(m);
  Entity want;
  want.ID = 9;
  want.X = 1;
  want.Y = 2;
  want.Asset = "wanderer";
  want.Facing = 1;
  EXPECT_EQ(m->Entities[0], want);
}

TEST(UnmarshalSnapshot, RangesOfMembers) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool valid;
  };
  const auto appearanceByte = [](std::uint8_t a) { return withEntity(1u << 1, [a](Bytes& b) { b.push_back(a); }); };
  const auto plant = [](std::uint64_t p) {
    Bytes b = {2, 1, 0, 0, 0, 0, 0, 1};
    ts::appendVarint(b, p);
    return b;
  };
  const auto body = [](std::uint8_t facing) {
    Bytes b = {2, 1, 0, 0, 0, 0, 1};
    ts::appendIdentity(b, 3);
    ts::appendNumber(b, 0);
    ts::appendNumber(b, 0);
    b.insert(b.end(), {facing, 0, 0, 0});
    return b;
  };
  const std::vector<Case> cases = {
      {"draw seconds 1.25", bowShot(0.5, 1.25), true},
      {"draw seconds 0", bowShot(0.5, 0), false},
      {"draw seconds 1.2500001", bowShot(0.5, 1.2500001), false},
      {"seconds 0", bowShot(0, 1), true},
      {"seconds 1", bowShot(1, 1), true},
      {"seconds above 1", bowShot(1.0000001, 1), false},
      {"shot sequence 0", bowShot(0.5, 1, 0), false},
      {"shot facing 8", bowShot(0.5, 1, 1, 8), false},
      {"flags 2^19", withEntity(0x80000, [](Bytes&) {}), false},
      {"appearance model 3", appearanceByte(3), false},
      {"appearance 0xFF", appearanceByte(0xFF), false},
      {"appearance 0xFE", appearanceByte(0xFE), true},
      {"outfit mask 64", withEntity(1u << 2, [](Bytes& b) { b.push_back(64); }), false},
      {"health 2^63",
       withEntity(1u << 3,
                  [](Bytes& b) {
                    ts::appendVarint(b, std::uint64_t{1} << 63);
                    b.push_back(0);
                  }),
       false},
      {"fishing byte 64",
       withEntity(1u << 4,
                  [](Bytes& b) {
                    b.push_back(64);
                    for (int k = 0; k < 4; ++k) ts::appendNumber(b, 0);
                  }),
       false},
      {"NaN position",
       withEntity(1u << 8, [](Bytes& b) { ts::appendNumber(b, std::numeric_limits<double>::quiet_NaN()); }), false},
      {"infinite time",
       withEntity(1u << 8, [](Bytes& b) { ts::appendNumber(b, std::numeric_limits<double>::infinity()); }), false},
      {"invalid UTF-8 name",
       withEntity(1u << 0,
                  [](Bytes& b) {
                    b.insert(b.end(), {2, 0xC3, 0x28});
                  }),
       false},
      {"body facing 7", body(7), true},
      {"body facing 8", body(8), false},
      {"plant 0", plant(0), false},
      {"plant 2^32 - 1", plant(4294967295u), true},
      {"plant 2^32", plant(4294967296u), false},
      {"tick 0", fromHex("0200000000000000"), false},
      {"kind 3", fromHex("0301000000000000"), false},
      {"extra byte", fromHex("020100000000000000"), false},
      {"cut short", fromHex("02010000000000"), false},
      {"empty", {}, false},
  };
  for (const auto& c : cases) {
    auto m = unmarshalSnapshot(c.bytes);
    EXPECT_EQ(m.has_value(), c.valid) << c.name;
    if (!m) {
      EXPECT_EQ(m.error().text(), "invalid binary snapshot") << c.name;
    }
  }
  auto m = unmarshalSnapshot(appearanceByte(0xFE));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Entities[0].Appearance, (appearance::State{2, 7, 7}));
}

// Decoding into a message that holds an earlier snapshot gives what a fresh decoding gives,
// whichever members, outfit slots, entities, bodies and plants the earlier one had, also
// after a snapshot that failed half-way.
TEST(UnmarshalSnapshot, IntoAReusedMessage) {
  const Message full = fullSnapshot();
  Message bare = full;  // the same entity with no optional member, no body, no plant
  bare.Tick = 301;
  bare.Entities[0] = Entity{};
  bare.Entities[0].ID = 5;
  bare.Entities[0].Asset = "boar";
  bare.Bodies.clear();
  bare.PickedPlants.clear();
  Message crowd = full;  // three entities and two bodies, outfits differing
  crowd.Tick = 302;
  crowd.Entities.push_back(bare.Entities[0]);
  crowd.Entities.push_back(full.Entities[0]);
  crowd.Entities[2].Outfit = {};
  crowd.Entities[2].Outfit[3] = "000000";
  crowd.Entities[2].Name = "a name longer than sixteen bytes";
  crowd.Bodies.push_back(crowd.Bodies[0]);
  crowd.Bodies[1].Outfit[4] = "abcdef";
  Message dressed = full;  // other outfit slots than the full entity's
  dressed.Tick = 303;
  dressed.Entities[0].Outfit = crowd.Entities[2].Outfit;
  dressed.Bodies[0].Outfit[1] = "123456";
  Message empty;
  empty.Type = "snapshot";
  empty.Tick = 9;

  const Bytes broken = withEntity(1u << 4, [](Bytes& b) { b.push_back(64); });  // fails inside the entity
  const std::vector<const Message*> order = {&full,  &bare, &crowd, &full,    &dressed,
                                             &empty, &crowd, &bare, &dressed, &crowd};
  Message reused;
  reused.Text = "left over";
  reused.Inventory.emplace();
  for (std::size_t k = 0; k < order.size(); ++k) {
    const Bytes bytes = ts::MarshalSnapshot(*order[k]);
    ASSERT_TRUE(unmarshalSnapshot(bytes, reused)) << k;
    EXPECT_EQ(reused, *unmarshalSnapshot(bytes)) << k;
    EXPECT_EQ(reused, *order[k]) << k;
    if (k == 2) {
      EXPECT_FALSE(unmarshalSnapshot(broken, reused));
    }
  }
  const auto failed = unmarshalSnapshot(Bytes{2}, reused);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "invalid binary snapshot");
}

TEST(UnmarshalSnapshot, CountsAreBoundedByTheBytesLeft) {
  // Two entities announced with 37 bytes after the count: 37 / 19 = 1, so it is rejected
  // before any entity is read.
  Bytes b = {2, 1, 0, 0, 0, 2};
  b.resize(b.size() + 37, 0);
  EXPECT_FALSE(unmarshalSnapshot(b));
  // A huge count is rejected the same way.
  Bytes huge = {2, 1, 0, 0, 0};
  ts::appendVarint(huge, UINT64_MAX);
  EXPECT_FALSE(unmarshalSnapshot(huge));
  // Input above 65,536 bytes is rejected outright.
  Bytes big(65537, 0);
  big[0] = 2;
  EXPECT_FALSE(unmarshalSnapshot(big));
}

}  // namespace
}  // namespace protocol
