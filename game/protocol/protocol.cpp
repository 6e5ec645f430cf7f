/*
 * Converts Message records to JSON and back, and carries them over a byte stream as
 * length-prefixed frames. Write runs encodeMessage through the writeValue overloads, with nested
 * records going to their packages' writers and bytes to base64, and then writeFrame. Read uses
 * readFull for the 4-byte prefix and for the body, then decodeMessage, which parses the JSON and
 * runs the readValue overloads. Each readValue fills a fresh local record and copies it out only
 * on success. readFull and writeFrame loop over partial reads and writes and stop on streams that
 * make no progress.
 */
#include "game/protocol/protocol.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <array>

#include "internal/base/json.h"

namespace protocol {
namespace {

using base::json::ObjectReader;
using base::json::Value;
using base::json::Writer;

// ---- Base64 (standard alphabet, padded), the JSON form of byte strings -------------------

constexpr char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each full group of three bytes becomes four six-bit digits, first byte in the top bits. A tail
// of one or two bytes is zero-filled and padded with '=', so the length is always a multiple of
// four.
std::string encodeBase64(std::span<const std::uint8_t> in) {
  std::string out;
  // Four characters per started group of three, so 5 bytes reserve (5+2)/3*4 = 8.
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    const unsigned v = unsigned{in[i]} << 16 | unsigned{in[i + 1]} << 8 | in[i + 2];
    out.push_back(base64Alphabet[v >> 18]);
    out.push_back(base64Alphabet[(v >> 12) & 63]);
    out.push_back(base64Alphabet[(v >> 6) & 63]);
    out.push_back(base64Alphabet[v & 63]);
  }
  // Two leftover bytes 0x4D 0x61 give v = 0x4D6100 and the digits 19, 22 and 4, written "TWE=". A
  // single leftover byte gives two digits and "==".
  if (const std::size_t rest = in.size() - i; rest > 0) {
    const unsigned v = unsigned{in[i]} << 16 | (rest == 2 ? unsigned{in[i + 1]} << 8 : 0u);
    out.push_back(base64Alphabet[v >> 18]);
    out.push_back(base64Alphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? base64Alphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

// Returns the six-bit value of a standard-alphabet character, or -1 for anything else, '='
// included, which the decoder handles itself.
int base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Decodes padded standard base64; line breaks are skipped.
base::Result<std::vector<std::uint8_t>> decodeBase64(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  std::array<int, 4> quad{};
  std::size_t have = 0;
  // padding counts the '=' in the current quad. ended becomes true once a padded quad completes.
  // position remembers the last character that was not a line break, for the error on a cut-short
  // quad.
  std::size_t padding = 0;
  std::size_t position = 0;
  bool ended = false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (c == '\r' || c == '\n') continue;
    position = k;
    if (ended) return base::failf("illegal base64 data at input byte {}", k);
    if (c == '=') {
      // '=' may only fill the third or fourth place of a quad, so "A===" fails at byte 1.
      if (have < 2) return base::failf("illegal base64 data at input byte {}", k);
      ++padding;
      quad[have++] = 0;
    } else {
      const int d = base64Digit(c);
      // A digit after '=' in the same quad fails, so "AB=C" is rejected at byte 3.
      if (d < 0 || padding > 0) return base::failf("illegal base64 data at input byte {}", k);
      quad[have++] = d;
    }
    if (have == 4) {
      const unsigned v = static_cast<unsigned>(quad[0]) << 18 | static_cast<unsigned>(quad[1]) << 12 |
                         static_cast<unsigned>(quad[2]) << 6 | static_cast<unsigned>(quad[3]);
      out.push_back(static_cast<std::uint8_t>(v >> 16));
      // One '=' drops the last byte and two drop the last two, so "TWE=" (19, 22, 4, 0) yields
      // 0x4D 0x61.
      if (padding < 2) out.push_back(static_cast<std::uint8_t>(v >> 8));
      if (padding < 1) out.push_back(static_cast<std::uint8_t>(v));
      have = 0;
      // Padding may only close the final quad; any character after it fails on the next loop step.
      ended = padding > 0;
    }
  }
  // Leftover digits mean the text ended inside a quad. The error points at the last character that
  // was not a line break.
  if (have != 0) return base::failf("illegal base64 data at input byte {}", position);
  return out;
}

// ---- Helpers ------------------------------------------------------------------------------

template <class T>
void writeList(Writer& w, const std::vector<T>& list) {
  // Each element is written by the writeValue overload for its type, so every listed type needs
  // one that this call can find.
  w.beginArray();
  for (const T& item : list) writeValue(w, item);
  w.endArray();
}

// ---- Frames ------------------------------------------------------------------------------

// Fills the buffer from the stream. An end of stream before the first byte of a frame is the
// stream's own error; anywhere later it is "unexpected EOF".
base::Status readFull(ByteReader& r, std::span<std::uint8_t> buffer, bool frameBegun) {
  // got counts the bytes placed so far. idle counts consecutive reads that returned zero bytes.
  std::size_t got = 0;
  int idle = 0;
  while (got < buffer.size()) {
    auto n = r.read(buffer.subspan(got));
    if (!n) {
      // An end of stream after the frame has begun (frameBegun, or some bytes already read)
      // becomes "unexpected EOF". Before that, the reader's own end-of-stream error passes
      // through, so a close between frames stays distinguishable.
      if (n.error().is(base::ErrorKind::EndOfStream) && (got > 0 || frameBegun)) {
        return base::fail(base::Error("unexpected EOF"));
      }
      return base::fail(n.error());
    }
    if (*n == 0) {
      // A reader that keeps returning zero without failing would spin forever. After 100 such
      // reads in a row this gives up, and any progress resets the count.
      if (++idle >= 100) return base::fail(base::Error("multiple Read calls return no data or error"));
      continue;
    }
    idle = 0;
    // Clamped so that a reader reporting more than the space left cannot push got past the buffer
    // size.
    got += std::min(*n, buffer.size() - got);
  }
  return {};
}

}  // namespace

// ---- JSON of the records -------------------------------------------------------------------

base::Status readValue(const Value& v, BowShot& out, std::string_view where) {
  // A null value succeeds and leaves out as it was.
  if (v.isNull()) return {};
  BowShot b;
  ObjectReader r(v, base::json::Mode::Lenient, std::string(where));
  r.field("sequence", b.Sequence)
      .field("facing", b.Facing)
      .field("x", b.X)
      .field("y", b.Y)
      .field("end_x", b.EndX)
      .field("end_y", b.EndY)
      .field("seconds", b.Seconds)
      .field("draw_seconds", b.DrawSeconds);
  // Fields go into the local b and reach out only when finish reports no error, so a failed read
  // never leaves a half-filled record.
  if (auto s = r.finish(); !s) return s;
  out = b;
  return {};
}

// Writes every key, zero or not, in the order the reader lists them.
void writeValue(Writer& w, const BowShot& b) {
  w.beginObject();
  w.key("sequence").value(b.Sequence);
  w.key("facing").value(b.Facing);
  w.key("x").value(b.X);
  w.key("y").value(b.Y);
  w.key("end_x").value(b.EndX);
  w.key("end_y").value(b.EndY);
  w.key("seconds").value(b.Seconds);
  w.key("draw_seconds").value(b.DrawSeconds);
  w.endObject();
}

base::Status readValue(const Value& v, Entity& out, std::string_view where) {
  if (v.isNull()) return {};
  Entity e;
  const std::string at(where);
  ObjectReader r(v, base::json::Mode::Lenient, at);
  r.field("bow_shot", e.BowShot)
      .field("health", e.Health)
      .field("outfit", e.Outfit)
      .field("appearance", e.Appearance)
      .field("fishing", e.Fishing)
      .field("level", e.Level)
      .field("automatic", e.Automatic)
      .field("weapon", e.Weapon)
      .field("attack_sequence", e.AttackSequence)
      .field("attack_miss", e.AttackMiss)
      .field("generation", e.Generation)
      .field("activity", e.Activity)
      .field("facing", e.Facing)
      .field("animation_time", e.AnimationTime)
      .field("walk", e.Walk)
      .field("crouch", e.Crouch)
      .field("id", e.ID)
      .field("name", e.Name)
      .field("asset", e.Asset)
      .field("x", e.X)
      .field("y", e.Y);
  if (auto s = r.finish(); !s) return s;
  // out is replaced only after finish succeeds.
  out = std::move(e);
  return {};
}

// Optional, zero and empty fields are left out. id, name, asset, x and y are written every time,
// so an all-zero entity still gives those five keys.
void writeValue(Writer& w, const Entity& e) {
  w.beginObject();
  if (e.BowShot) {
    w.key("bow_shot");
    writeValue(w, *e.BowShot);
  }
  // Nested states are tested with isZero and written by their own package's writer.
  if (!e.Health.isZero()) {
    w.key("health");
    health::writeValue(w, e.Health);
  }
  if (!e.Outfit.isZero()) {
    w.key("outfit");
    items::writeValue(w, e.Outfit);
  }
  if (!e.Appearance.isZero()) {
    w.key("appearance");
    appearance::writeValue(w, e.Appearance);
  }
  if (e.Fishing) {
    w.key("fishing");
    fishing::writeValue(w, *e.Fishing);
  }
  if (e.Level != 0) w.key("level").value(e.Level);
  if (e.Automatic) w.key("automatic").value(true);
  if (!e.Weapon.empty()) w.key("weapon").value(e.Weapon);
  if (e.AttackSequence != 0) w.key("attack_sequence").value(e.AttackSequence);
  if (e.AttackMiss) w.key("attack_miss").value(true);
  if (e.Generation != 0) w.key("generation").value(e.Generation);
  if (!e.Activity.empty()) w.key("activity").value(e.Activity);
  if (e.Facing != 0) w.key("facing").value(e.Facing);
  if (e.AnimationTime != 0) w.key("animation_time").value(e.AnimationTime);
  if (e.Walk) w.key("walk").value(true);
  if (e.Crouch) w.key("crouch").value(true);
  w.key("id").value(e.ID);
  w.key("name").value(e.Name);
  w.key("asset").value(e.Asset);
  w.key("x").value(e.X);
  w.key("y").value(e.Y);
  w.endObject();
}

// body_map needs its own handler because the JSON carries base64 text while the record holds
// bytes.
base::Status readValue(const Value& v, Message& out, std::string_view where) {
  if (v.isNull()) return {};
  Message m;
  const std::string at(where);
  ObjectReader r(v, base::json::Mode::Lenient, at);
  r.field("skills", m.Skills)
      .field("area_epoch", m.AreaEpoch)
      .field("portal_id", m.PortalID)
      .field("release", m.Release)
      .with("body_map",
            [&](const Value& value) -> base::Status {
              // A null body_map means no bytes.
              if (value.isNull()) {
                m.BodyMap.clear();
                return {};
              }
              if (value.type != Value::Type::String) {
                // The error names the JSON kind it found and the path, which is Message.body_map
                // when the call comes from decodeMessage.
                return base::failf("json: cannot read {} as base64 bytes in {}.body_map", value.kindName(), at);
              }
              auto bytes = decodeBase64(value.str);
              // A malformed base64 string fails the whole message with the decoder's error and its
              // byte position.
              if (!bytes) return base::fail(bytes.error());
              m.BodyMap = std::move(*bytes);
              return {};
            })
      .field("bodies", m.Bodies)
      .field("body_id", m.BodyID)
      .field("return_cost", m.ReturnCost)
      .field("health", m.Health)
      .field("slot", m.Slot)
      .field("appearance", m.Appearance)
      .field("cast_facing", m.CastFacing)
      .field("cast_power", m.CastPower)
      .field("fishing", m.Fishing)
      .field("item_kind", m.ItemKind)
      .field("sale_stacks", m.SaleStacks)
      .field("plant_id", m.PlantID)
      .field("picked_plants", m.PickedPlants)
      .field("username", m.Username)
      .field("password", m.Password)
      .field("action", m.Action)
      .field("vendor_id", m.VendorID)
      .field("count", m.Count)
      .field("progression", m.Progression)
      .field("xp_reward", m.XPReward)
      .field("inventory", m.Inventory)
      .field("item_id", m.ItemID)
      .field("fec_mode", m.FECMode)
      .field("fec_parity", m.FECParity)
      .field("fec_percent", m.FECPercent)
      .field("udp_key", m.UDPKey)
      .field("ack", m.Ack)
      .field("type", m.Type)
      .field("code", m.Code)
      .field("version", m.Version)
      .field("name", m.Name)
      .field("id", m.ID)
      .field("world", m.World)
      .field("asset_version", m.AssetVersion)
      .field("tick", m.Tick)
      .field("text", m.Text)
      .field("entities", m.Entities);
  if (auto s = r.finish(); !s) return s;
  // m reaches out only after finish succeeds, as in the other readers.
  out = std::move(m);
  return {};
}

// Keys come out in the reader's order. type is the only key written unconditionally, so a default
// Message encodes as an object holding just an empty type.
void writeValue(Writer& w, const Message& m) {
  w.beginObject();
  if (m.Skills) {
    w.key("skills");
    skills::writeValue(w, *m.Skills);
  }
  if (m.AreaEpoch != 0) w.key("area_epoch").value(m.AreaEpoch);
  if (!m.PortalID.empty()) w.key("portal_id").value(m.PortalID);
  if (m.Release != 0) w.key("release").value(m.Release);
  // Written as padded base64 text, which the body_map handler in readValue turns back into bytes.
  if (!m.BodyMap.empty()) w.key("body_map").value(encodeBase64(m.BodyMap));
  if (!m.Bodies.empty()) {
    w.key("bodies");
    writeList(w, m.Bodies);
  }
  if (m.BodyID != 0) w.key("body_id").value(m.BodyID);
  if (m.ReturnCost != 0) w.key("return_cost").value(m.ReturnCost);
  if (!m.Health.isZero()) {
    w.key("health");
    health::writeValue(w, m.Health);
  }
  if (!m.Slot.empty()) w.key("slot").value(m.Slot);
  if (!m.Appearance.isZero()) {
    w.key("appearance");
    appearance::writeValue(w, m.Appearance);
  }
  if (m.CastFacing != 0) w.key("cast_facing").value(m.CastFacing);
  if (m.CastPower != 0) w.key("cast_power").value(m.CastPower);
  if (m.Fishing) {
    w.key("fishing");
    fishing::writeValue(w, *m.Fishing);
  }
  if (!m.ItemKind.empty()) w.key("item_kind").value(m.ItemKind);
  if (!m.SaleStacks.empty()) {
    w.key("sale_stacks");
    writeList(w, m.SaleStacks);
  }
  if (!m.PlantID.empty()) w.key("plant_id").value(m.PlantID);
  if (!m.PickedPlants.empty()) {
    w.key("picked_plants").beginArray();
    // Each plant number is widened to 64 bits for the writer.
    for (std::uint32_t p : m.PickedPlants) w.value(static_cast<std::uint64_t>(p));
    w.endArray();
  }
  if (!m.Username.empty()) w.key("username").value(m.Username);
  if (!m.Password.empty()) w.key("password").value(m.Password);
  if (!m.Action.empty()) w.key("action").value(m.Action);
  if (!m.VendorID.empty()) w.key("vendor_id").value(m.VendorID);
  if (m.Count != 0) w.key("count").value(m.Count);
  if (m.Progression) {
    w.key("progression");
    progression::writeValue(w, *m.Progression);
  }
  if (m.XPReward != 0) w.key("xp_reward").value(m.XPReward);
  if (m.Inventory) {
    w.key("inventory");
    items::writeValue(w, *m.Inventory);
  }
  if (m.ItemID != 0) w.key("item_id").value(m.ItemID);
  if (!m.FECMode.empty()) w.key("fec_mode").value(m.FECMode);
  if (m.FECParity != 0) w.key("fec_parity").value(m.FECParity);
  if (m.FECPercent != 0) w.key("fec_percent").value(m.FECPercent);
  if (!m.UDPKey.empty()) w.key("udp_key").value(m.UDPKey);
  if (m.Ack != 0) w.key("ack").value(m.Ack);
  // Written even when empty. Read then rejects such a frame for its missing type.
  w.key("type").value(m.Type);
  if (!m.Code.empty()) w.key("code").value(m.Code);
  if (m.Version != 0) w.key("version").value(m.Version);
  if (!m.Name.empty()) w.key("name").value(m.Name);
  if (m.ID != 0) w.key("id").value(m.ID);
  if (!m.World.empty()) w.key("world").value(m.World);
  if (m.AssetVersion != 0) w.key("asset_version").value(m.AssetVersion);
  if (m.Tick != 0) w.key("tick").value(m.Tick);
  if (!m.Text.empty()) w.key("text").value(m.Text);
  if (!m.Entities.empty()) {
    w.key("entities");
    writeList(w, m.Entities);
  }
  w.endObject();
}

// The writer's error is checked once, after the whole message is written; on error no text is
// returned.
base::Result<std::string> encodeMessage(const Message& m) {
  Writer w;
  writeValue(w, m);
  if (w.error()) return base::fail(*w.error());
  return w.take();
}

// Exact, case-sensitive match against the fifteen names, by linear search.
bool ServerControlType(std::string_view type) {
  // The replies to the hello, the news and the answers to the client's requests.
  static constexpr std::string_view types[] = {
      "welcome", "character_required", "error",  "area",    "chat",   "skills", "inventory",
      "sale",    "purchase",           "return", "recover", "combat", "portal", "fishing",
      "harvest"};
  return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

// Parses the text into a tree, then fills the record with "Message" as the root of error paths. A
// JSON null gives a default Message here, which Read then refuses for its empty type.
base::Result<Message> decodeMessage(std::string_view json) {
  auto tree = base::json::parse(json);
  if (!tree) return base::fail(tree.error());
  Message m;
  if (auto s = readValue(*tree, m, "Message"); !s) return base::fail(s.error());
  return m;
}

// ---- Frames --------------------------------------------------------------------------------

namespace {

// Frames the JSON into `frame` (the caller's, so that it can wipe it) and writes it all.
base::Status writeFrame(ByteWriter& w, const std::string& json, std::vector<std::uint8_t>& frame) {
  // Checked before anything is written, so an oversized message leaves frame empty and the stream
  // untouched. 65,536 still fits the 32-bit prefix.
  if (json.size() > MaxFrameSize) return base::fail(base::Error("frame too large"));
  // The frame is the 4-byte big-endian length followed by the JSON: 300 bytes of JSON get the
  // prefix 00 00 01 2C.
  frame.resize(4 + json.size());
  const auto length = static_cast<std::uint32_t>(json.size());
  frame[0] = static_cast<std::uint8_t>(length >> 24);
  frame[1] = static_cast<std::uint8_t>(length >> 16);
  frame[2] = static_cast<std::uint8_t>(length >> 8);
  frame[3] = static_cast<std::uint8_t>(length);
  std::copy(json.begin(), json.end(), frame.begin() + 4);
  std::size_t sent = 0;
  while (sent < frame.size()) {
    auto n = w.write(std::span<const std::uint8_t>(frame).subspan(sent));
    if (!n) return base::fail(n.error());
    // A zero-byte write without an error fails at once rather than being retried, so the loop
    // cannot spin.
    if (*n == 0) return base::fail(base::Error("short write"));
    // Clamped so that a writer reporting more than it was given cannot push sent past the frame.
    sent += std::min(*n, frame.size() - sent);
  }
  return {};
}

}  // namespace

// Encodes, then frames and writes. The wipe below runs whether or not the write succeeded, and the
// write's status is returned after it.
base::Status Write(ByteWriter& w, const Message& message) {
  auto json = encodeMessage(message);
  if (!json) return base::fail(json.error());
  std::vector<std::uint8_t> frame;
  auto written = writeFrame(w, *json, frame);
  // A frame carrying a password (the login's hello) leaves no copy of it behind.
  if (!message.Password.empty()) {
    // OPENSSL_cleanse overwrites the bytes in a way the compiler does not drop as a dead store.
    // frame is empty only when writeFrame refused the size.
    OPENSSL_cleanse(json->data(), json->size());
    if (!frame.empty()) OPENSSL_cleanse(frame.data(), frame.size());
  }
  return written;
}

base::Result<Message> Read(ByteReader& r) {
  std::array<std::uint8_t, 4> prefix{};
  // frameBegun is false, so an end of stream before any prefix byte returns the reader's own
  // error, which marks a close between frames.
  if (auto s = readFull(r, prefix, false); !s) return base::fail(s.error());
  const std::uint32_t length =
      std::uint32_t{prefix[0]} << 24 | std::uint32_t{prefix[1]} << 16 | std::uint32_t{prefix[2]} << 8 | prefix[3];
  // Checked before the body is allocated, so a bad prefix causes no large allocation and nothing
  // more is read.
  if (length == 0 || length > MaxFrameSize) return base::fail(base::Error("invalid frame length"));
  std::vector<std::uint8_t> body(length);
  // frameBegun is true, so a stream ending anywhere inside the body gives "unexpected EOF".
  if (auto s = readFull(r, body, true); !s) return base::fail(s.error());
  auto message = decodeMessage(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
  if (!message) return base::fail(message.error());
  // Type is the one required field. Decoding succeeds without it, for example on the body {}, so
  // it is checked here.
  if (message->Type.empty()) return base::fail(base::Error("missing message type"));
  return message;
}

}  // namespace protocol
