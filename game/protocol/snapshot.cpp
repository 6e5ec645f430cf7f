#include "game/protocol/snapshot.h"

#include <bit>
#include <cmath>
#include <limits>

#include "internal/base/text.h"

namespace protocol {
namespace {

constexpr std::size_t maxSnapshotBytes = 65536;
constexpr std::uint64_t maxPlant = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t maxHealth = std::uint64_t{1} << 63;

base::Error invalidSnapshot() { return base::Error("invalid binary snapshot"); }

}  // namespace

std::span<const std::uint8_t> snapshotReader::take(std::size_t n) {
  if (failed_ || rest_.size() < n) {
    fail();
    return {};
  }
  auto out = rest_.first(n);
  rest_ = rest_.subspan(n);
  return out;
}

std::uint8_t snapshotReader::byte() {
  auto b = take(1);
  return b.empty() ? 0 : b[0];
}

std::uint64_t snapshotReader::uint64() {
  auto b = take(8);
  if (b.empty()) return 0;
  std::uint64_t v = 0;
  for (std::uint8_t x : b) v = v << 8 | x;
  return v;
}

std::uint64_t snapshotReader::unsigned_() {
  if (failed_) return 0;
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < 10; ++i) {
    if (i >= rest_.size()) break;
    const std::uint8_t b = rest_[i];
    if (b < 0x80) {
      if (i == 9 && b > 1) break;
      rest_ = rest_.subspan(i + 1);
      return v | std::uint64_t{b} << (7 * i);
    }
    v |= std::uint64_t{b & 0x7Fu} << (7 * i);
  }
  fail();
  return 0;
}

double snapshotReader::number() {
  const double d = std::bit_cast<double>(uint64());
  if (!std::isfinite(d)) {
    fail();
    return 0;
  }
  return d;
}

std::uint64_t snapshotReader::count(std::size_t elementSize) {
  const std::uint64_t n = unsigned_();
  if (failed_ || n > rest_.size() / elementSize) {
    fail();
    return 0;
  }
  return n;
}

std::string snapshotReader::string() {
  const auto n = static_cast<std::size_t>(count(1));
  auto b = take(n);
  std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
  if (failed_ || !base::validUTF8(text)) {
    fail();
    return {};
  }
  return std::string(text);
}

std::string snapshotReader::enum_(std::span<const std::string_view> table) {
  const std::uint8_t b = byte();
  if (failed_) return {};
  if (b == snapshotInlineName) return string();
  if (b >= table.size()) {
    fail();
    return {};
  }
  return std::string(table[b]);
}

std::uint64_t snapshotReader::id() {
  const std::uint64_t v = unsigned_();
  return std::rotr(v, 1);
}

appearance::State snapshotReader::appearance() {
  const std::uint8_t b = byte();
  appearance::State s;
  s.Model = b & 3u;
  s.Skin = (b >> 2) & 7u;
  s.Hair = (b >> 5) & 7u;
  if (!s.Valid()) {
    fail();
    return {};
  }
  return s;
}

items::Outfit snapshotReader::outfit() {
  items::Outfit o;
  const std::uint8_t mask = byte();
  if (mask > 63) {
    fail();
    return {};
  }
  for (std::size_t slot = 0; slot < 6; ++slot) {
    if (!((mask >> slot) & 1u)) continue;
    auto rgb = take(3);
    if (failed_) return {};
    o[slot] = base::hexLower(rgb);
  }
  return o;
}

health::State snapshotReader::health() {
  const std::uint64_t current = unsigned_();
  const std::uint64_t maximum = unsigned_();
  if (current >= maxHealth || maximum >= maxHealth) {
    fail();
    return {};
  }
  return health::State{static_cast<std::int64_t>(current), static_cast<std::int64_t>(maximum)};
}

fishing::View snapshotReader::fishing() {
  fishing::View v;
  const std::uint8_t b = byte();
  if (b > 63) {
    fail();
    return {};
  }
  v.Missed = b & 1u;
  v.Reeling = (b >> 1) & 1u;
  v.Caught = (b >> 2) & 1u;
  v.Facing = (b >> 3) & 7u;
  v.X = number();
  v.Y = number();
  v.Seconds = number();
  v.BiteAt = number();
  if (failed_) return {};
  return v;
}

void snapshotReader::entity(Entity& e) {
  const std::uint64_t flags = unsigned_();
  if (failed_ || flags >= snapshotFlagLimit) {
    fail();
    return;
  }
  e.Facing = static_cast<std::int64_t>((flags >> 14) & 7u);
  e.Walk = (flags >> 11) & 1u;
  e.Automatic = (flags >> 12) & 1u;
  e.AttackMiss = (flags >> 13) & 1u;
  e.Crouch = (flags >> 17) & 1u;
  e.ID = id();
  e.X = number();
  e.Y = number();
  e.Asset = enum_(snapshotAssets);
  if (flags & (1u << 0)) e.Name = string();
  if (flags & (1u << 1)) e.Appearance = appearance();
  if (flags & (1u << 2)) e.Outfit = outfit();
  if (flags & (1u << 3)) e.Health = health();
  if (flags & (1u << 4)) e.Fishing = fishing();
  if (flags & (1u << 5)) e.Level = unsigned_();
  if (flags & (1u << 6)) e.Generation = unsigned_();
  if (flags & (1u << 7)) e.Activity = enum_(snapshotActivities);
  if (flags & (1u << 8)) e.AnimationTime = number();
  if (flags & (1u << 9)) e.Weapon = enum_(snapshotWeapons);
  if (flags & (1u << 10)) e.AttackSequence = unsigned_();
  if (flags & (1u << 18)) {
    BowShot b;
    b.Sequence = unsigned_();
    const std::uint8_t facing = byte();
    b.Facing = facing;
    b.X = number();
    b.Y = number();
    b.EndX = number();
    b.EndY = number();
    b.Seconds = number();
    b.DrawSeconds = number();
    if (b.Sequence == 0 || facing > 7 || !(b.Seconds >= 0 && b.Seconds <= 1) ||
        !(b.DrawSeconds > 0 && b.DrawSeconds <= 1.25)) {
      fail();
    }
    e.BowShot = b;
  }
}

remains::View snapshotReader::body() {
  remains::View v;
  v.ID = id();
  v.X = number();
  v.Y = number();
  const std::uint8_t facing = byte();
  if (facing >= 8) fail();
  v.Facing = facing;
  v.Appearance = appearance();
  v.Outfit = outfit();
  if (failed_) return {};
  return v;
}

base::Result<Message> unmarshalSnapshot(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > maxSnapshotBytes) return base::fail(invalidSnapshot());
  snapshotReader r(bytes);
  if (r.byte() != binarySnapshotKind) return base::fail(invalidSnapshot());
  Message m;
  m.Type = "snapshot";
  m.Tick = r.unsigned_();
  m.Ack = r.unsigned_();
  m.AreaEpoch = r.unsigned_();
  m.World = r.string();
  const std::uint64_t entities = r.count(snapshotEntitySize);
  m.Entities.reserve(static_cast<std::size_t>(entities));
  for (std::uint64_t k = 0; k < entities; ++k) {
    r.entity(m.Entities.emplace_back());
    if (r.failed()) return base::fail(invalidSnapshot());
  }
  const std::uint64_t bodies = r.count(snapshotBodySize);
  m.Bodies.reserve(static_cast<std::size_t>(bodies));
  for (std::uint64_t k = 0; k < bodies; ++k) {
    m.Bodies.push_back(r.body());
    if (r.failed()) return base::fail(invalidSnapshot());
  }
  const std::uint64_t plants = r.count(1);
  m.PickedPlants.reserve(static_cast<std::size_t>(plants));
  for (std::uint64_t k = 0; k < plants; ++k) {
    const std::uint64_t plant = r.unsigned_();
    if (r.failed() || plant == 0 || plant > maxPlant) return base::fail(invalidSnapshot());
    m.PickedPlants.push_back(static_cast<std::uint32_t>(plant));
  }
  if (r.failed() || r.remaining() != 0 || m.Tick == 0) return base::fail(invalidSnapshot());
  return m;
}

}  // namespace protocol
