/*
 * Tests the message codec and its length-prefixed framing. encodeMessage and decodeMessage turn a
 * Message into JSON text and back; Write and Read carry that text over ByteWriter and ByteReader
 * streams. The in-memory streams here accept or hand out only a few bytes per call, so framing
 * must loop over partial reads and writes. A stalling reader returns runs of empty reads to check
 * where Read gives up. everything() builds one message with nearly every field set, for round
 * trips and the key-order check, and the tests pin the exact error texts for size limits,
 * truncated streams and failed writes.
 */
#include "game/protocol/protocol.h"

#include <gtest/gtest.h>

#include <cmath>

#include "internal/base/json.h"
#include "internal/base/text.h"

namespace protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A stream over fixed bytes that hands them out a few at a time and then ends.
class memoryReader : public ByteReader {
 public:
  // chunk caps the bytes handed out per read; the default of 3 makes even a four-byte length
  // prefix span two reads.
  explicit memoryReader(Bytes bytes, std::size_t chunk = 3) : bytes_(std::move(bytes)), chunk_(chunk) {}
  base::Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
    // Once every byte is handed out, each further read fails with an EndOfStream error whose text
    // is "EOF"; the frame tests check that Read passes this error on unchanged between frames.
    if (pos_ == bytes_.size()) return base::fail(base::Error("EOF", base::ErrorKind::EndOfStream));
    // n is the smallest of chunk, room in the buffer and bytes left: with 10 bytes, chunk 3 and
    // pos 9 it is 1.
    const std::size_t n = std::min({chunk_, buffer.size(), bytes_.size() - pos_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), n, buffer.begin());
    pos_ += n;
    return n;
  }
  // Bytes handed out so far, so a test can check that Read stopped right after the prefix.
  std::size_t position() const { return pos_; }

 private:
  Bytes bytes_;
  std::size_t chunk_;
  std::size_t pos_ = 0;
};

// A stream that takes a few bytes per write, or fails after a budget.
class memoryWriter : public ByteWriter {
 public:
  // budget is the total number of bytes accepted before writes stop. zero chooses whether a write
  // past the budget returns 0 bytes with no error or fails with "broken pipe".
  explicit memoryWriter(std::size_t chunk = 7, std::size_t budget = SIZE_MAX, bool zero = false)
      : chunk_(chunk), budget_(budget), zero_(zero) {}
  base::Result<std::size_t> write(std::span<const std::uint8_t> bytes) override {
    if (bytes_.size() >= budget_) {
      if (zero_) return 0;
      return base::fail(base::Error("broken pipe"));
    }
    // Near the budget a write is cut short: with chunk 3 and budget 10 the fourth write takes one
    // byte, and the fifth hits the budget.
    const std::size_t n = std::min({chunk_, bytes.size(), budget_ - bytes_.size()});
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
  }
  // Public so tests can read back exactly what was written.
  Bytes bytes_;

 private:
  std::size_t chunk_;
  std::size_t budget_;
  bool zero_;
};

// Builds a frame by hand: a four-byte big-endian body length, then the text. A 15-byte body gets
// the prefix 0, 0, 0, 15.
Bytes frame(std::string_view json) {
  const auto n = static_cast<std::uint32_t>(json.size());
  Bytes b(4 + json.size());
  b[0] = static_cast<std::uint8_t>(n >> 24);
  b[1] = static_cast<std::uint8_t>(n >> 16);
  b[2] = static_cast<std::uint8_t>(n >> 8);
  b[3] = static_cast<std::uint8_t>(n);
  std::copy(json.begin(), json.end(), b.begin() + 4);
  return b;
}

// A failed encode counts as a test failure but returns an empty string, so the calling test can go
// on.
std::string json(const Message& m) {
  auto s = encodeMessage(m);
  EXPECT_TRUE(s);
  return s ? *s : std::string();
}

// Top-level keys in the order the parser keeps them; the key-order test relies on this matching
// the order the encoder wrote them.
std::vector<std::string> keys(std::string_view text) {
  auto v = base::json::parse(text);
  EXPECT_TRUE(v);
  std::vector<std::string> out;
  for (const auto& [k, value] : v->members) out.push_back(k);
  return out;
}

// A message with every field set, in record order.
Message everything() {
  Message m;
  m.Skills = skills::State{12};
  m.AreaEpoch = 1;
  m.PortalID = "gate";
  m.Release = 8;
  m.BodyMap = Bytes(2400, 0x5A);
  remains::View body;
  body.ID = 4;
  body.X = 1.5;
  body.Facing = 3;
  body.Appearance = {1, 2, 3};
  body.Outfit[0] = "805537";
  m.Bodies = {body};
  m.BodyID = 4;
  m.ReturnCost = 99;
  m.Health = {50, 100};
  m.Slot = "boots";
  m.Appearance = {2, 7, 1};
  m.CastFacing = 5;
  m.CastPower = 0.75;
  m.Fishing = fishing::View{
      .Missed = false, .Facing = 2, .Reeling = true, .Caught = true, .X = 3, .Y = 4, .Seconds = 0.5, .BiteAt = 6};
  m.ItemKind = "arrow";
  m.SaleStacks = {items::SaleStack{3, 10}};
  m.PlantID = "bush-1";
  // 4294967295 is the largest 32-bit unsigned value; LenientReading expects 4294967296 in this
  // same field to be rejected.
  m.PickedPlants = {1, 4294967295u};
  m.Username = "ardent";
  m.Password = "secret";
  m.Action = "login";
  m.VendorID = "vendor-2";
  m.Count = 2;
  m.Progression = progression::State{1234};
  m.XPReward = 40;
  items::Inventory inv;
  inv.Items = {items::Item{"", 1, "woodland-spear", 1}};
  inv.Equipped = 1;
  inv.Copper = 17;
  m.Inventory = inv;
  m.ItemID = 1;
  m.FECMode = "full";
  m.FECParity = 2;
  // Zero, so the encoder leaves fec_percent out; the round trip still compares equal.
  m.FECPercent = 0;
  m.UDPKey = std::string(64, 'a');
  m.Ack = 77;
  m.Type = "welcome";
  m.Code = "incompatible_version";
  m.Version = 41;
  m.Name = "Ardent";
  m.ID = 9;
  m.World = "lantern-woodlands";
  m.AssetVersion = 3;
  m.Tick = 500;
  // Characters that JSON escapes, to check that they survive the round trip.
  m.Text = "hello <there> & \"you\"";
  Entity e;
  e.ID = 9;
  e.Name = "Ardent";
  e.Asset = "wanderer";
  e.BowShot = BowShot{1, 2, 3, 4, 5, 6, 0.5, 1};
  e.Fishing = fishing::View{};
  e.Weapon = "woodland-bow";
  m.Entities = {e};
  return m;
}

TEST(Message, KeysInRecordOrderAndRoundTrip) {
  const Message m = everything();
  const std::string text = json(m);
  const std::vector<std::string> want = {
      "skills",      "area_epoch",  "portal_id",     "release",       "body_map",    "bodies",     "body_id",
      "return_cost", "health",      "slot",          "appearance",    "cast_facing", "cast_power", "fishing",
      "item_kind",   "sale_stacks", "plant_id",      "picked_plants", "username",    "password",   "action",
      "vendor_id",   "count",       "progression",   "xp_reward",     "inventory",   "item_id",    "fec_mode",
      "fec_parity",  "udp_key",     "ack",           "type",          "code",        "version",    "name",
      "id",          "world",       "asset_version", "tick",          "text",        "entities"};
  EXPECT_EQ(keys(text), want);  // fec_percent 0 is left out
  auto back = decodeMessage(text);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, m);
}

TEST(Message, EmptyFieldsAreLeftOut) {
  Message chat;
  chat.Type = "chat";
  chat.Text = "hi";
  EXPECT_EQ(json(chat), R"({"type":"chat","text":"hi"})");

  Message withEntity;
  withEntity.Type = "snapshot";
  withEntity.Entities.push_back(Entity{});
  // An entity writes id, name, asset, x and y even when they are zero or empty, unlike a message's
  // own fields.
  EXPECT_EQ(json(withEntity), R"({"type":"snapshot","entities":[{"id":0,"name":"","asset":"","x":0,"y":0}]})");

  // An empty but present record is written; an absent one is not.
  Message present;
  present.Type = "t";
  present.Skills = skills::State{};
  present.Inventory = items::Inventory{};
  const std::string text = json(present);
  // Keys follow record order, not the order fields were set, so the two empty records come before
  // type.
  EXPECT_EQ(keys(text), (std::vector<std::string>{"skills", "inventory", "type"}));
}

TEST(Message, BodyMapTravelsAsBase64) {
  Message m;
  m.Type = "area";
  for (int i = 0; i < 2400; ++i) m.BodyMap.push_back(static_cast<std::uint8_t>(i * 31));
  auto tree = base::json::parse(json(m));
  ASSERT_TRUE(tree);
  ASSERT_EQ(tree->members[0].first, "body_map");
  // 2400 bytes are 800 groups of three, each written as four base64 characters: 3200 characters
  // with no padding.
  EXPECT_EQ(tree->members[0].second.str.size(), 3200u);
  auto back = decodeMessage(json(m));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->BodyMap, m.BodyMap);

  for (const auto& [text, want] : std::vector<std::pair<std::string, Bytes>>{
           {"", {}}, {"AQ==", {1}}, {"AQI=", {1, 2}}, {"AQID", {1, 2, 3}}, {"AQ\nID", {1, 2, 3}}}) {
    auto msg =
        decodeMessage(R"({"type":"x","body_map":")" + (text == "AQ\nID" ? std::string("AQ\\nID") : text) + "\"}");
    ASSERT_TRUE(msg) << text;
    EXPECT_EQ(msg->BodyMap, want) << text;
  }
  // All are rejected: a short group without padding, padding after a single character, a character
  // after padding, data after a padded group, a character outside the alphabet, and padding after
  // a full group.
  for (const char* bad : {"AQ", "A===", "AQ=I", "AQ==AQ==", "*AAA", "AQID="}) {
    EXPECT_FALSE(decodeMessage(std::string(R"({"type":"x","body_map":")") + bad + "\"}")) << bad;
  }
  EXPECT_FALSE(decodeMessage(R"({"type":"x","body_map":[1,2]})"));
}

TEST(Message, LenientReading) {
  auto m = decodeMessage(
      R"({"TYPE":"chat","Text":"a","text":"b","unknown":{"deep":[1]},"name":null,"tick":5,"Skills":{},"inventory":null})");
  ASSERT_TRUE(m) << m.error().text();
  EXPECT_EQ(m->Type, "chat");
  EXPECT_EQ(m->Text, "b");  // the last duplicate wins
  EXPECT_EQ(m->Name, "");
  EXPECT_EQ(m->Tick, 5u);
  ASSERT_TRUE(m->Skills.has_value());  // present but empty
  EXPECT_EQ(*m->Skills, skills::State{});
  EXPECT_FALSE(m->Inventory.has_value());  // null is absent
  EXPECT_FALSE(m->Progression.has_value());

  // Members apply in document order and null leaves a field as it is; keys match under
  // Unicode simple case folding ("\u017f" is a long s).
  auto d = decodeMessage(R"({"type":"return","release":8,"release":null,"\u017flot":"boots","tick":1,"TICK":2})");
  ASSERT_TRUE(d) << d.error().text();
  // The later null leaves release at 8 instead of clearing it.
  EXPECT_EQ(d->Release, 8);
  EXPECT_EQ(d->Slot, "boots");
  EXPECT_EQ(d->Tick, 2u);

  // Values of the wrong kind fail, as does anything but white space around the object.
  for (const char* bad :
       {R"({"type":"x","tick":"5"})", R"({"type":"x","tick":-1})", R"({"type":"x","tick":1.5})", R"({"type":7})",
        R"({"type":"x","entities":{}})", R"({"type":"x","picked_plants":[4294967296]})", R"({"type":"x","skills":[]})",
        R"([])", R"({"type":"x"} x)", R"({"type":"x","cast_power":1e400})"}) {
    EXPECT_FALSE(decodeMessage(bad)) << bad;
  }
  using namespace std::string_literals;
  // A byte-order mark before the object, or a NUL byte with or without junk after it, fails. The s
  // suffix keeps each embedded NUL inside the string.
  for (const std::string& bad : {"\xef\xbb\xbf{\"type\":\"x\"}"s, "{\"type\":\"x\"}\0junk"s, "{\"type\":\"x\"}\0"s}) {
    EXPECT_FALSE(decodeMessage(bad)) << base::quote(bad);
  }
}

TEST(Frames, WriteAndReadBack) {
  memoryWriter w;
  const Message m = everything();
  ASSERT_TRUE(Write(w, m));
  Message chat;
  chat.Type = "chat";
  chat.Text = "second";
  ASSERT_TRUE(Write(w, chat));
  // Reads of 5 bytes make both frames straddle read boundaries.
  memoryReader r(w.bytes_, 5);
  auto first = Read(r);
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(*first, m);
  auto second = Read(r);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, chat);
  // The stream ending cleanly between frames gives its own end-of-stream error.
  auto end = Read(r);
  ASSERT_FALSE(end);
  EXPECT_TRUE(end.error().is(base::ErrorKind::EndOfStream));
  EXPECT_EQ(end.error().text(), "EOF");
}

TEST(Frames, SizeLimits) {
  // {"type":"chat","text":""} is 25 bytes, so 65,511 bytes of text make exactly 65,536.
  Message big;
  big.Type = "chat";
  big.Text = std::string(65511, 'x');
  memoryWriter w(100000);
  ASSERT_TRUE(Write(w, big));
  // 65,536 is the largest body accepted; its prefix 0, 1, 0, 0 is 65,536 in big-endian order.
  ASSERT_EQ(w.bytes_.size(), 4u + 65536u);
  EXPECT_EQ(Bytes(w.bytes_.begin(), w.bytes_.begin() + 4), (Bytes{0, 1, 0, 0}));
  memoryReader r(w.bytes_, 4096);
  auto back = Read(r);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Text.size(), 65511u);

  big.Text.push_back('x');
  memoryWriter w2;
  auto s = Write(w2, big);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text(), "frame too large");
  // The size is checked before any byte reaches the writer.
  EXPECT_TRUE(w2.bytes_.empty());

  // Zero, 65,537 and the 32-bit maximum are each refused from the prefix alone.
  for (const Bytes& prefix : {Bytes{0, 0, 0, 0}, Bytes{0, 1, 0, 1}, Bytes{0xFF, 0xFF, 0xFF, 0xFF}}) {
    Bytes stream = prefix;
    stream.resize(stream.size() + 100, '{');
    memoryReader bad(stream, 64);
    auto m = Read(bad);
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().text(), "invalid frame length");
    EXPECT_EQ(bad.position(), 4u);  // nothing further is read
  }
}

TEST(Frames, ReadErrors) {
  struct Case {
    const char* name;
    Bytes stream;
    const char* error;
  };
  Bytes whole = frame(R"({"type":"chat"})");
  // Truncation anywhere gives "unexpected EOF"; only a stream that ends cleanly before a frame
  // gives EndOfStream. An absent, empty or null type fails even though the JSON parses.
  const std::vector<Case> cases = {
      {"ends inside the prefix", Bytes{0, 0}, "unexpected EOF"},
      {"ends after the prefix", Bytes(whole.begin(), whole.begin() + 4), "unexpected EOF"},
      {"ends inside the body", Bytes(whole.begin(), whole.end() - 1), "unexpected EOF"},
      {"no type", frame("{}"), "missing message type"},
      {"empty type", frame(R"({"type":""})"), "missing message type"},
      {"null object", frame("null"), "missing message type"},
  };
  for (const auto& c : cases) {
    memoryReader r(c.stream);
    auto m = Read(r);
    ASSERT_FALSE(m) << c.name;
    EXPECT_EQ(m.error().text(), c.error) << c.name;
  }
  // A body that is not complete JSON fails; its error text is not pinned.
  memoryReader malformed(frame(R"({"type":)"));
  EXPECT_FALSE(Read(malformed));
}

// A stream that answers a run of empty reads (no bytes, no error) before each byte it hands
// out. It gives up with its own error after 10,000 calls, so a reader that keeps asking fails
// the test instead of hanging it.
class stallingReader : public ByteReader {
 public:
  stallingReader(Bytes bytes, int emptyReads) : bytes_(std::move(bytes)), emptyReads_(emptyReads) {}
  base::Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
    // calls counts every read, including empty ones, so tests can check exactly how many times
    // Read asked.
    if (++calls > 10000) return base::fail(base::Error("still asking"));
    // Once the bytes run out, every call is empty, so a reader waiting for more sees nothing but
    // empty reads.
    if (pending_ < emptyReads_ || pos_ == bytes_.size()) {
      ++pending_;
      return std::size_t{0};
    }
    pending_ = 0;
    buffer[0] = bytes_[pos_++];
    return std::size_t{1};
  }
  int calls = 0;

 private:
  Bytes bytes_;
  int emptyReads_;
  int pending_ = 0;
  std::size_t pos_ = 0;
};

TEST(Frames, EmptyReadsEndInAnErrorAfterOneHundred) {
  // Only empty reads: the 100th in a row ends the read, before a frame and inside one.
  const Bytes whole = frame(R"({"type":"chat"})");
  for (const Bytes& stream : {Bytes{}, Bytes(whole.begin(), whole.begin() + 6)}) {
    stallingReader r(stream, 0);
    auto m = Read(r);
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().text(), "multiple Read calls return no data or error");
    // Each byte takes one call, then 100 empty calls end the read: 6 bytes give 106 calls, an
    // empty stream 100.
    EXPECT_EQ(r.calls, static_cast<int>(stream.size()) + 100);
  }
  // 99 empty reads before every byte are a slow stream, not a stuck one.
  stallingReader slow(frame(R"({"type":"chat","text":"hi"})"), 99);
  auto m = Read(slow);
  ASSERT_TRUE(m) << m.error().text();
  EXPECT_EQ(m->Text, "hi");
}

TEST(Frames, WriteErrors) {
  Message m;
  m.Type = "fish";
  // NaN has no JSON form, so encoding fails and nothing reaches the writer.
  m.CastPower = std::nan("");
  memoryWriter w;
  auto s = Write(w, m);
  ASSERT_FALSE(s);
  EXPECT_TRUE(w.bytes_.empty());

  m.CastPower = 0.5;
  // Chunk 3 and budget 10: after 10 bytes the writer fails, and Write passes its error on.
  memoryWriter broken(3, 10);
  s = Write(broken, m);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text(), "broken pipe");
  // A write that returns zero bytes with no error is reported as "short write" rather than retried
  // forever.
  memoryWriter stuck(3, 10, true);
  s = Write(stuck, m);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text(), "short write");
}

TEST(Entity, IsWildlife) {
  Entity e;
  for (const auto& [asset, wild] : std::vector<std::pair<const char*, bool>>{
           {"rabbit", true}, {"boar", true}, {"wanderer", false}, {"Rabbit", false}, {"", false}}) {
    e.Asset = asset;
    EXPECT_EQ(e.IsWildlife(), wild) << asset;
  }
}

}  // namespace
}  // namespace protocol
