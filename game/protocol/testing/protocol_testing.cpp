/*
 * Writes, as a server would, the formats the client reads: snapshots in binary form, compressed
 * objects, parity shards and sealed datagrams, and it decodes input batches. MarshalSnapshot
 * writes the header fields, then one appendEntity record per entity, then bodies and plants, all
 * built from the varint, number, string and identity writers. CompressSnapshot puts the byte 3
 * before a zstd frame, ShardSnapshot splits that object and fills parity through the shared codec
 * table, and SealShards seals each payload with its index as the kind.
 */
#include "game/protocol/testing/protocol_testing.h"

#include <zstd.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "game/protocol/inputs.h"
#include "game/protocol/snapshot.h"

namespace protocol::testsupport {
namespace {

// The first table entry equal to the name wins and is written as its index; any other name is
// written as the inline marker byte followed by a length-prefixed string.
void appendName(std::vector<std::uint8_t>& out, std::span<const std::string_view> table, std::string_view name) {
  for (std::size_t k = 0; k < table.size(); ++k) {
    if (table[k] == name) {
      out.push_back(static_cast<std::uint8_t>(k));
      return;
    }
  }
  out.push_back(snapshotInlineName);
  appendString(out, name);
}

// Model goes in bits 0–1, skin in bits 2–4 and hair in bits 5–7, and higher bits are dropped; {2,
// 5, 6} gives 2 | 20 | 192 = 0xd6.
std::uint8_t appearanceByte(const appearance::State& a) {
  return static_cast<std::uint8_t>((a.Model & 3u) | (a.Skin & 7u) << 2 | (a.Hair & 7u) << 5);
}

// Characters that are not hex digits read as 0 instead of failing.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// One mask bit per non-empty slot, then three bytes per such slot in slot order, two hex
// characters per byte, with missing characters read as 0. Slots 0, 2 and 5 give mask 0x25, and
// "12ab05" becomes 12 ab 05.
void appendOutfit(std::vector<std::uint8_t>& out, const items::Outfit& o) {
  std::uint8_t mask = 0;
  for (std::size_t slot = 0; slot < 6; ++slot) {
    if (!o[slot].empty()) mask |= static_cast<std::uint8_t>(1u << slot);
  }
  out.push_back(mask);
  for (std::size_t slot = 0; slot < 6; ++slot) {
    const std::string& c = o[slot];
    if (c.empty()) continue;
    for (std::size_t k = 0; k < 3; ++k) {
      const int hi = 2 * k < c.size() ? hexDigit(c[2 * k]) : 0;
      const int lo = 2 * k + 1 < c.size() ? hexDigit(c[2 * k + 1]) : 0;
      out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    }
  }
}

// Big-endian, most significant byte first.
void putUint32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

std::uint64_t getUint64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int k = 0; k < 8; ++k) v = v << 8 | p[k];
  return v;
}

}  // namespace

// LEB128 writes the low seven bits first, with the high bit set on every byte but the last: 300
// becomes ac 02, and UINT64_MAX takes ten bytes.
void appendVarint(std::vector<std::uint8_t>& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(v));
}

// The double's bit pattern is written big-endian exactly as it is, so NaN and infinities pass
// through for the decoder to reject.
void appendNumber(std::vector<std::uint8_t>& out, double d) {
  const auto bits = std::bit_cast<std::uint64_t>(d);
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(bits >> shift));
}

void appendString(std::vector<std::uint8_t>& out, std::string_view s) {
  appendVarint(out, s.size());
  out.insert(out.end(), s.begin(), s.end());
}

// The left rotation moves the top bit to bit 0, so 2^63 is written as varint 1, and (2^63) + 5 is
// written as 11 (0x0b).
void appendIdentity(std::vector<std::uint8_t>& out, std::uint64_t id) { appendVarint(out, std::rotl(id, 1)); }

// Bits 0–13 mark optional members and booleans, bits 14–16 hold the facing, bit 17 is crouch and
// bit 18 is the bow shot. The members follow the fixed ID, X, Y and asset in the order of their
// bits.
void appendEntity(std::vector<std::uint8_t>& out, const Entity& e) {
  std::uint64_t flags = 0;
  if (!e.Name.empty()) flags |= 1u << 0;
  if (!e.Appearance.isZero()) flags |= 1u << 1;
  if (!e.Outfit.isZero()) flags |= 1u << 2;
  if (!e.Health.isZero()) flags |= 1u << 3;
  if (e.Fishing) flags |= 1u << 4;
  if (e.Level != 0) flags |= 1u << 5;
  if (e.Generation != 0) flags |= 1u << 6;
  if (!e.Activity.empty()) flags |= 1u << 7;
  if (e.AnimationTime != 0) flags |= 1u << 8;
  if (!e.Weapon.empty()) flags |= 1u << 9;
  if (e.AttackSequence != 0) flags |= 1u << 10;
  if (e.Walk) flags |= 1u << 11;
  if (e.Automatic) flags |= 1u << 12;
  if (e.AttackMiss) flags |= 1u << 13;
  // Only the low three bits of the facing are kept; facing 7 sets bits 14–16.
  flags |= static_cast<std::uint64_t>(e.Facing & 7) << 14;
  if (e.Crouch) flags |= 1u << 17;
  if (e.BowShot) flags |= 1u << 18;
  appendVarint(out, flags);
  appendIdentity(out, e.ID);
  appendNumber(out, e.X);
  appendNumber(out, e.Y);
  appendName(out, snapshotAssets, e.Asset);
  if (flags & (1u << 0)) appendString(out, e.Name);
  if (flags & (1u << 1)) out.push_back(appearanceByte(e.Appearance));
  if (flags & (1u << 2)) appendOutfit(out, e.Outfit);
  if (flags & (1u << 3)) {
    // Health values are cast to unsigned and written as given.
    appendVarint(out, static_cast<std::uint64_t>(e.Health.Current));
    appendVarint(out, static_cast<std::uint64_t>(e.Health.Maximum));
  }
  if (e.Fishing) {
    const fishing::View& f = *e.Fishing;
    // Bit 0 is missed, bit 1 reeling, bit 2 caught and bits 3–5 the facing; missed and caught with
    // facing 6 give 1 | 4 | 48 = 0x35.
    out.push_back(static_cast<std::uint8_t>((f.Missed ? 1u : 0u) | (f.Reeling ? 2u : 0u) | (f.Caught ? 4u : 0u) |
                                            static_cast<unsigned>(f.Facing & 7) << 3));
    appendNumber(out, f.X);
    appendNumber(out, f.Y);
    appendNumber(out, f.Seconds);
    appendNumber(out, f.BiteAt);
  }
  if (flags & (1u << 5)) appendVarint(out, e.Level);
  if (flags & (1u << 6)) appendVarint(out, e.Generation);
  if (flags & (1u << 7)) appendName(out, snapshotActivities, e.Activity);
  if (flags & (1u << 8)) appendNumber(out, e.AnimationTime);
  if (flags & (1u << 9)) appendName(out, snapshotWeapons, e.Weapon);
  if (flags & (1u << 10)) appendVarint(out, e.AttackSequence);
  if (e.BowShot) {
    const BowShot& b = *e.BowShot;
    appendVarint(out, b.Sequence);
    // The facing is one raw byte with no masking, which lets tests send out-of-range values such
    // as 8.
    out.push_back(static_cast<std::uint8_t>(b.Facing));
    for (double d : {b.X, b.Y, b.EndX, b.EndY, b.Seconds, b.DrawSeconds}) appendNumber(out, d);
  }
}

// Order: the kind byte, tick, ack, area epoch, world string, then each count followed by its
// records; a body is identity, X, Y, a raw facing byte, an appearance byte and an outfit.
std::vector<std::uint8_t> MarshalSnapshot(const Message& m) {
  std::vector<std::uint8_t> out;
  out.push_back(binarySnapshotKind);
  appendVarint(out, m.Tick);
  appendVarint(out, m.Ack);
  appendVarint(out, m.AreaEpoch);
  appendString(out, m.World);
  appendVarint(out, m.Entities.size());
  for (const Entity& e : m.Entities) appendEntity(out, e);
  appendVarint(out, m.Bodies.size());
  for (const remains::View& b : m.Bodies) {
    appendIdentity(out, b.ID);
    appendNumber(out, b.X);
    appendNumber(out, b.Y);
    out.push_back(static_cast<std::uint8_t>(b.Facing));
    out.push_back(appearanceByte(b.Appearance));
    appendOutfit(out, b.Outfit);
  }
  appendVarint(out, m.PickedPlants.size());
  for (std::uint32_t p : m.PickedPlants) appendVarint(out, p);
  return out;
}

// Window log 16 caps the window at 64 KiB, and the content-size flag puts the size in the frame.
// An output of 1 + compressBound bytes lets one call finish, and the context is freed before the
// error check, so it is freed on both paths.
base::Result<std::vector<std::uint8_t>> CompressSnapshot(std::span<const std::uint8_t> binary, int level) {
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  if (cctx == nullptr) return base::failf("zstd: cannot make a compressor");
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, level);
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, 16);
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, 1);
  std::vector<std::uint8_t> out(1 + ZSTD_compressBound(binary.size()));
  out[0] = 3;
  const std::size_t n = ZSTD_compress2(cctx, out.data() + 1, out.size() - 1, binary.data(), binary.size());
  ZSTD_freeCCtx(cctx);
  if (ZSTD_isError(n)) return base::failf("zstd: {}", ZSTD_getErrorName(n));
  out.resize(1 + n);
  return out;
}

base::Result<std::vector<std::vector<std::uint8_t>>> ShardSnapshot(std::span<const std::uint8_t> object,
                                                                   std::string_view mode, std::int64_t parity,
                                                                   std::int64_t percent) {
  if (object.empty() || object.size() > maxSnapshotObject)
    return base::failf("snapshot object of {} bytes", object.size());
  // n is the ceiling of size over snapshotShardBytes, and each shard is the ceiling of size over
  // n; with 10 bytes and n = 3, the shards hold 4, 4 and 2 bytes, and the last is padded with two
  // zeros.
  const std::size_t n = (object.size() + snapshotShardBytes - 1) / snapshotShardBytes;
  auto p = snapshotParity(static_cast<int>(n), mode, parity, percent);
  if (!p) return base::fail(p.error());
  auto codec = snapshotCodec(static_cast<int>(n), *p);
  if (!codec) return base::fail(codec.error());
  const std::size_t shardSize = (object.size() + n - 1) / n;
  // Every payload starts zeroed, so the padding of the last data shard and the parity areas are
  // zeros before encoding.
  std::vector<std::vector<std::uint8_t>> payloads(n + static_cast<std::size_t>(*p),
                                                  std::vector<std::uint8_t>(snapshotShardHeader + shardSize, 0));
  for (auto& payload : payloads) {
    // Header: the data count, the parity count and the 32-bit big-endian object size.
    payload[0] = static_cast<std::uint8_t>(n);
    payload[1] = static_cast<std::uint8_t>(*p);
    putUint32(&payload[2], static_cast<std::uint32_t>(object.size()));
  }
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t begin = k * shardSize;
    // The inner min keeps a start past the object from underflowing; such a shard copies nothing
    // and stays zeros.
    const std::size_t length = std::min(shardSize, object.size() - std::min(begin, object.size()));
    if (length > 0) std::memcpy(payloads[k].data() + snapshotShardHeader, object.data() + begin, length);
  }
  // These point into the payloads just past their headers; the payload vectors are not resized
  // afterwards, so the pointers stay valid through encode.
  std::vector<const std::uint8_t*> data;
  std::vector<std::uint8_t*> parityShards;
  for (std::size_t k = 0; k < payloads.size(); ++k) {
    if (k < n) {
      data.push_back(payloads[k].data() + snapshotShardHeader);
    } else {
      parityShards.push_back(payloads[k].data() + snapshotShardHeader);
    }
  }
  (*codec)->encode(data, parityShards, shardSize);
  return payloads;
}

// Every datagram carries the same identity and the tick as its sequence, with the shard index as
// its kind, which is how the decoder groups shards and places them.
std::vector<std::vector<std::uint8_t>> SealShards(std::uint64_t identity, std::uint64_t tick,
                                                  const std::vector<std::vector<std::uint8_t>>& payloads,
                                                  const Key& key) {
  std::vector<std::vector<std::uint8_t>> out;
  out.reserve(payloads.size());
  for (std::size_t k = 0; k < payloads.size(); ++k) {
    out.push_back(Seal(identity, tick, static_cast<std::uint8_t>(k), payloads[k], key));
  }
  return out;
}

// Header layout: an 8-byte big-endian first sequence, a byte whose low 7 bits give the count and
// whose top bit selects run-length coding, then an 8-byte epoch at offset 9. An empty batch must
// be all zeros and exactly the header.
base::Result<std::vector<netcode::Input>> DecodeInputs(std::span<const std::uint8_t> batch) {
  const auto invalid = [] { return base::fail(base::Error("invalid input batch")); };
  if (batch.size() < batchHeaderSize) return invalid();
  const std::uint64_t first = getUint64(batch.data());
  const std::size_t n = batch[8] & 0x7Fu;
  const bool runLength = batch[8] & 0x80u;
  const std::uint64_t epoch = getUint64(batch.data() + 9);
  if (n > MaxBatchInputs) return invalid();
  if (n == 0) {
    if (first != 0 || epoch != 0 || runLength || batch.size() != batchHeaderSize) return invalid();
    return std::vector<netcode::Input>{};
  }
  // Sequence 0 is rejected, and first + n − 1 must not overflow.
  if (first == 0 || first > UINT64_MAX - (n - 1)) return invalid();
  const auto body = batch.subspan(batchHeaderSize);
  std::vector<std::uint16_t> codes;
  // Runs are little-endian 16-bit words: the low 10 bits are the code and the top 6 bits are the
  // run minus one, so 1–64 copies; 0x0C05 is four copies of code 5.
  if (runLength) {
    if (body.size() % 2 != 0) return invalid();
    for (std::size_t k = 0; k < body.size(); k += 2) {
      const unsigned word = body[k] | unsigned{body[k + 1]} << 8;
      const std::size_t run = (word >> 10) + 1;
      if (codes.size() + run > n) return invalid();
      codes.insert(codes.end(), run, static_cast<std::uint16_t>(word & 0x3FFu));
    }
    if (codes.size() != n) return invalid();
  } else {
    // Packed codes take 10 bits each, least significant bit first, with the length rounded up to
    // whole bytes; three inputs need (30 + 7) / 8 = 4 bytes.
    if (body.size() != (10 * n + 7) / 8) return invalid();
    for (std::size_t i = 0; i < n; ++i) {
      unsigned code = 0;
      for (unsigned b = 0; b < 10; ++b) {
        const std::size_t bit = 10 * i + b;
        code |= ((body[bit / 8] >> (bit % 8)) & 1u) << b;
      }
      codes.push_back(static_cast<std::uint16_t>(code));
    }
  }
  std::vector<netcode::Input> inputs;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned code = codes[i];
    // Each axis field 0–2 maps to −1..1 and 3 is rejected; bit 4 is walk, 5 attack, 6 crouch and
    // bits 7–9 the facing.
    if ((code & 3u) == 3 || ((code >> 2) & 3u) == 3) return invalid();
    netcode::Input in;
    in.Epoch = epoch;
    in.Seq = first + i;
    in.DX = static_cast<std::int8_t>(static_cast<int>(code & 3u) - 1);
    in.DY = static_cast<std::int8_t>(static_cast<int>((code >> 2) & 3u) - 1);
    in.Walk = (code >> 4) & 1u;
    in.Attack = (code >> 5) & 1u;
    in.Crouch = (code >> 6) & 1u;
    in.Facing = static_cast<std::uint8_t>((code >> 7) & 7u);
    inputs.push_back(in);
  }
  return inputs;
}

}  // namespace protocol::testsupport
