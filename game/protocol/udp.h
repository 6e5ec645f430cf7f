#pragma once
// Gameplay datagrams and snapshot shards.
//
// Every datagram in either direction has one envelope: the magic "QXV5", the player's entity
// identity, a sequence number, a one-byte kind, the payload and the first 16 bytes of
// HMAC-SHA256 under the session's key over everything before the tag (all integers
// big-endian). Upstream the kind is 255 and the payload an input batch (inputs.h);
// downstream the sequence is a snapshot's tick, the kind the shard index and the payload one
// shard of the snapshot object.
//
// `SnapshotDecoder` collects the shards of each tick, rebuilds missing data shards from
// parity under the negotiated recovery policy, strips the compression (compression.h) and
// decodes the snapshot (snapshot.h). Bad, late, duplicate or inconsistent input is dropped
// silently. The decoder belongs to one session's datagram reader and takes no lock; the
// Reed-Solomon codecs it uses are made once per shape and shared by every session.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/protocol/compression.h"
#include "game/protocol/protocol.h"
#include "game/protocol/reedsolomon.h"
#include "internal/base/error.h"

namespace protocol {

// ---- Envelope ---------------------------------------------------------------------------

// The per-session HMAC-SHA256 key, handed out by the server in the welcome as 64
// hexadecimal digits. Never written to disk or shown.
using Key = std::array<std::uint8_t, 32>;

inline constexpr std::array<std::uint8_t, 4> datagramMagic = {'Q', 'X', 'V', '5'};
inline constexpr std::size_t datagramHeaderSize = 21;  // magic, identity, sequence, kind
inline constexpr std::size_t datagramTagSize = 16;
inline constexpr std::size_t MaxDatagramSize = 1200;
inline constexpr std::size_t MinDatagramSize = datagramHeaderSize + datagramTagSize;  // 37
inline constexpr std::size_t MaxDatagramPayload = MaxDatagramSize - MinDatagramSize;  // 1163
inline constexpr std::uint8_t InputBatchKind = 255;

// A datagram that passed `Open`: its sequence, kind and payload. The payload is a view into
// the datagram given to `Open`.
struct OpenedDatagram {
  std::uint64_t sequence = 0;
  std::uint8_t kind = 0;
  std::span<const std::uint8_t> payload;
};

// The datagram for a payload; empty (and no error) when the payload is longer than 1163
// bytes.
std::vector<std::uint8_t> Seal(std::uint64_t identity, std::uint64_t sequence, std::uint8_t kind,
                               std::span<const std::uint8_t> payload, const Key& key);

// Checks a datagram for this identity (not 0) and key: length 37..1200, the magic, the
// identity, and the tag, compared in constant time. Fails silently.
std::optional<OpenedDatagram> Open(std::span<const std::uint8_t> datagram, std::uint64_t identity, const Key& key);

// The identity a datagram names, or 0 when it is not 37..1200 bytes long or lacks the magic.
std::uint64_t DatagramID(std::span<const std::uint8_t> datagram);

// ---- Recovery policy and codecs ---------------------------------------------------------

// The snapshot recovery policy's mode: "off" (no parity), "full" (parity for every snapshot)
// or "multi-packet" (parity only for snapshots of more than one data shard).
using FECMode = std::string;

inline constexpr std::size_t snapshotShardHeader = 6;                                        // n, parity, size
inline constexpr std::size_t snapshotShardBytes = MaxDatagramPayload - snapshotShardHeader;  // 1157
inline constexpr int maxDataShards = 57;
inline constexpr int maxParityShards = 8;
inline constexpr std::uint32_t maxSnapshotObject = 65536;

// Whether the welcome's mode, parity count and percentage form a valid policy.
bool ValidFECPolicy(std::string_view mode, std::int64_t parity, std::int64_t percent);

// The number of parity shards for n data shards under the policy; "invalid FEC policy" when
// n is outside 1..57 or the policy is invalid.
base::Result<int> snapshotParity(int n, std::string_view mode, std::int64_t parity, std::int64_t percent);

// The shared codec for a shape (data 0..57, parity 0..8), made once on first use; the error
// of making it is kept as well.
base::Result<const ReedSolomon*> snapshotCodec(int data, int parity);

// ---- Snapshot decoder -------------------------------------------------------------------

// One pending tick: the shards received so far in one buffer of n + parity slots.
struct snapshotShards {
  int count = 0;                    // data shards n
  std::uint32_t objectSize = 0;     // length of the snapshot object
  int present = 0;                  // distinct shards received
  std::size_t shardSize = 0;        // ceil(objectSize / n)
  std::vector<std::uint8_t> bytes;  // slot i at i * shardSize (a reused buffer, maybe longer)
  std::vector<bool> filled;         // which slots hold a shard
};

// The snapshot shards of one session, turned into snapshots.
class SnapshotDecoder {
 public:
  SnapshotDecoder(FECMode mode, std::int64_t parity, std::int64_t percent);

  // Takes one downstream datagram; returns the snapshot it completes, if any. A snapshot is
  // delivered at most once and never after a newer one.
  std::optional<Message> Push(std::span<const std::uint8_t> datagram, std::uint64_t identity, const Key& key);

  // Takes back a snapshot the caller is done with: the next one is decoded into its lists,
  // reusing their records instead of building new ones. Optional; results do not change.
  void reuse(Message&& spent) { next_ = std::move(spent); }

  // The number of ticks waiting for shards (at most 16).
  std::size_t pendingTicks() const { return pending_.size(); }
  std::uint64_t lastDelivered() const { return last_; }

 private:
  static constexpr std::size_t maxPendingTicks = 16;

  // A shard buffer of at least n bytes, taken from the spare ones when there is one; its
  // contents are stale (only the slots a tick fills are ever read).
  std::vector<std::uint8_t> takeBuffer(std::size_t n);
  // Keeps a finished tick's buffer for a later one.
  void recycle(std::vector<std::uint8_t>&& bytes);

  FECMode mode_;
  std::int64_t parity_;
  std::int64_t percent_;
  std::array<int, maxDataShards + 1> parityFor_{};  // the policy's parity count by n, -1 where invalid
  std::map<std::uint64_t, snapshotShards> pending_;
  std::uint64_t last_ = 0;
  snapshotCompression compression_;
  std::vector<std::vector<std::uint8_t>> spare_;  // shard buffers of finished ticks
  std::vector<std::uint8_t*> slots_;              // the slot pointers handed to a rebuild
  Message next_;                                  // the message the next snapshot is decoded into
};

}  // namespace protocol
