#include "game/protocol/udp.h"

// The plain SHA-256 functions are marked deprecated in favour of EVP, whose context copies
// allocate; the tags of every datagram use the plain ones.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>

#include "game/protocol/snapshot.h"

namespace protocol {
namespace {

// ---- HMAC-SHA256 ----------------------------------------------------------------------------

// One thread's HMAC-SHA256, keyed with the last key it saw: the key's inner and outer pad
// blocks are hashed once per key, and each tag starts from copies of those two states. The
// states are plain SHA-256 contexts, copied as values: copying an EVP context allocates a new
// provider context each time, which costs a tenth of a datagram's tag.
class hmacContext {
 public:
  hmacContext() = default;
  ~hmacContext() {
    OPENSSL_cleanse(&inner_, sizeof inner_);
    OPENSSL_cleanse(&outer_, sizeof outer_);
  }
  hmacContext(const hmacContext&) = delete;
  hmacContext& operator=(const hmacContext&) = delete;

  // The full 32-byte tag of the data; false when the library fails.
  bool tag(const Key& key, std::span<const std::uint8_t> data, std::array<std::uint8_t, 32>& out) {
    if (!keyed_ || !sameKey(key)) {
      keyed_ = rekey(key);
      key_ = key;
      if (!keyed_) return false;
    }
    SHA256_CTX work = inner_;
    bool ok = SHA256_Update(&work, data.data(), data.size()) == 1 && SHA256_Final(out.data(), &work) == 1;
    work = outer_;
    ok = ok && SHA256_Update(&work, out.data(), out.size()) == 1 && SHA256_Final(out.data(), &work) == 1;
    OPENSSL_cleanse(&work, sizeof work);
    return ok;
  }

 private:
  // Whether the key is the one the pads were made from, compared a word at a time (the
  // library's memcmp call costs more than the comparison).
  bool sameKey(const Key& key) const {
    std::uint64_t differ = 0;
    for (std::size_t k = 0; k < key.size(); k += 8) {
      std::uint64_t a, b;
      std::memcpy(&a, key.data() + k, 8);
      std::memcpy(&b, key_.data() + k, 8);
      differ |= a ^ b;
    }
    return differ == 0;
  }

  // The key (32 bytes, shorter than SHA-256's 64-byte block) padded with zeros, XORed with
  // each pad byte and hashed as the first block of the inner and the outer hash.
  bool rekey(const Key& key) {
    std::array<std::uint8_t, 64> ipad{}, opad{};
    for (std::size_t k = 0; k < ipad.size(); ++k) {
      const std::uint8_t b = k < key.size() ? key[k] : 0;
      ipad[k] = b ^ 0x36;
      opad[k] = b ^ 0x5c;
    }
    const bool ok = SHA256_Init(&inner_) == 1 && SHA256_Update(&inner_, ipad.data(), ipad.size()) == 1 &&
                    SHA256_Init(&outer_) == 1 && SHA256_Update(&outer_, opad.data(), opad.size()) == 1;
    OPENSSL_cleanse(ipad.data(), ipad.size());
    OPENSSL_cleanse(opad.data(), opad.size());
    return ok;
  }

  SHA256_CTX inner_{};
  SHA256_CTX outer_{};
  bool keyed_ = false;
  Key key_{};
};

bool hmacSHA256(const Key& key, std::span<const std::uint8_t> data, std::array<std::uint8_t, 32>& out) {
  thread_local hmacContext context;
  return context.tag(key, data, out);
}

void putUint64(std::uint8_t* p, std::uint64_t v) {
  for (int k = 7; k >= 0; --k) {
    p[k] = static_cast<std::uint8_t>(v);
    v >>= 8;
  }
}

std::uint64_t getUint64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int k = 0; k < 8; ++k) v = v << 8 | p[k];
  return v;
}

// ---- Codec table -------------------------------------------------------------------------

struct codecCell {
  std::once_flag once;
  std::unique_ptr<ReedSolomon> codec;
  base::Error error;
};

// The process-wide table of codecs by data-shard count (0..57) and parity count (0..8).
std::array<std::array<codecCell, maxParityShards + 1>, maxDataShards + 1>& snapshotCodecs() {
  static std::array<std::array<codecCell, maxParityShards + 1>, maxDataShards + 1> table;
  return table;
}

}  // namespace

// ---- Envelope --------------------------------------------------------------------------------

std::vector<std::uint8_t> Seal(std::uint64_t identity, std::uint64_t sequence, std::uint8_t kind,
                               std::span<const std::uint8_t> payload, const Key& key) {
  if (payload.size() > MaxDatagramPayload) return {};
  std::vector<std::uint8_t> datagram(MinDatagramSize + payload.size());
  std::copy(datagramMagic.begin(), datagramMagic.end(), datagram.begin());
  putUint64(&datagram[4], identity);
  putUint64(&datagram[12], sequence);
  datagram[20] = kind;
  if (!payload.empty()) std::memcpy(&datagram[datagramHeaderSize], payload.data(), payload.size());
  const std::size_t signedBytes = datagramHeaderSize + payload.size();
  std::array<std::uint8_t, 32> tag{};
  if (!hmacSHA256(key, std::span<const std::uint8_t>(datagram).first(signedBytes), tag)) return {};
  std::memcpy(&datagram[signedBytes], tag.data(), datagramTagSize);
  return datagram;
}

std::uint64_t DatagramID(std::span<const std::uint8_t> datagram) {
  if (datagram.size() < MinDatagramSize || datagram.size() > MaxDatagramSize) return 0;
  if (!std::equal(datagramMagic.begin(), datagramMagic.end(), datagram.begin())) return 0;
  return getUint64(&datagram[4]);
}

std::optional<OpenedDatagram> Open(std::span<const std::uint8_t> datagram, std::uint64_t identity, const Key& key) {
  if (identity == 0 || DatagramID(datagram) != identity) return std::nullopt;
  const std::size_t signedBytes = datagram.size() - datagramTagSize;
  std::array<std::uint8_t, 32> tag{};
  if (!hmacSHA256(key, datagram.first(signedBytes), tag)) return std::nullopt;
  // CRYPTO_memcmp folds every byte difference together before the one test.
  if (CRYPTO_memcmp(tag.data(), &datagram[signedBytes], datagramTagSize) != 0) return std::nullopt;
  OpenedDatagram out;
  out.sequence = getUint64(&datagram[12]);
  out.kind = datagram[20];
  out.payload = datagram.subspan(datagramHeaderSize, signedBytes - datagramHeaderSize);
  return out;
}

// ---- Policy and codecs -------------------------------------------------------------------------

bool ValidFECPolicy(std::string_view mode, std::int64_t parity, std::int64_t percent) {
  if (mode == "off") return parity == 0 && percent == 0;
  if (mode == "full" || mode == "multi-packet") {
    return (parity >= 1 && parity <= maxParityShards && percent == 0) ||
           (parity == 0 && percent >= 1 && percent <= 100);
  }
  return false;
}

base::Result<int> snapshotParity(int n, std::string_view mode, std::int64_t parity, std::int64_t percent) {
  if (n < 1 || n > maxDataShards || !ValidFECPolicy(mode, parity, percent)) {
    return base::fail(base::Error("invalid FEC policy"));
  }
  if (mode == "off") return 0;
  if (mode == "multi-packet" && n == 1) return 0;
  if (parity != 0) return static_cast<int>(parity);
  const std::int64_t count = (static_cast<std::int64_t>(n) * percent + 50) / 100;
  return static_cast<int>(std::clamp<std::int64_t>(count, 1, maxParityShards));
}

base::Result<const ReedSolomon*> snapshotCodec(int data, int parity) {
  if (data < 0 || data > maxDataShards || parity < 0 || parity > maxParityShards) {
    return base::failf("invalid shard count (data {}, parity {})", data, parity);
  }
  codecCell& cell = snapshotCodecs()[static_cast<std::size_t>(data)][static_cast<std::size_t>(parity)];
  std::call_once(cell.once, [&] {
    auto codec = ReedSolomon::make(data, parity);
    if (codec) {
      cell.codec = std::move(*codec);
    } else {
      cell.error = codec.error();
    }
  });
  if (!cell.codec) return base::fail(cell.error);
  return cell.codec.get();
}

// ---- Snapshot decoder ----------------------------------------------------------------------------

SnapshotDecoder::SnapshotDecoder(FECMode mode, std::int64_t parity, std::int64_t percent)
    : mode_(std::move(mode)), parity_(parity), percent_(percent) {
  // The policy's parity count for every n, worked out once instead of for each datagram.
  for (int n = 0; n <= maxDataShards; ++n) {
    auto count = snapshotParity(n, mode_, parity_, percent_);
    parityFor_[static_cast<std::size_t>(n)] = count ? *count : -1;
  }
}

std::optional<Message> SnapshotDecoder::Push(std::span<const std::uint8_t> datagram, std::uint64_t identity,
                                             const Key& key) {
  auto opened = Open(datagram, identity, key);
  if (!opened || opened->sequence <= last_ || opened->payload.size() <= snapshotShardHeader) return std::nullopt;
  const std::uint64_t tick = opened->sequence;
  const auto payload = opened->payload;

  // The shard header against the policy and the shape rules.
  const int n = payload[0];
  const int parityByte = payload[1];
  const std::uint32_t objectSize =
      std::uint32_t{payload[2]} << 24 | std::uint32_t{payload[3]} << 16 | std::uint32_t{payload[4]} << 8 | payload[5];
  const int parity = n <= maxDataShards ? parityFor_[static_cast<std::size_t>(n)] : -1;
  if (parity < 0 || parity != parityByte) return std::nullopt;
  if (objectSize < 1 || objectSize > maxSnapshotObject) return std::nullopt;
  if (n < 1 || n > maxDataShards ||
      static_cast<std::size_t>(n) != (objectSize + snapshotShardBytes - 1) / snapshotShardBytes) {
    return std::nullopt;
  }
  const int index = opened->kind;
  const std::size_t shardSize = (objectSize + static_cast<std::size_t>(n) - 1) / static_cast<std::size_t>(n);
  if (index >= n + parity || payload.size() - snapshotShardHeader != shardSize) return std::nullopt;
  const auto shard = payload.subspan(snapshotShardHeader);

  // The tick's entry, making room in the 16-tick window when it is new.
  auto it = pending_.find(tick);
  if (it == pending_.end()) {
    if (pending_.size() >= maxPendingTicks) {
      auto smallest = pending_.begin();
      if (tick < smallest->first) return std::nullopt;
      recycle(std::move(smallest->second.bytes));
      pending_.erase(smallest);
    }
    snapshotShards entry;
    entry.count = n;
    entry.objectSize = objectSize;
    entry.shardSize = shardSize;
    const auto slots = static_cast<std::size_t>(n + parity);
    entry.bytes = takeBuffer(slots * shardSize);
    entry.filled.assign(slots, false);
    it = pending_.emplace(tick, std::move(entry)).first;
  }
  snapshotShards& entry = it->second;
  if (entry.count != n || entry.objectSize != objectSize) return std::nullopt;
  const auto slot = static_cast<std::size_t>(index);
  // The parity count follows from n under the fixed policy, so the slot is within the entry.
  if (slot >= entry.filled.size() || entry.filled[slot]) return std::nullopt;
  std::memcpy(&entry.bytes[slot * shardSize], shard.data(), shardSize);
  entry.filled[slot] = true;
  ++entry.present;
  if (entry.present < entry.count) return std::nullopt;

  // Rebuild missing data shards from the shards present.
  if (!std::all_of(entry.filled.begin(), entry.filled.begin() + n, [](bool f) { return f; })) {
    auto codec = snapshotCodec(n, parity);
    if (!codec) return std::nullopt;
    slots_.resize(entry.filled.size());
    for (std::size_t k = 0; k < slots_.size(); ++k) slots_[k] = &entry.bytes[k * shardSize];
    if (!(*codec)->reconstructData(slots_, entry.filled, shardSize)) return std::nullopt;
  }

  // The data slots joined are the object: strip the compression, decode.
  std::vector<std::uint8_t> bytes = std::move(entry.bytes);
  pending_.erase(it);
  auto binary = compression_.decode(std::span<const std::uint8_t>(bytes).first(objectSize));
  if (!binary) {
    recycle(std::move(bytes));
    return std::nullopt;
  }
  const auto decoded = unmarshalSnapshot(*binary, next_);
  recycle(std::move(bytes));
  if (!decoded || next_.Tick != tick) return std::nullopt;

  last_ = tick;
  for (auto p = pending_.begin(); p != pending_.end() && p->first <= last_;) {
    recycle(std::move(p->second.bytes));
    p = pending_.erase(p);
  }
  return std::move(next_);
}

std::vector<std::uint8_t> SnapshotDecoder::takeBuffer(std::size_t n) {
  if (spare_.empty()) return std::vector<std::uint8_t>(n);
  std::vector<std::uint8_t> bytes = std::move(spare_.back());
  spare_.pop_back();
  if (bytes.size() < n) bytes.resize(n);
  return bytes;
}

void SnapshotDecoder::recycle(std::vector<std::uint8_t>&& bytes) {
  if (spare_.size() < maxPendingTicks && !bytes.empty()) spare_.push_back(std::move(bytes));
}

}  // namespace protocol
