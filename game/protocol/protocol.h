#pragma once
// The game protocol: the record of every control message and decoded snapshot, and the
// frames of the control connection.
//
// A frame is a 4-byte big-endian length (1..65,536) followed by exactly that many bytes of
// one JSON object encoding a `Message`; frames follow each other with nothing between.
// Every message, in either direction, is the one record `Message`: its `Type` says what it is
// and every other field is optional. Writers emit the keys in record order and leave out
// empty fields; readers ignore unknown keys, match keys exactly or else without regard to
// letter case, take the last of duplicate keys and treat null as empty.
//
// `Read` and `Write` keep no state; one task reads and one writes a given connection. The
// rest of the package: input batches (inputs.h), datagrams and snapshot shards (udp.h),
// snapshot decoding (snapshot.h), compression (compression.h) and the compatibility check
// (compatibility.h).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/appearance/appearance.h"
#include "game/fishing/view.h"
#include "game/health/health.h"
#include "game/items/inventory.h"
#include "game/items/items.h"
#include "game/items/trade.h"
#include "game/progression/progression.h"
#include "game/remains/body_view.h"
#include "game/skills/skills.h"
#include "internal/base/error.h"

namespace base::json {
struct Value;
class Writer;
}  // namespace base::json

namespace protocol {

// The protocol version this client speaks, sent in the hello and compared at login.
inline constexpr std::int64_t ProtocolVersion = 41;
// The largest JSON body of a frame.
inline constexpr std::size_t MaxFrameSize = 65536;

// An arrow released by an entity; every key is always written.
struct BowShot {
  std::uint64_t Sequence = 0;  // the shot's number, never 0 in a snapshot
  std::int64_t Facing = 0;     // 0..7
  double X = 0;                // start point
  double Y = 0;
  double EndX = 0;  // end point
  double EndY = 0;
  double Seconds = 0;      // flight progress 0..1
  double DrawSeconds = 0;  // how long the bow was drawn, above 0 and at most 1.25

  friend bool operator==(const BowShot&, const BowShot&) = default;
};

// One moving thing as the server reports it: a player character, a rabbit or a boar. The
// offline modes build the same record.
struct Entity {
  std::optional<protocol::BowShot> BowShot;
  health::State Health;
  items::Outfit Outfit;
  appearance::State Appearance;
  std::optional<fishing::View> Fishing;
  std::uint64_t Level = 0;
  bool Automatic = false;  // the current thrust was started automatically
  std::string Weapon;      // held weapon kind
  std::uint64_t AttackSequence = 0;
  bool AttackMiss = false;
  std::uint64_t Generation = 0;  // life counter, a new one after each defeat
  std::string Activity;          // current activity name
  std::int64_t Facing = 0;       // 0..7
  double AnimationTime = 0;      // seconds into the activity
  bool Walk = false;
  bool Crouch = false;
  std::uint64_t ID = 0;
  std::string Name;
  std::string Asset;  // "wanderer", "wizard", "rogue", "rabbit", "boar" or another asset
  double X = 0;       // world units
  double Y = 0;

  // True exactly when the asset is "rabbit" or "boar".
  bool IsWildlife() const { return Asset == "rabbit" || Asset == "boar"; }

  friend bool operator==(const Entity&, const Entity&) = default;
};

// The one record of every control message and of a decoded snapshot. `Type` selects the
// meaning; every other field is optional and left out of the JSON when empty.
struct Message {
  std::optional<skills::State> Skills;
  std::uint64_t AreaEpoch = 0;
  std::string PortalID;
  std::int64_t Release = 0;
  std::vector<std::uint8_t> BodyMap;  // base64 in JSON
  std::vector<remains::View> Bodies;
  std::uint64_t BodyID = 0;
  std::uint64_t ReturnCost = 0;
  health::State Health;
  std::string Slot;
  appearance::State Appearance;
  std::int64_t CastFacing = 0;
  double CastPower = 0;
  std::optional<fishing::View> Fishing;
  std::string ItemKind;
  std::vector<items::SaleStack> SaleStacks;
  std::string PlantID;
  std::vector<std::uint32_t> PickedPlants;
  std::string Username;
  std::string Password;
  std::string Action;
  std::string VendorID;
  std::uint64_t Count = 0;
  std::optional<progression::State> Progression;
  std::uint64_t XPReward = 0;
  std::optional<items::Inventory> Inventory;
  std::uint64_t ItemID = 0;
  std::string FECMode;
  std::int64_t FECParity = 0;
  std::int64_t FECPercent = 0;
  std::string UDPKey;
  std::uint64_t Ack = 0;
  std::string Type;
  std::string Code;
  std::int64_t Version = 0;
  std::string Name;
  std::uint64_t ID = 0;
  std::string World;
  std::int64_t AssetVersion = 0;
  std::uint64_t Tick = 0;
  std::string Text;
  std::vector<Entity> Entities;

  friend bool operator==(const Message&, const Message&) = default;
};

// JSON forms of the records (lenient reading; writing in record order, empty fields left
// out).
base::Status readValue(const base::json::Value& v, BowShot& out, std::string_view where);
void writeValue(base::json::Writer& w, const BowShot& b);
base::Status readValue(const base::json::Value& v, Entity& out, std::string_view where);
void writeValue(base::json::Writer& w, const Entity& e);
base::Status readValue(const base::json::Value& v, Message& out, std::string_view where);
void writeValue(base::json::Writer& w, const Message& m);

// Whether the server sends messages of this type on the control connection: the login
// replies and the news and answers the game loop handles. A snapshot comes only from the
// datagram channel; a control message of any other type is ignored.
bool ServerControlType(std::string_view type);

// The JSON of a message, or the encoding error (a number that is not finite).
base::Result<std::string> encodeMessage(const Message& m);
// The message of a JSON text, or the decoding error.
base::Result<Message> decodeMessage(std::string_view json);

// ---- Frames ---------------------------------------------------------------------------

// A byte stream to read from, as a connection offers it: `read` fills part of the buffer and
// returns how many bytes it placed (1 or more), or fails; the end of the stream is an error
// of kind EndOfStream.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  virtual base::Result<std::size_t> read(std::span<std::uint8_t> buffer) = 0;
};

// A byte stream to write to: `write` sends part of the bytes and returns how many went.
class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  virtual base::Result<std::size_t> write(std::span<const std::uint8_t> bytes) = 0;
};

// Writes one frame holding the message: "frame too large" above 65,536 bytes of JSON
// (nothing written), "short write" when the stream takes nothing without an error; an
// encoding or stream error is returned as it is. The buffers of a frame carrying a password
// are wiped once it is written.
base::Status Write(ByteWriter& w, const Message& message);

// Reads one frame: the stream's own error (its end-of-stream error when it ends before a
// frame begins), "unexpected EOF" when it ends inside a frame, "invalid frame length" for a
// length of 0 or above 65,536 (nothing further is read), the JSON decoding error, or
// "missing message type".
base::Result<Message> Read(ByteReader& r);

}  // namespace protocol
