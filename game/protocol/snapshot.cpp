#include "game/protocol/snapshot.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "internal/base/text.h"

namespace protocol {
namespace {

constexpr std::size_t maxSnapshotBytes = 65536;
constexpr std::uint64_t maxPlant = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t maxHealth = std::uint64_t{1} << 63;

base::Error invalidSnapshot() { return base::Error("invalid binary snapshot"); }

}  // namespace

// Every read checks the length left: a failed reader holds no bytes, so each read after a
// failure fails again without a test of its own.

std::span<const std::uint8_t> snapshotReader::take(std::size_t n) {
  if (rest_.size() < n) {
    fail();
    return {};
  }
  auto out = rest_.first(n);
  rest_ = rest_.subspan(n);
  return out;
}

namespace {

// The 7-bit groups of the low `bytes` bytes of a little-endian word, joined: the value of a
// varint of that many bytes (1..8).
std::uint64_t joinGroups(std::uint64_t w, unsigned bytes) {
  if (bytes < 8) w &= (std::uint64_t{1} << (8 * bytes)) - 1;
  w &= 0x7F7F7F7F7F7F7F7Fu;
  w = ((w & 0x7F007F007F007F00u) >> 1) | (w & 0x007F007F007F007Fu);
  w = ((w & 0x3FFF00003FFF0000u) >> 2) | (w & 0x00003FFF00003FFFu);
  w = ((w & 0x0FFFFFFF00000000u) >> 4) | (w & 0x000000000FFFFFFFu);
  return w;
}

}  // namespace

std::uint64_t snapshotReader::longUnsigned() {
  // Identities take nine or ten bytes: read a word at a time.
  if constexpr (std::endian::native == std::endian::little) {
    if (rest_.size() >= 10) {
      std::uint64_t w;
      std::memcpy(&w, rest_.data(), 8);
      if (const std::uint64_t ends = ~w & 0x8080808080808080u; ends != 0) {
        const auto bytes = static_cast<unsigned>(std::countr_zero(ends) / 8 + 1);
        rest_ = rest_.subspan(bytes);
        return joinGroups(w, bytes);
      }
      std::uint64_t v = joinGroups(w, 8);
      const std::uint8_t b8 = rest_[8];
      if (b8 < 0x80) {
        rest_ = rest_.subspan(9);
        return v | std::uint64_t{b8} << 56;
      }
      const std::uint8_t b9 = rest_[9];
      if (b9 > 1) {
        fail();
        return 0;
      }
      rest_ = rest_.subspan(10);
      return v | std::uint64_t{b8 & 0x7Fu} << 56 | std::uint64_t{b9} << 63;
    }
  }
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

std::uint64_t snapshotReader::count(std::size_t elementSize) {
  const std::uint64_t n = unsigned_();
  if (failed_ || n > rest_.size() / elementSize) {
    fail();
    return 0;
  }
  return n;
}

void snapshotReader::stringInto(std::string& out) {
  const auto n = static_cast<std::size_t>(count(1));
  if (failed_) {
    out.clear();
    return;
  }
  textInto(out, n);
}

namespace {

// True when none of the n bytes at p has its high bit set.
bool asciiOnly(const std::uint8_t* p, std::size_t n) {
  std::uint64_t high = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    high |= w;
  }
  for (; i < n; ++i) high |= p[i];
  return (high & 0x8080808080808080u) == 0;
}

// Sets out to the text. Names and table entries are short: up to 16 bytes are copied as two
// overlapping words (or single bytes below four), without the general replace of std::string
// and its library calls.
void assignText(std::string& out, std::string_view text) {
  const std::size_t n = text.size();
  if (n > 16) {
    out.assign(text);
    return;
  }
  out.resize_and_overwrite(n, [&](char* p, std::size_t) {
    const char* s = text.data();
    if (n >= 8) {
      std::uint64_t head, tail;
      std::memcpy(&head, s, 8);
      std::memcpy(&tail, s + n - 8, 8);
      std::memcpy(p, &head, 8);
      std::memcpy(p + n - 8, &tail, 8);
    } else if (n >= 4) {
      std::uint32_t head, tail;
      std::memcpy(&head, s, 4);
      std::memcpy(&tail, s + n - 4, 4);
      std::memcpy(p, &head, 4);
      std::memcpy(p + n - 4, &tail, 4);
    } else {
      for (std::size_t i = 0; i < n; ++i) p[i] = s[i];
    }
    return n;
  });
}

}  // namespace

void snapshotReader::textInto(std::string& out, std::size_t n) {
  const std::uint8_t* p = rest_.data();
  const std::string_view text(reinterpret_cast<const char*>(p), n);
  if (!asciiOnly(p, n) && !base::validUTF8(text)) {
    fail();
    out.clear();
    return;
  }
  assignText(out, text);
  rest_ = rest_.subspan(n);
}

std::string snapshotReader::string() {
  std::string out;
  stringInto(out);
  return out;
}

void snapshotReader::enumInto(std::string& out, std::span<const std::string_view> table) {
  const std::uint8_t b = byte();
  if (failed_) {
    out.clear();
  } else if (b == snapshotInlineName) {
    stringInto(out);
  } else if (b >= table.size()) {
    fail();
    out.clear();
  } else {
    assignText(out, table[b]);
  }
}

std::string snapshotReader::enum_(std::span<const std::string_view> table) {
  std::string out;
  enumInto(out, table);
  return out;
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
  outfitInto(o);
  if (failed_) return {};
  return o;
}

void snapshotReader::outfitInto(items::Outfit& o) {
  const std::uint8_t mask = byte();
  if (failed_ || mask > 63) {
    fail();
    return;
  }
  static constexpr char digits[] = "0123456789abcdef";
  for (std::size_t slot = 0; slot < 6; ++slot) {
    std::string& color = o[slot];
    if (!((mask >> slot) & 1u)) {
      color.clear();
      continue;
    }
    if (rest_.size() < 3) {
      fail();
      return;
    }
    const std::uint8_t* rgb = rest_.data();
    color.resize_and_overwrite(6, [rgb](char* p, std::size_t) {
      for (std::size_t k = 0; k < 3; ++k) {
        p[2 * k] = digits[rgb[k] >> 4];
        p[2 * k + 1] = digits[rgb[k] & 15u];
      }
      return std::size_t{6};
    });
    rest_ = rest_.subspan(3);
  }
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
  if (!fishingInto(v)) return {};
  return v;
}

namespace {

// The double at p and whether it is finite.
double loadNumber(const std::uint8_t* p, bool& finite) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::little) v = std::byteswap(v);
  const double d = std::bit_cast<double>(v);
  finite = finite && std::isfinite(d);
  return d;
}

}  // namespace

// The state byte and four numbers: 33 bytes, checked for length once.
bool snapshotReader::fishingInto(fishing::View& v) {
  if (rest_.size() < 33) {
    fail();
    return false;
  }
  const std::uint8_t* p = rest_.data();
  const std::uint8_t b = p[0];
  v.Missed = b & 1u;
  v.Reeling = (b >> 1) & 1u;
  v.Caught = (b >> 2) & 1u;
  v.Facing = (b >> 3) & 7u;
  bool finite = true;
  v.X = loadNumber(p + 1, finite);
  v.Y = loadNumber(p + 9, finite);
  v.Seconds = loadNumber(p + 17, finite);
  v.BiteAt = loadNumber(p + 25, finite);
  if (b > 63 || !finite) {
    fail();
    return false;
  }
  rest_ = rest_.subspan(33);
  return true;
}

// Every read of an entity inlined into one function, working on a local copy of the cursor:
// the cursor then stays in registers instead of being stored and reloaded around each
// field's store.
[[gnu::flatten]] void snapshotReader::entity(Entity& e) {
  snapshotReader r = *this;
  r.entityFields(e);
  *this = r;
}

// Every member is written, present or not, so a record reused from an earlier snapshot ends
// up as a fresh one would.
void snapshotReader::entityFields(Entity& e) {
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
  enumInto(e.Asset, snapshotAssets);
  if (flags & (1u << 0)) {
    stringInto(e.Name);
  } else {
    e.Name.clear();
  }
  e.Appearance = flags & (1u << 1) ? appearance() : appearance::State{};
  if (flags & (1u << 2)) {
    outfitInto(e.Outfit);
  } else {
    for (std::string& color : e.Outfit.Colors) color.clear();
  }
  e.Health = flags & (1u << 3) ? health() : health::State{};
  if (flags & (1u << 4)) {
    fishingInto(e.Fishing.emplace());
  } else {
    e.Fishing.reset();
  }
  e.Level = flags & (1u << 5) ? unsigned_() : 0;
  e.Generation = flags & (1u << 6) ? unsigned_() : 0;
  if (flags & (1u << 7)) {
    enumInto(e.Activity, snapshotActivities);
  } else {
    e.Activity.clear();
  }
  e.AnimationTime = flags & (1u << 8) ? number() : 0;
  if (flags & (1u << 9)) {
    enumInto(e.Weapon, snapshotWeapons);
  } else {
    e.Weapon.clear();
  }
  e.AttackSequence = flags & (1u << 10) ? unsigned_() : 0;
  if (!(flags & (1u << 18))) {
    e.BowShot.reset();
    return;
  }
  // The sequence, then the facing byte and six numbers: 49 bytes, checked for length once.
  BowShot& b = e.BowShot.emplace();
  b.Sequence = unsigned_();
  if (rest_.size() < 49) {
    fail();
    return;
  }
  const std::uint8_t* p = rest_.data();
  const std::uint8_t facing = p[0];
  b.Facing = facing;
  bool finite = true;
  b.X = loadNumber(p + 1, finite);
  b.Y = loadNumber(p + 9, finite);
  b.EndX = loadNumber(p + 17, finite);
  b.EndY = loadNumber(p + 25, finite);
  b.Seconds = loadNumber(p + 33, finite);
  b.DrawSeconds = loadNumber(p + 41, finite);
  if (!finite || b.Sequence == 0 || facing > 7 || !(b.Seconds >= 0 && b.Seconds <= 1) ||
      !(b.DrawSeconds > 0 && b.DrawSeconds <= 1.25)) {
    fail();
    return;
  }
  rest_ = rest_.subspan(49);
}

remains::View snapshotReader::body() {
  remains::View v;
  bodyInto(v);
  if (failed_) return {};
  return v;
}

void snapshotReader::bodyInto(remains::View& v) {
  v.ID = id();
  v.X = number();
  v.Y = number();
  const std::uint8_t facing = byte();
  if (facing >= 8) fail();
  v.Facing = facing;
  v.Appearance = appearance();
  outfitInto(v.Outfit);
}

base::Status unmarshalSnapshot(std::span<const std::uint8_t> bytes, Message& into) {
  // Every member but the three lists goes back to empty; the lists keep their storage and
  // their records are overwritten in place.
  std::vector<Entity> entities = std::move(into.Entities);
  std::vector<remains::View> bodies = std::move(into.Bodies);
  std::vector<std::uint32_t> plants = std::move(into.PickedPlants);
  into = Message{};
  // Hands the lists back on every return, so their storage stays with the message.
  struct listsBack {
    Message& m;
    std::vector<Entity>& entities;
    std::vector<remains::View>& bodies;
    std::vector<std::uint32_t>& plants;
    ~listsBack() {
      m.Entities = std::move(entities);
      m.Bodies = std::move(bodies);
      m.PickedPlants = std::move(plants);
    }
  } back{into, entities, bodies, plants};

  if (bytes.empty() || bytes.size() > maxSnapshotBytes) return base::fail(invalidSnapshot());
  snapshotReader r(bytes);
  if (r.byte() != binarySnapshotKind) return base::fail(invalidSnapshot());
  into.Type = "snapshot";
  into.Tick = r.unsigned_();
  into.Ack = r.unsigned_();
  into.AreaEpoch = r.unsigned_();
  into.World = r.string();

  const auto entityCount = static_cast<std::size_t>(r.count(snapshotEntitySize));
  if (entities.size() > entityCount) entities.resize(entityCount);
  entities.reserve(entityCount);
  for (std::size_t k = 0; k < entityCount; ++k) {
    r.entity(k < entities.size() ? entities[k] : entities.emplace_back());
    if (r.failed()) return base::fail(invalidSnapshot());
  }
  const auto bodyCount = static_cast<std::size_t>(r.count(snapshotBodySize));
  if (bodies.size() > bodyCount) bodies.resize(bodyCount);
  bodies.reserve(bodyCount);
  for (std::size_t k = 0; k < bodyCount; ++k) {
    r.bodyInto(k < bodies.size() ? bodies[k] : bodies.emplace_back());
    if (r.failed()) return base::fail(invalidSnapshot());
  }
  const std::uint64_t plantCount = r.count(1);
  plants.clear();
  plants.reserve(static_cast<std::size_t>(plantCount));
  for (std::uint64_t k = 0; k < plantCount; ++k) {
    const std::uint64_t plant = r.unsigned_();
    if (r.failed() || plant == 0 || plant > maxPlant) return base::fail(invalidSnapshot());
    plants.push_back(static_cast<std::uint32_t>(plant));
  }
  if (r.failed() || r.remaining() != 0 || into.Tick == 0) return base::fail(invalidSnapshot());
  return {};
}

base::Result<Message> unmarshalSnapshot(std::span<const std::uint8_t> bytes) {
  Message m;
  if (auto s = unmarshalSnapshot(bytes, m); !s) return base::fail(s.error());
  return m;
}

}  // namespace protocol
