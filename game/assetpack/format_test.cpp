/*
 * Exercises the asset pack format end to end: name and record checks through validID and
 * dimensions, writing with writePack and Write, opening with Open, and reading through Reader's
 * Find, Payload, Decode and Close. Packs are built either by the writer or as raw bytes from
 * packBytes. Bytes are then patched at fixed offsets and reopened through openBytes to pin each
 * error text. The offsets used show an 80-byte header: release at 16, entry count at 24, index
 * offset at 32, index length at 40, and the index digest from 48. Index edits are followed by
 * rehashIndex so the checksum passes and the field check under test is reached.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "game/assetpack/format.h"
#include "game/assetpack/internal.h"
#include "game/assetpack/pack_testing.h"

namespace assetpack {
namespace {

using namespace assetpack::test;

// Both overloads turn success into "ok", so a table can hold one expected string for passing and
// failing cases alike.
std::string errorText(const Status& s) { return s ? "ok" : s.error().text(); }
template <class T>
std::string errorText(const Result<T>& r) {
  return r ? "ok" : r.error().text();
}

// Removes any file left by the previous case, writes the given bytes under one fixed name and
// opens that file.
Result<Reader> openBytes(const TempDir& dir, const Bytes& bytes) {
  const std::string path = dir / "p.pak";
  ::unlink(path.c_str());
  writeFile(path, bytes);
  return Open(path);
}

// Two entries: a stored JSON document and a zstd grey image.
std::vector<Item> twoItems() {
  return {jsonItem("a.json", R"({"k":1})"), imageItem("b/img.png", PixelGray, 5, 4, CodecZstd)};
}

// Each case pairs a name with whether validID accepts it. 4096 bytes is the longest accepted
// length, so one more byte fails. Rejected shapes include empty names, dot segments, leading,
// trailing or doubled slashes, backslashes, a colon and an embedded NUL.
TEST(Names, Rule) {
  const std::string long4096(4096, 'a');
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {
      {"a", true},
      {"assets/terrain/grass.png", true},
      {"areas/x/area.json", true},
      {"a..b/c.", true},
      {"\xc3\xa9t\xc3\xa9", true},
      {long4096, true},
      {"", false},
      {long4096 + "a", false},
      {".", false},
      {"..", false},
      {"a/../b", false},
      {"a/./b", false},
      {"/a", false},
      {"a/", false},
      {"a//b", false},
      {"a\\b", false},
      {"c:x", false},
      {std::string("a\0b", 3), false},
      {"\xff", false},
  };
  for (const auto& c : cases) EXPECT_EQ(validID(c.name), c.ok) << base::quote(c.name);
}

// dimensions checks one entry's fields on their own. image builds an image entry whose raw and
// stored sizes are equal, other builds a non-image entry, and with applies one extra change to a
// copy.
TEST(Records, Rule) {
  auto image = [](std::uint8_t pixel, std::uint32_t w, std::uint32_t h, std::uint32_t stride, std::uint64_t raw) {
    Entry e;
    e.Name = "i";
    e.Kind = KindImage;
    e.Pixel = pixel;
    e.Width = w;
    e.Height = h;
    e.Stride = stride;
    e.RawSize = e.StoredSize = raw;
    return e;
  };
  auto other = [](std::uint8_t kind, std::uint8_t codec, std::uint64_t stored, std::uint64_t raw) {
    Entry e;
    e.Name = "d";
    e.Kind = kind;
    e.Codec = codec;
    e.StoredSize = stored;
    e.RawSize = raw;
    return e;
  };
  auto with = [](Entry e, const std::function<void(Entry&)>& f) {
    f(e);
    return e;
  };
  struct Case {
    const char* what;
    Entry entry;
    std::string want;
  } cases[] = {
      {"json", other(KindMetadata, CodecStored, 10, 10), "ok"},
      {"json at limit", other(KindMetadata, CodecZstd, 10, MaxMetadataSize), "ok"},
      {"json over limit", other(KindMetadata, CodecZstd, 10, MaxMetadataSize + 1), "metadata too large: d"},
      {"sample", other(KindSample, CodecStored, 0, 0), "ok"},
      {"sample at size limit", other(KindSample, CodecZstd, MaxEntrySize, MaxEntrySize), "ok"},
      {"raw over limit", other(KindSample, CodecZstd, 1, MaxEntrySize + 1), "invalid entry \"d\""},
      {"stored over limit", other(KindSample, CodecZstd, MaxEntrySize + 1, 1), "invalid entry \"d\""},
      {"kind 0", other(0, CodecStored, 0, 0), "invalid entry \"d\""},
      {"kind 4", other(4, CodecStored, 0, 0), "invalid entry \"d\""},
      {"codec 2", other(KindSample, 2, 0, 0), "invalid entry \"d\""},
      {"bad name", with(other(KindSample, 0, 0, 0), [](Entry& e) { e.Name = "a\\\n"; }), "invalid entry \"a\\\\\\n\""},
      {"stored length", other(KindSample, CodecStored, 3, 4), "stored length mismatch: d"},
      {"gray 3 wide", image(PixelGray, 3, 2, 3, 6), "ok"},
      {"gray stride 12", image(PixelGray, 3, 2, 12, 24), "invalid image byte length: i"},
      {"gray raw size", image(PixelGray, 3, 2, 3, 7), "invalid image byte length: i"},
      {"rgba 3 wide", image(PixelRGBA, 3, 2, 12, 24), "ok"},
      {"nrgba 3 wide", image(PixelNRGBA, 3, 2, 12, 24), "ok"},
      {"mask 3 wide", image(PixelMask, 3, 2, 12, 24), "ok"},
      {"nrgba stride 3", image(PixelNRGBA, 3, 2, 3, 6), "invalid image byte length: i"},
      {"compact 5x3", image(PixelCompact, 5, 3, 24, 48), "ok"},
      {"compact 6x4", image(PixelCompact, 6, 4, 24, 48), "ok"},
      {"compact stride 20", image(PixelCompact, 5, 3, 20, 40), "invalid compact image byte length: i"},
      {"compact raw size", image(PixelCompact, 5, 3, 24, 72), "invalid compact image byte length: i"},
      {"compact huge", image(PixelCompact, 0xffffffffu, 0xffffffffu, 0, 0), "invalid compact image byte length: i"},
      {"gray huge", image(PixelGray, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xfffffffe00000001u),
       "invalid entry \"i\""},
      {"pixel 0", image(0, 3, 2, 3, 6), "invalid pixel format/dimensions: i"},
      {"pixel 6", image(6, 3, 2, 3, 6), "invalid pixel format/dimensions: i"},
      {"width 0", image(PixelGray, 0, 2, 0, 0), "invalid pixel format/dimensions: i"},
      {"height 0", image(PixelGray, 3, 0, 3, 0), "invalid pixel format/dimensions: i"},
      {"sample with pixel", with(other(KindSample, 0, 0, 0), [](Entry& e) { e.Pixel = 1; }),
       "unexpected image fields: d"},
      {"json with stride", with(other(KindMetadata, 0, 0, 0), [](Entry& e) { e.Stride = 4; }),
       "unexpected image fields: d"},
  };
  // Worked sizes from the table: grey stride equals width, so 3x2 needs stride 3 and 6 raw bytes.
  // RGBA, NRGBA and mask take stride 12 and 24 bytes for 3x2. Compact accepts stride 24 and 48
  // bytes for both 5x3 and 6x4, so odd sizes round up. For grey 0xffffffff by 0xffffffff, the
  // product matches RawSize exactly but exceeds MaxEntrySize, so the generic invalid-entry error
  // is reported.
  for (const auto& c : cases) EXPECT_EQ(errorText(dimensions(c.entry)), c.want) << c.what;
}

// Writes six entries in unsorted order with mixed kinds and codecs, including an empty zstd
// sample. The reader must return them sorted, each with identical fields apart from Offset, the
// same payload, and a decode of RawSize bytes.
TEST(Write, RoundTrip) {
  TempDir dir;
  std::vector<Item> items = {
      imageItem("assets/z.png", PixelCompact, 5, 3, CodecZstd),
      jsonItem("a", "[1,2]", CodecZstd),
      jsonItem("B", "{}"),
      makeItem("assets/s.wav", KindSample, CodecStored, bytesOf("RIFF....")),
      imageItem("assets/m.png", PixelMask, 2, 2),
      makeItem("empty", KindSample, CodecZstd, Bytes{}),
  };
  items[0].entry.Offset = 12345;  // ignored by the writer
  // Copy taken before writing, to compare against what the reader returns and to show writePack
  // leaves its argument as it was.
  const std::vector<Item> before = items;
  ASSERT_TRUE(writePack(dir / "p.pak", 7, items));
  auto r = Open(dir / "p.pak");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->Release(), 7u);
  std::vector<std::string> names;
  for (const Entry& e : r->Entries()) names.push_back(e.Name);
  // Bytewise order: uppercase "B" comes before lowercase "a".
  EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "assets/m.png", "assets/s.wav", "assets/z.png", "empty"}));
  for (const Item& it : before) {
    const Entry* e = r->Find(it.entry.Name);
    ASSERT_NE(e, nullptr) << it.entry.Name;
    Entry want = it.entry;
    // Offset is assigned by the writer, so it is copied from the reader before the whole-entry
    // comparison.
    want.Offset = e->Offset;
    EXPECT_EQ(*e, want);
    auto payload = r->Payload(it.entry.Name);
    ASSERT_TRUE(payload) << payload.error().text();
    EXPECT_EQ(*payload, it.payload);
    auto content = r->Decode(it.entry.Name);
    ASSERT_TRUE(content) << content.error().text();
    EXPECT_EQ(content->size(), it.entry.RawSize);
  }
  EXPECT_EQ(textOf(*r->Decode("a")), "[1,2]");
  // Lookups are exact and case-sensitive.
  EXPECT_EQ(r->Find("b"), nullptr);
  EXPECT_EQ(r->Find("A"), nullptr);
  EXPECT_EQ(errorText(r->Decode("nothing")), "missing entry nothing");
  EXPECT_EQ(errorText(r->Payload("nothing")), "missing entry nothing");
  EXPECT_EQ(items[0].entry.Offset, 12345u);  // the caller's list is left untouched

  struct stat st {};
  ASSERT_EQ(::stat((dir / "p.pak").c_str(), &st), 0);
  // Only bits outside group and other write are compared, so the process umask cannot change the
  // outcome; the rest must match 0644.
  EXPECT_EQ(st.st_mode & 0777 & ~0022u, 0644u & ~0022u);

  // The reader lays the file out exactly as the in-memory canonical form.
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.entry.Name < b.entry.Name; });
  // Comparing against packBytes over the sorted list pins the exact byte layout, not just what the
  // reader accepts.
  EXPECT_EQ(readFile(dir / "p.pak"), packBytes(7, items));
}

// Writing the same items in reverse order must give a byte-identical file, so input order has no
// effect on the layout.
TEST(Write, CanonicalWhateverTheOrder) {
  TempDir dir;
  std::vector<Item> items = {jsonItem("x/b", "1"), jsonItem("x/a", "2"), imageItem("c", PixelRGBA, 3, 3, CodecZstd)};
  ASSERT_TRUE(writePack(dir / "one.pak", 3, items));
  std::reverse(items.begin(), items.end());
  ASSERT_TRUE(writePack(dir / "two.pak", 3, items));
  EXPECT_EQ(readFile(dir / "one.pak"), readFile(dir / "two.pak"));
}

TEST(Write, EmptyPackIsItsHeader) {
  TempDir dir;
  ASSERT_TRUE(Write(dir / "e.pak", 1, {}, [](Entry) -> Result<Bytes> { return Bytes{}; }));
  const Bytes b = readFile(dir / "e.pak");
  // With no entries the file is the 80-byte header alone. The index starts at 80 with length 0,
  // and the digest at 48 is the SHA-256 of no bytes.
  ASSERT_EQ(b.size(), 80u);
  EXPECT_EQ(get64(b, 32), 80u);
  EXPECT_EQ(get64(b, 40), 0u);
  const Digest empty = sha256(std::string_view());
  EXPECT_TRUE(std::equal(empty.begin(), empty.end(), b.begin() + 48));
  auto r = Open(dir / "e.pak");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_TRUE(r->Entries().empty());
}

// Argument checks (release 0, more than MaxEntries entries, duplicates, bad fields) fail before
// the file exists. Creation refuses a path that already exists. Failures after creation remove the
// partly written file.
TEST(Write, Refusals) {
  TempDir dir;
  auto none = [](Entry) -> Result<Bytes> { return Bytes{}; };
  EXPECT_EQ(errorText(Write(dir / "a.pak", 0, {}, none)), "invalid release or entry count");
  EXPECT_EQ(errorText(Write(dir / "a.pak", 1, std::vector<Entry>(MaxEntries + 1), none)),
            "invalid release or entry count");

  // Checked before anything is created.
  const Item dup = jsonItem("d", "1");
  EXPECT_EQ(errorText(writePack(dir / "a.pak", 1, {dup, jsonItem("c", "2"), dup})), "duplicate entry d");
  Item bad = jsonItem("d", "1");
  bad.entry.Stride = 1;
  EXPECT_EQ(errorText(writePack(dir / "a.pak", 1, {bad})), "unexpected image fields: d");
  EXPECT_FALSE(std::filesystem::exists(dir / "a.pak"));

  // An existing file is left as it is.
  writeFile(dir / "a.pak", bytesOf("keep"));
  auto exists = writePack(dir / "a.pak", 1, {jsonItem("x", "1")});
  ASSERT_FALSE(exists);
  EXPECT_TRUE(exists.error().is(base::ErrorKind::Exist)) << exists.error().text();
  EXPECT_EQ(textOf(readFile(dir / "a.pak")), "keep");

  // Failures after creation delete the file.
  std::vector<Entry> entries = {jsonItem("a", "1").entry, jsonItem("b", "2").entry};
  // Entry b was described with payload "2", so returning "3" trips the writer's payload
  // comparison.
  auto wrongBytes = [](Entry e) -> Result<Bytes> { return bytesOf(e.Name == "a" ? "1" : "3"); };
  EXPECT_EQ(errorText(Write(dir / "b.pak", 1, entries, wrongBytes)), "payload mismatch: b");
  EXPECT_FALSE(std::filesystem::exists(dir / "b.pak"));
  std::vector<std::string> asked;
  auto failing = [&](Entry e) -> Result<Bytes> {
    asked.push_back(e.Name);
    if (e.Name == "b") return base::failf("source broke");
    return bytesOf("1");
  };
  // The list is passed as b then a, yet the source is asked for a first: payloads are fetched in
  // name order, and b's error stops the write.
  EXPECT_EQ(errorText(Write(dir / "b.pak", 1, {entries[1], entries[0]}, failing)), "source broke");
  EXPECT_EQ(asked, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(std::filesystem::exists(dir / "b.pak"));
}

// Starts from a valid two-entry pack and applies one header change per case. Magic, version,
// header size or reserved word changes give the unsupported-header error. Fields that disagree
// with the file size, index position or limits give the bounds error. A flipped digest or index
// byte gives the checksum error.
TEST(Open, HeaderFields) {
  TempDir dir;
  const Bytes good = packBytes(9, twoItems());
  const std::uint64_t size = good.size();
  // Confirms the unmodified bytes open, so every failure below comes from its single change.
  ASSERT_TRUE(openBytes(dir, good));
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
    std::string want;
  } cases[] = {
      {"magic", [](Bytes& b) { b[7] = '2'; }, "unsupported pack header"},
      {"version", [](Bytes& b) { put32(b, 8, 2); }, "unsupported pack header"},
      {"header size", [](Bytes& b) { put32(b, 12, 81); }, "unsupported pack header"},
      {"reserved", [](Bytes& b) { put32(b, 28, 1); }, "unsupported pack header"},
      {"release 0", [](Bytes& b) { put64(b, 16, 0); }, "invalid pack bounds"},
      {"count over limit", [](Bytes& b) { put32(b, 24, MaxEntries + 1); }, "invalid pack bounds"},
      {"count over index", [](Bytes& b) { put32(b, 24, 3); }, "invalid pack bounds"},
      {"index offset 79", [](Bytes& b) { put64(b, 32, 79); }, "invalid pack bounds"},
      {"index offset past end", [size](Bytes& b) { put64(b, 32, size + 1); }, "invalid pack bounds"},
      {"index offset moved", [](Bytes& b) { put64(b, 32, get64(b, 32) + 1); }, "invalid pack bounds"},
      {"index length", [](Bytes& b) { put64(b, 40, get64(b, 40) - 1); }, "invalid pack bounds"},
      {"index length over limit",
       [](Bytes& b) {
         put64(b, 40, MaxIndexLength + 1);
         put64(b, 32, 0);
       },
       "invalid pack bounds"},
      {"index digest", [](Bytes& b) { b[60] ^= 1; }, "index checksum mismatch"},
      {"short file", [](Bytes& b) { b.resize(79); }, "invalid pack file"},
      {"truncated", [](Bytes& b) { b.pop_back(); }, "invalid pack bounds"},
      {"grown", [](Bytes& b) { b.push_back(0); }, "invalid pack bounds"},
      {"index byte", [](Bytes& b) { b[get64(b, 32) + 110] ^= 1; }, "index checksum mismatch"},
  };
  for (const auto& c : cases) {
    Bytes b = good;
    c.change(b);
    EXPECT_EQ(errorText(openBytes(dir, b)), c.want) << c.what;
  }
  // Opening a directory gives the same error as a file shorter than the header.
  EXPECT_EQ(errorText(Open(dir.path())), "invalid pack file");
  auto missing = Open(dir / "none.pak");
  ASSERT_FALSE(missing);
  // A missing path keeps the NotExist kind, so callers can tell it apart from a malformed pack.
  EXPECT_TRUE(missing.error().is(base::ErrorKind::NotExist));
}

// Patches one field of an index record per case; rehashIndex keeps the index digest valid so the
// per-record checks are what fail.
TEST(Open, IndexFields) {
  TempDir dir;
  const Bytes good = packBytes(9, twoItems());
  const std::size_t rec = get64(good, 32);  // the first record: "a.json"
  // The second record follows the first record's fixed RecordSize bytes and its six-byte name
  // "a.json".
  const std::size_t rec2 = rec + RecordSize + 6;
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
    std::string want;
  } cases[] = {
      {"name length 0", [&](Bytes& b) { b[rec] = 0, b[rec + 1] = 0; }, "invalid entry name length"},
      {"name length 4097", [&](Bytes& b) { b[rec] = 0x01, b[rec + 1] = 0x10; }, "invalid entry name length"},
      {"name past index", [&](Bytes& b) { b[rec2] = 200; }, "invalid entry name length"},
      {"reserved flags", [&](Bytes& b) { b[rec + 6] = 1; }, "unsupported entry flags"},
      {"kind", [&](Bytes& b) { b[rec + 2] = 4; }, "invalid entry \"a.json\""},
      {"codec", [&](Bytes& b) { b[rec + 3] = 2; }, "invalid entry \"a.json\""},
      {"name", [&](Bytes& b) { b[rec + RecordSize + 1] = ':'; }, "invalid entry \"a:json\""},
      {"pixel on json", [&](Bytes& b) { b[rec + 4] = 1; }, "unexpected image fields: a.json"},
      {"stored size", [&](Bytes& b) { b[rec + 28] += 1; }, "stored length mismatch: a.json"},
      {"image width", [&](Bytes& b) { b[rec2 + 8] += 1; }, "invalid image byte length: b/img.png"},
      {"offset gap", [&](Bytes& b) { b[rec2 + 20] += 1; }, "noncanonical payload bounds: b/img.png"},
      {"first offset", [&](Bytes& b) { b[rec + 20] -= 1; }, "noncanonical payload bounds: a.json"},
      {"payload past index", [&](Bytes& b) { b[rec2 + 28] += 1; }, "noncanonical payload bounds: b/img.png"},
      {"payload short of index", [&](Bytes& b) { b[rec2 + 28] -= 1; }, "trailing pack data"},
  };
  // The name length is two little-endian bytes at the record start: 0x01 then 0x10 reads as 4097,
  // one past the limit. Other offsets used are kind +2, codec +3, pixel +4, flags +6, width +8,
  // payload offset +20 and stored size +28. Shrinking the last stored size leaves a byte before
  // the index, which is reported as trailing data.
  for (const auto& c : cases) {
    Bytes b = good;
    c.change(b);
    rehashIndex(b);
    EXPECT_EQ(errorText(openBytes(dir, b)), c.want) << c.what;
  }
}

// Packs built directly with packBytes skip the writer's sorting, so the reader's own ordering and
// gap checks can be reached.
TEST(Open, NonCanonicalLayouts) {
  TempDir dir;
  EXPECT_EQ(errorText(openBytes(dir, packBytes(2, {jsonItem("b", "1"), jsonItem("a", "2")}))),
            "unsorted or duplicate entry: a");
  EXPECT_EQ(errorText(openBytes(dir, packBytes(2, {jsonItem("a", "1"), jsonItem("a", "2")}))),
            "unsorted or duplicate entry: a");
  // "B" sorts before "a" and names differing in case are distinct.
  auto r = openBytes(dir, packBytes(2, {jsonItem("B", "1"), jsonItem("a", "2"), jsonItem("b", "3")}));
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(textOf(*r->Decode("b")), "3");

  // A byte between the last payload and the index.
  Bytes gap = packBytes(2, {jsonItem("a", "1")});
  // The only payload is one byte at offset 80, so inserting at 81 puts a byte between it and the
  // index. Moving the index offset keeps the header consistent, and the index bytes and digest are
  // unchanged.
  gap.insert(gap.begin() + 81, 0);
  put64(gap, 32, get64(gap, 32) + 1);
  EXPECT_EQ(errorText(openBytes(dir, gap)), "trailing pack data");

  // Index bytes after the last record.
  Bytes tail = packBytes(2, {jsonItem("a", "1")});
  tail.push_back(0);
  put64(tail, 40, get64(tail, 40) + 1);
  // The longer index must be rehashed, otherwise the checksum error would come first.
  rehashIndex(tail);
  EXPECT_EQ(errorText(openBytes(dir, tail)), "trailing pack data");

  // A count whose records run out: exactly at the end of the index, or part-way.
  Bytes eof = packBytes(2, {jsonItem(std::string(110, 'n'), "1")});
  // With a 110-byte name, raising the count to 2 leaves the second record with no bytes at all,
  // which is reported as plain EOF.
  put32(eof, 24, 2);
  EXPECT_EQ(errorText(openBytes(dir, eof)), "EOF");
  Bytes cut = eof;
  // Five extra index bytes start a second record that cannot be completed, giving unexpected EOF
  // instead.
  cut.insert(cut.end(), 5, 0);
  put64(cut, 40, get64(cut, 40) + 5);
  rehashIndex(cut);
  EXPECT_EQ(errorText(openBytes(dir, cut)), "unexpected EOF");
}

// Each payload matches its own StoredHash, so every failure comes from decoding: a frame larger
// than RawSize, a frame smaller than RawSize, two concatenated frames, and bytes that are no
// frame.
TEST(Decode, ZstdLimits) {
  TempDir dir;
  const Bytes content = bytesOf(std::string(300, 'x') + "tail");
  Item longer = makeItem("long", KindSample, CodecZstd, content);
  longer.entry.RawSize = content.size() - 1;  // the frame expands beyond RawSize
  Item shorter = makeItem("short", KindSample, CodecZstd, content);
  // One byte less is produced than RawSize claims; this is caught by the decoded digest, not by
  // zstd.
  shorter.entry.RawSize = content.size() + 1;
  Item twoFrames = makeItem("two", KindSample, CodecZstd, content);
  // Appending the payload to itself makes two complete frames. The stored size and hash are redone
  // so only the decoder objects.
  twoFrames.payload.insert(twoFrames.payload.end(), twoFrames.payload.begin(), twoFrames.payload.end());
  twoFrames.entry.StoredSize = twoFrames.payload.size();
  twoFrames.entry.StoredHash = sha256(twoFrames.payload);
  Item garbage = makeItem("garbage", KindSample, CodecZstd, content);
  garbage.payload = bytesOf("not a zstd frame");
  garbage.entry.StoredSize = garbage.payload.size();
  garbage.entry.StoredHash = sha256(garbage.payload);
  Item fine = makeItem("z", KindSample, CodecZstd, content);

  auto r = openBytes(dir, packBytes(4, {garbage, longer, shorter, twoFrames, fine}));
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_TRUE(errorText(r->Decode("long")).starts_with("zstd: ")) << errorText(r->Decode("long"));
  EXPECT_EQ(errorText(r->Decode("short")), "decoded checksum mismatch: short");
  EXPECT_TRUE(errorText(r->Decode("two")).starts_with("zstd: ")) << errorText(r->Decode("two"));
  EXPECT_TRUE(errorText(r->Decode("garbage")).starts_with("zstd: ")) << errorText(r->Decode("garbage"));
  EXPECT_EQ(r->Decode("z"), content);
}

// Grey 4x2 with stride 4 and RGBA 1x2 with stride 4 both describe 8 bytes, so both pass
// dimensions. Only the descriptor changed, not the bytes, yet the decoded check for "r" fails.
TEST(Decode, ContentDigestCoversDescriptor) {
  TempDir dir;
  // The same bytes read as another pixel format no longer match.
  Item gray = imageItem("g", PixelGray, 4, 2);
  Item asRGBA = gray;
  asRGBA.entry.Name = "r";
  asRGBA.entry.Pixel = PixelRGBA;
  asRGBA.entry.Width = 1;
  asRGBA.entry.Stride = 4;
  auto r = openBytes(dir, packBytes(4, {gray, asRGBA}));
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_TRUE(r->Decode("g"));
  EXPECT_EQ(errorText(r->Decode("r")), "decoded checksum mismatch: r");
}

// Overwrites one byte of a.json's payload after Open. Payload and Decode read the file again and
// verify the stored hash on each call, so the damage is reported while the untouched entry still
// decodes.
TEST(Reader, DamageAfterOpen) {
  TempDir dir;
  ASSERT_TRUE(writePack(dir / "p.pak", 5, twoItems()));
  auto r = Open(dir / "p.pak");
  ASSERT_TRUE(r);
  const Entry* a = r->Find("a.json");
  ASSERT_NE(a, nullptr);
  {
    const int fd = ::open((dir / "p.pak").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const char z = 'Z';
    ASSERT_EQ(::pwrite(fd, &z, 1, static_cast<off_t>(a->Offset + 1)), 1);
    ::close(fd);
  }
  EXPECT_EQ(errorText(r->Payload("a.json")), "payload checksum mismatch: a.json");
  EXPECT_EQ(errorText(r->Decode("a.json")), "payload checksum mismatch: a.json");
  EXPECT_TRUE(r->Decode("b/img.png"));
}

TEST(Reader, ConcurrentReads) {
  TempDir dir;
  std::vector<Item> items;
  // Sixteen images cycle through pixel formats 1 to 5 and alternate stored and zstd codecs.
  for (int k = 0; k < 16; ++k) {
    items.push_back(imageItem("img/" + std::to_string(k), static_cast<std::uint8_t>(1 + k % 5), 17 + k, 9,
                              k % 2 ? CodecZstd : CodecStored));
  }
  ASSERT_TRUE(writePack(dir / "p.pak", 5, items));
  auto r = Open(dir / "p.pak");
  ASSERT_TRUE(r);
  std::atomic<int> failures = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        for (const Item& it : items) {
          // Threads start on opposite halves of the alternation, so Decode and Payload run on the
          // same Reader at the same time.
          auto got = (round + t) % 2 ? r->Decode(it.entry.Name) : r->Payload(it.entry.Name);
          if (!got) ++failures;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

// Close succeeds once. A second Close fails with InvalidArgument, reads after Close fail, and
// closing a default Reader fails.
TEST(Reader, Close) {
  TempDir dir;
  ASSERT_TRUE(writePack(dir / "p.pak", 5, twoItems()));
  auto r = Open(dir / "p.pak");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->Close());
  auto again = r->Close();
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().is(base::ErrorKind::InvalidArgument));
  EXPECT_FALSE(r->Payload("a.json"));
  Reader empty;
  EXPECT_FALSE(empty.Close());
}

// FileHash returns a file's hex digest and byte count, and keeps NotExist for a missing path.
TEST(FileHash, DigestAndCount) {
  TempDir dir;
  writeFile(dir / "f", bytesOf("abc"));
  auto d = FileHash(dir / "f");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->hex, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(d->size, 3u);
  auto missing = FileHash(dir / "none");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is(base::ErrorKind::NotExist));
}

}  // namespace
}  // namespace assetpack
