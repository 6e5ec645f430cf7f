#pragma once
// Test support: the server's side of the formats the client decodes. Encodes snapshots,
// compresses them, cuts them into shards with parity and seals the datagrams; decodes input
// batches. Used by the protocol tests, fuzz seeds, benchmarks and the loopback test server;
// the client itself never encodes snapshots.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "game/netcode/input.h"
#include "game/protocol/protocol.h"
#include "game/protocol/udp.h"
#include "internal/base/error.h"

namespace protocol::testsupport {

// The binary snapshot (kind 2) of a message: tick, ack, area epoch, world, entities, bodies
// and picked plants. Names found in the fixed tables are written as their index, others
// inline; values are written as given, even those the decoder rejects.
std::vector<std::uint8_t> MarshalSnapshot(const Message& m);

// Pieces of the binary form, for hand-made snapshots.
void appendVarint(std::vector<std::uint8_t>& out, std::uint64_t v);
void appendNumber(std::vector<std::uint8_t>& out, double d);
void appendString(std::vector<std::uint8_t>& out, std::string_view s);
void appendIdentity(std::vector<std::uint8_t>& out, std::uint64_t id);
void appendEntity(std::vector<std::uint8_t>& out, const Entity& e);

// The compressed snapshot object: the byte 3 and one zstd frame stating its content size,
// with a window of at most 64 KiB.
base::Result<std::vector<std::uint8_t>> CompressSnapshot(std::span<const std::uint8_t> binary, int level = 3);

// The shard payloads of a snapshot object under a policy: n data shards of
// ceil(size / n) bytes (the last one filled with zeros) then the parity shards, each behind
// the 6-byte header (n, parity, object size).
base::Result<std::vector<std::vector<std::uint8_t>>> ShardSnapshot(std::span<const std::uint8_t> object,
                                                                   std::string_view mode, std::int64_t parity,
                                                                   std::int64_t percent);

// The sealed datagrams of a tick's shard payloads, the shard index as the kind.
std::vector<std::vector<std::uint8_t>> SealShards(std::uint64_t identity, std::uint64_t tick,
                                                  const std::vector<std::vector<std::uint8_t>>& payloads,
                                                  const Key& key);

// The inputs of a batch, or "invalid input batch" for a malformed one.
base::Result<std::vector<netcode::Input>> DecodeInputs(std::span<const std::uint8_t> batch);

}  // namespace protocol::testsupport
