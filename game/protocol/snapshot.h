#pragma once
// The compact binary snapshot and its strict decoder.
//
// Layout: kind byte 2, tick (varint, not 0), ack, area epoch (varints), world (string),
// entities, bodies and picked plants, each list a count followed by its elements; no byte
// may follow. Varints are unsigned LEB128 of at most 10 bytes, numbers big-endian IEEE 754
// doubles (finite only), strings a count and valid UTF-8, names a byte indexing a fixed
// table or 255 and a string, identities a varint rotated right by one bit. A count may not
// exceed the bytes left divided by the smallest size of one element, so lists are bounded
// by the input before anything is allocated. Any malformation rejects the whole snapshot
// with the one error "invalid binary snapshot".

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "game/protocol/protocol.h"
#include "internal/base/error.h"

namespace protocol {

// The kind byte of a binary snapshot.
inline constexpr std::uint8_t binarySnapshotKind = 2;
// The name byte that announces an inline string instead of a table index.
inline constexpr std::uint8_t snapshotInlineName = 255;
// The smallest encodings of one entity and one body.
inline constexpr std::size_t snapshotEntitySize = 19;
inline constexpr std::size_t snapshotBodySize = 20;
// Entity flag bits.
inline constexpr std::uint64_t snapshotFlagLimit = std::uint64_t{1} << 19;

// The fixed name tables; index 0 is the empty name.
inline constexpr std::array<std::string_view, 6> snapshotAssets = {"", "wanderer", "wizard", "rogue", "rabbit", "boar"};
inline constexpr std::array<std::string_view, 14> snapshotActivities = {
    "",    "idle", "graze",  "hop",      "thrust", "injured",  "walk",
    "run", "warn", "attack", "collapse", "death",  "bow_draw", "bow_shoot"};
inline constexpr std::array<std::string_view, 4> snapshotWeapons = {"", "woodland-spear", "fishing-rod",
                                                                    "woodland-bow"};

// The decoding cursor: the unread bytes and a sticky error. Once the error is set every read
// yields a zero value and the error stays.
class snapshotReader {
 public:
  explicit snapshotReader(std::span<const std::uint8_t> bytes) : rest_(bytes) {}

  bool failed() const { return failed_; }
  std::size_t remaining() const { return rest_.size(); }

  std::span<const std::uint8_t> take(std::size_t n);
  std::uint8_t byte() {
    if (rest_.empty()) [[unlikely]] {
      fail();
      return 0;
    }
    const std::uint8_t b = rest_[0];
    rest_ = rest_.subspan(1);
    return b;
  }
  std::uint64_t uint64() {
    if (rest_.size() < 8) [[unlikely]] {
      fail();
      return 0;
    }
    const std::uint64_t v = loadUint64(rest_.data());
    rest_ = rest_.subspan(8);
    return v;
  }
  std::uint64_t unsigned_() {  // varint
    // One byte is the common case: small counts, levels, generations.
    if (!rest_.empty() && rest_[0] < 0x80) [[likely]] {
      const std::uint64_t v = rest_[0];
      rest_ = rest_.subspan(1);
      return v;
    }
    return longUnsigned();
  }
  double number() {
    const double d = std::bit_cast<double>(uint64());
    if (!std::isfinite(d)) [[unlikely]] {
      fail();
      return 0;
    }
    return d;
  }
  std::uint64_t count(std::size_t elementSize);
  std::string string();
  std::string enum_(std::span<const std::string_view> table);
  std::uint64_t id();
  appearance::State appearance();
  items::Outfit outfit();
  health::State health();
  fishing::View fishing();
  // Reads one entity into a record, fresh or reused from an earlier snapshot (decoded in
  // place: entities are large); every member is written. On a failure the record is left
  // part-filled and the error set.
  void entity(Entity& e);
  remains::View body();
  // Reads one body into a record, fresh or reused; on a failure the record is left
  // part-filled and the error set.
  void bodyInto(remains::View& v);

 private:
  // The reads of string, enum_ and fishing into a record's own field (entities are decoded
  // in place); a failure leaves the field cleared or part-filled and the error set.
  void stringInto(std::string& out);
  void enumInto(std::string& out, std::span<const std::string_view> table);
  bool fishingInto(fishing::View& v);
  void outfitInto(items::Outfit& o);

  // The big-endian word at p.
  static std::uint64_t loadUint64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little) v = std::byteswap(v);
    return v;
  }
  // A varint that does not fit one byte.
  std::uint64_t longUnsigned();
  // The body of `entity`, run on a copy of the cursor that lives in registers.
  void entityFields(Entity& e);
  // A string of n bytes known to be within the input: checked and assigned.
  void textInto(std::string& out, std::size_t n);

  void fail() {
    failed_ = true;
    rest_ = {};
  }

  std::span<const std::uint8_t> rest_;
  bool failed_ = false;
};

// Decodes a binary snapshot into a message of type "snapshot"; on any failure the error is
// "invalid binary snapshot".
base::Result<Message> unmarshalSnapshot(std::span<const std::uint8_t> bytes);

// The same decoding into an existing message, whose entity, body and plant lists keep their
// storage and whose records are overwritten in place: a receiver that hands back the
// snapshot it is done with spares building and destroying hundreds of records per tick.
// On success the message equals what the other form returns; on a failure its contents are
// unspecified.
base::Status unmarshalSnapshot(std::span<const std::uint8_t> bytes, Message& into);

}  // namespace protocol
