/*
 * Tests for loading and checking asset releases: each builds a small release in a temporary
 * folder, often damages or rewrites one file, then opens it with `LoadRelease` or `OpenInstalled`
 * and compares the error text. `Fixture` writes the two-pack sample release and keeps its item
 * map, so a test can edit items and rewrite packs or the catalogue. Table-driven tests build a
 * fresh fixture for every case, so damage never carries over, and a wanted text starting with '~'
 * is matched as a substring. Separate tests cover pack-name and digest rules, lenient catalogue
 * reading, count limits, error order across threads, the metadata size limit and descriptor
 * limits.
 */
#include <sys/resource.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "game/assetpack/internal.h"
#include "game/assetpack/pack_testing.h"
#include "game/assetpack/release.h"

namespace assetpack {
namespace {

using namespace assetpack::test;

// Turns a result into "ok" or its error text, so success and each failure can be checked with one
// string comparison.
template <class T>
std::string errorText(const Result<T>& r) {
  return r ? "ok" : r.error().text();
}

// The release number every fixture writes; tests that pass a build of 8 to `OpenInstalled` rely on
// it being this value.
constexpr std::uint64_t kRelease = 8;

// A small release: documents and a sound in one pack, images under both namespaces in
// another.
std::map<std::string, std::vector<Item>> samplePacks() {
  // Five entries over two packs, mixing stored, zstd and default codecs. `LoadsAndVerifies` counts
  // on these numbers: 2 listed packs, 5 assets and 3 readers once catalog.pak is added.
  return {
      {"base.pak",
       {jsonItem("assets/sprites.json", R"({"version":1,"sprites":{}})"),
        makeItem("assets/audio/step.wav", KindSample, CodecStored, bytesOf("RIFF-sample"))}},
      {"images-1.pak",
       {imageItem("assets/terrain/grass.png", PixelRGBA, 4, 4, CodecZstd),
        imageItem("areas/meadow/masks/dirt.png", PixelGray, 8, 8),
        jsonItem("areas/meadow/notes.json", R"(["zstd"])", CodecZstd)}},
  };
}

// Each fixture owns its own temporary folder, and `packs` stays editable so a test can change
// items and rewrite packs or the catalogue.
struct Fixture {
  TempDir dir;
  std::map<std::string, std::vector<Item>> packs = samplePacks();
  // The release is written in the constructor, so a freshly built fixture opens cleanly.
  Fixture() { writeRelease(dir.path(), kRelease, packs); }
  std::string path(std::string_view name) const { return dir / name; }
  // Rewrites the catalogue after changing the packs on disk.
  void recatalog() { writeCatalog(dir.path(), kRelease, catalogJSON(dir.path(), kRelease, packs)); }
};

// The clean path: open, inspect the catalogue and readers, decode one entry, verify fully, then
// close.
TEST(Release, LoadsAndVerifies) {
  Fixture f;
  auto rel = OpenInstalled(f.dir.path(), 8);
  ASSERT_TRUE(rel) << rel.error().text();
  EXPECT_EQ(rel->Catalog.Release, 8u);
  ASSERT_EQ(rel->Catalog.Packs.size(), 2u);
  EXPECT_EQ(rel->Catalog.Packs[1].Name, "images-1.pak");
  EXPECT_EQ(rel->Catalog.Assets.size(), 5u);
  EXPECT_EQ(rel->Catalog.Assets.at("areas/meadow/masks/dirt.png"), "images-1.pak");
  // Three readers: the two listed packs plus catalog.pak itself.
  EXPECT_EQ(rel->Readers.size(), 3u);
  EXPECT_EQ(rel->CatalogHash, FileHash(f.path("catalog.pak"))->hex);
  auto grass = rel->Readers.at("images-1.pak")->Decode("assets/terrain/grass.png");
  ASSERT_TRUE(grass) << grass.error().text();
  // A 4 by 4 RGBA image at 4 bytes a pixel decodes to 4 × 4 × 4 = 64 bytes.
  EXPECT_EQ(grass->size(), 64u);
  EXPECT_TRUE(rel->Verify());
  // Closing twice checks that a second `Close` is harmless.
  rel->Close();
  rel->Close();

  // `verifyExpected` works on the folder after the release was closed; a wrong release number (9)
  // and a differing catalogue hash give the same mismatch text.
  EXPECT_TRUE(verifyExpected(f.dir.path(), 8, ""));
  EXPECT_TRUE(verifyExpected(f.dir.path(), 8, rel->CatalogHash));
  EXPECT_EQ(errorText(verifyExpected(f.dir.path(), 9, "")), "asset release/catalog mismatch");
  EXPECT_EQ(errorText(verifyExpected(f.dir.path(), 8, std::string(64, '0'))), "asset release/catalog mismatch");
}

// The release number written into the packs decides the check: 41 opens with build 41 and fails
// with build 42.
TEST(Release, BuildMismatch) {
  TempDir dir;
  writeRelease(dir.path(), 41, samplePacks());
  EXPECT_EQ(errorText(OpenInstalled(dir.path(), 42)),
            "asset release mismatch: installed build 41; client build 42. Assets must match the client build exactly");
  EXPECT_TRUE(OpenInstalled(dir.path(), 41));
}

// Damage to one file of the release folder, and the error opening it gives.
TEST(Release, DamagedFiles) {
  // `damage` is applied to a fresh fixture; `want` is the whole expected error text or, with '~',
  // a substring.
  struct Case {
    const char* what;
    std::function<void(Fixture&)> damage;
    std::string want;  // the error text; a leading '~' means "contains"
  } cases[] = {
      {"pack missing", [](Fixture& f) { ::unlink(f.path("base.pak").c_str()); }, "~No such file"},
      {"catalog missing", [](Fixture& f) { ::unlink(f.path("catalog.pak").c_str()); }, "~No such file"},
      {"pack byte in header", [](Fixture& f) { flipByte(f.path("base.pak"), 3); }, "pack checksum mismatch: base.pak"},
      {"pack byte in payload", [](Fixture& f) { flipByte(f.path("base.pak"), 85); },
       "pack checksum mismatch: base.pak"},
      {"pack byte in index",
       [](Fixture& f) { flipByte(f.path("images-1.pak"), readFile(f.path("images-1.pak")).size() - 2); },
       "pack checksum mismatch: images-1.pak"},
      {"pack truncated",
       [](Fixture& f) {
         // A listed pack is checked whole against the catalogue's size and digest, so damage
         // anywhere in it, even one byte cut off, reads as a pack checksum mismatch.
         ASSERT_EQ(::truncate(f.path("base.pak").c_str(), readFile(f.path("base.pak")).size() - 1), 0);
       },
       "pack checksum mismatch: base.pak"},
      {"pack grown",
       [](Fixture& f) {
         Bytes b = readFile(f.path("base.pak"));
         b.push_back(0);
         writeFile(f.path("base.pak"), b);
       },
       "pack checksum mismatch: base.pak"},
      {"catalog byte in header", [](Fixture& f) { flipByte(f.path("catalog.pak"), 1); }, "unsupported pack header"},
      {"catalog byte in payload", [](Fixture& f) { flipByte(f.path("catalog.pak"), 90); },
       "payload checksum mismatch: release.json"},
      {"catalog byte in index",
       [](Fixture& f) { flipByte(f.path("catalog.pak"), readFile(f.path("catalog.pak")).size() - 3); },
       "index checksum mismatch"},
      {"catalog truncated",
       [](Fixture& f) {
         // catalog.pak has no listed digest, so its damage surfaces through the pack's own header,
         // payload, index and bounds checks instead.
         Bytes b = readFile(f.path("catalog.pak"));
         b.pop_back();
         writeFile(f.path("catalog.pak"), b);
       },
       "invalid pack bounds"},
      {"catalog grown",
       [](Fixture& f) {
         Bytes b = readFile(f.path("catalog.pak"));
         b.push_back(0);
         writeFile(f.path("catalog.pak"), b);
       },
       "invalid pack bounds"},
      {"catalog is a link",
       [](Fixture& f) {
         // The catalogue link is relative and the pack link below is absolute; both forms are
         // refused.
         ASSERT_EQ(::rename(f.path("catalog.pak").c_str(), f.path("real.pak").c_str()), 0);
         ASSERT_EQ(::symlink("real.pak", f.path("catalog.pak").c_str()), 0);
       },
       "not a regular file: "},
      {"pack is a link",
       [](Fixture& f) {
         ASSERT_EQ(::rename(f.path("base.pak").c_str(), f.path("real.pak").c_str()), 0);
         ASSERT_EQ(::symlink(f.path("real.pak").c_str(), f.path("base.pak").c_str()), 0);
       },
       "not a regular file: "},
      {"pack is a folder",
       [](Fixture& f) {
         ::unlink(f.path("base.pak").c_str());
         // A folder where a pack should be is refused as well as links.
         ASSERT_EQ(::mkdir(f.path("base.pak").c_str(), 0755), 0);
       },
       "not a regular file: "},
  };
  // For the three "not a regular file" cases, the full path is appended to the wanted text:
  // catalog.pak when the case name starts with "catalog", base.pak otherwise.
  for (const auto& c : cases) {
    Fixture f;
    c.damage(f);
    const std::string got = errorText(OpenInstalled(f.dir.path(), kRelease));
    std::string want = c.want;
    if (want == "not a regular file: ")
      want += f.path(std::string(c.what).starts_with("catalog") ? "catalog.pak" : "base.pak");
    if (want.starts_with("~")) {
      EXPECT_NE(got.find(want.substr(1)), std::string::npos) << c.what << ": " << got;
    } else {
      EXPECT_EQ(got, want) << c.what;
    }
  }
  // A missing pack is reported with the NotExist kind, so callers can tell an absent file from a
  // damaged one.
  Fixture f;
  ::unlink(f.path("base.pak").c_str());
  auto missing = LoadRelease(f.dir.path());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is(base::ErrorKind::NotExist));
}

// Pack names: lower-case letters, digits and hyphens before ".pak" pass; capitals, underscores,
// extra dots, slashes, a bare extension and device names such as con, nul, aux, prn, com1 and lpt9
// fail, while com0, lpt0 and console pass.
TEST(Release, PackAndDigestRules) {
  EXPECT_TRUE(packName("com0.pak"));
  EXPECT_TRUE(packName("lpt0.pak"));
  EXPECT_TRUE(packName("a-1.pak"));
  EXPECT_TRUE(packName("console.pak"));
  for (const char* bad : {"Base.pak", "con.pak", "NUL.pak", "lpt9.pak", "com1.pak", "aux.pak", "prn.pak", ".pak",
                          "a/b.pak", "a.zip", "a_b.pak", "a.b.pak", "a.pak/", ""}) {
    EXPECT_FALSE(packName(bad)) << bad;
  }
  // A digest must be exactly 64 lower-case hexadecimal digits: upper case, 63 digits or a non-hex
  // letter fail.
  EXPECT_TRUE(validHash(std::string(64, 'a')));
  EXPECT_FALSE(validHash(std::string(64, 'A')));
  EXPECT_FALSE(validHash(std::string(63, 'a')));
  EXPECT_FALSE(validHash(std::string(64, 'g')));
}

// Catalogue documents that the loader refuses.
TEST(Release, CatalogRules) {
  // Pack-list templates; placeholders are replaced per fixture, since every fixture writes its
  // packs afresh.
  const std::string base = R"({"name":"base.pak","sha256":"%H","size":%S})";
  const std::string both = "[" + base + R"(,{"name":"images-1.pak","sha256":"%I","size":%J}])";
  struct Case {
    const char* what;
    std::string packs;        // the "packs" array; %H and %S stand for base.pak's digest and size
    std::string assetsExtra;  // members appended to "assets", which maps every entry to its pack
    std::string drop;         // an entry left out of "assets"
    std::string extra;        // further top-level members
    std::string want;         // the error text; a leading '~' means "contains"
  } cases[] = {
      {"catalog listed", R"([{"name":"catalog.pak","sha256":"%H","size":%S}])", "", "", "",
       "invalid catalog pack catalog.pak"},
      {"capital name", R"([{"name":"Base.pak","sha256":"%H","size":%S}])", "", "", "", "invalid catalog pack Base.pak"},
      {"device name", R"([{"name":"con.pak","sha256":"%H","size":%S}])", "", "", "", "invalid catalog pack con.pak"},
      {"lpt9", R"([{"name":"lpt9.pak","sha256":"%H","size":%S}])", "", "", "", "invalid catalog pack lpt9.pak"},
      {"bare extension", R"([{"name":".pak","sha256":"%H","size":%S}])", "", "", "", "invalid catalog pack .pak"},
      {"capital digest", R"([{"name":"base.pak","sha256":"%U","size":%S}])", "", "", "",
       "invalid catalog pack base.pak"},
      {"size 79", R"([{"name":"base.pak","sha256":"%H","size":79}])", "", "", "", "invalid catalog pack base.pak"},
      {"size off by one", R"([{"name":"base.pak","sha256":"%H","size":%T}])", "", "", "",
       "pack checksum mismatch: base.pak"},
      {"duplicate pack", "[" + base + "," + base + "]", "", "", "", "duplicate pack base.pak"},
      {"pack left out", "[" + base + "]", "", "", "", "catalog has missing asset references"},
      {"asset without pack", both, R"(,"x/y.json":"base.pak")", "", "", "catalog has missing asset references"},
      {"asset in the wrong pack", both, R"(,"assets/sprites.json":"images-1.pak")", "", "",
       "catalog asset mismatch: assets/sprites.json"},
      {"entry not listed", both, "", "assets/terrain/grass.png", "",
       "catalog asset mismatch: assets/terrain/grass.png"},
      {"json error", both, "", "", R"(,"release":"8")", "~json"},
      {"release differs from header", both, "", "", R"(,"release":9)", "invalid catalog release/counts"},
      {"all well", both, "", "", R"(,"unknown":[1,2])", "ok"},
  };
  // Every case gets its own fixture, and a catalogue built from that fixture's real digests and
  // sizes.
  for (const auto& c : cases) {
    Fixture f;
    const auto basePack = *FileHash(f.path("base.pak"));
    const auto images = *FileHash(f.path("images-1.pak"));
    std::string upper = basePack.hex;
    // `%U` is base.pak's true digest in upper case, so the only fault left is the letter case.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    std::string packs = c.packs;
    // Replaces every occurrence, since the "duplicate pack" case holds `%H` and `%S` twice.
    auto replace = [&](std::string_view from, const std::string& to) {
      for (std::size_t at; (at = packs.find(from)) != std::string::npos;) packs.replace(at, from.size(), to);
    };
    replace("%H", basePack.hex);
    replace("%U", upper);
    // `%T` is a well-formed size one too large, so it passes the catalogue rules and fails only
    // the whole-file check; the too-small 79 is refused as an invalid catalogue pack instead.
    replace("%S", std::to_string(basePack.size));
    replace("%T", std::to_string(basePack.size + 1));
    replace("%I", images.hex);
    replace("%J", std::to_string(images.size));
    // The placeholder member lets every real member be appended with a leading comma; it is cut
    // out afterwards together with its comma, the 12 characters of `"_":"x.pak",`.
    std::string assets = R"("assets":{"_":"x.pak")";
    for (const auto& [pack, items] : f.packs) {
      for (const Item& it : items) {
        if (it.entry.Name != c.drop) assets += ",\"" + it.entry.Name + "\":\"" + pack + "\"";
      }
    }
    assets += c.assetsExtra + "}";
    assets.replace(assets.find(R"("_":"x.pak",)"), 12, "");
    // The header always carries release 8. Members in `extra` come after the document's
    // "release":8, and later keys win (see `CatalogIsReadLeniently`), so "release":9 disagrees
    // with the header and the string "8" is a JSON type error.
    writeCatalog(f.dir.path(), kRelease, R"({"release":8,"packs":)" + packs + "," + assets + c.extra + "}");
    // `LoadRelease` only, so these are the loader's own rules, without the build check or JSON
    // document checks.
    const std::string got = errorText(LoadRelease(f.dir.path()));
    if (c.want.starts_with("~")) {
      EXPECT_NE(got.find(c.want.substr(1)), std::string::npos) << c.what << ": " << got;
    } else {
      EXPECT_EQ(got, c.want) << c.what;
    }
  }
}

// Reading ignores key case and unknown members, lets the later duplicate win (4 over 3), takes
// null assets as empty, and leaves digest checks to loading.
TEST(Release, CatalogIsReadLeniently) {
  auto c = readCatalog(
      R"({"Release":3,"RELEASE":4,"packs":[{"NAME":"a.pak","Sha256":"x","size":81,"other":true}],"extra":[1],"assets":null})");
  ASSERT_TRUE(c) << c.error().text();
  EXPECT_EQ(c->Release, 4u);
  ASSERT_EQ(c->Packs.size(), 1u);
  EXPECT_EQ(c->Packs[0].Name, "a.pak");
  EXPECT_EQ(c->Packs[0].SHA256, "x");
  EXPECT_EQ(c->Packs[0].Size, 81);
  EXPECT_TRUE(c->Assets.empty());
  // Refused: a negative or fractional release, packs as an object, a top-level array, and text
  // after the document.
  EXPECT_FALSE(readCatalog(R"({"release":-1})"));
  EXPECT_FALSE(readCatalog(R"({"release":1.5})"));
  EXPECT_FALSE(readCatalog(R"({"packs":{}})"));
  EXPECT_FALSE(readCatalog(R"([])"));
  EXPECT_FALSE(readCatalog(R"({"release":1} x)"));
}

// catalog.pak must hold an entry named release.json, and that entry must be of the metadata kind:
// the same name stored as a sample is refused too.
TEST(Release, CatalogMetadataEntry) {
  Fixture f;
  writeFile(f.path("catalog.pak"), packBytes(kRelease, {jsonItem("other.json", "{}")}));
  EXPECT_EQ(errorText(LoadRelease(f.dir.path())), "invalid catalog metadata");
  writeFile(f.path("catalog.pak"),
            packBytes(kRelease, {makeItem("release.json", KindSample, CodecStored, bytesOf("{}"))}));
  EXPECT_EQ(errorText(LoadRelease(f.dir.path())), "invalid catalog metadata");
}

// 1,025 packs exceed MaxPacks and 65,537 assets exceed MaxAssets. None of the listed packs exist
// in this folder, yet the count error is reported, so counts are checked before any listed pack is
// opened.
TEST(Release, CatalogCounts) {
  TempDir dir;
  const Bytes empty = packBytes(kRelease, {});
  const std::string digest = base::hexLower(sha256(empty));
  auto packList = [&](int n) {
    std::string s = "[";
    for (int k = 0; k < n; ++k) {
      // Each listed pack claims the 80-byte size and the digest of an empty pack.
      s += fmt::format(R"({}{{"name":"p{}.pak","sha256":"{}","size":80}})", k ? "," : "", k, digest);
    }
    return s + "]";
  };
  writeCatalog(dir.path(), kRelease, R"({"release":8,"packs":)" + packList(1025) + "}");
  EXPECT_EQ(errorText(LoadRelease(dir.path())), "invalid catalog release/counts");
  std::string assets = R"({"release":8,"assets":{)";
  for (int k = 0; k < 65537; ++k) assets += fmt::format(R"({}"a/{}":"p.pak")", k ? "," : "", k);
  writeCatalog(dir.path(), kRelease, assets + "}}");
  EXPECT_EQ(errorText(LoadRelease(dir.path())), "invalid catalog release/counts");
}

// The packs are hashed on several threads, the largest first, yet a release with two
// broken packs reports the one listed first, as a pack-by-pack walk of the list meets it.
TEST(Release, TwoBrokenPacksReportTheFirstListed) {
  // Twenty-four packs are written: p-20 is the large one, p-03 the first damaged one in list
  // order.
  struct Case {
    const char* what;
    std::function<void(const std::string& dir, std::map<std::string, std::vector<Item>>& packs)> damage;
    std::string want;  // a leading '~' means "contains"
  } cases[] = {
      {"both changed",
       [](const std::string& dir, auto&) {
         flipByte(dir + "/p-03.pak", 85);
         flipByte(dir + "/p-20.pak", 85);
       },
       "pack checksum mismatch: p-03.pak"},
      {"first missing, largest changed",
       [](const std::string& dir, auto&) {
         ::unlink((dir + "/p-03.pak").c_str());
         flipByte(dir + "/p-20.pak", 85);
       },
       "~p-03.pak: No such file"},
      {"first of another release, largest changed",
       [](const std::string& dir, auto& packs) {
         // The catalogue is rewritten after replacing p-03, so its digest matches and only its
         // release number (9) is wrong.
         writeFile(dir + "/p-03.pak", packBytes(kRelease + 1, packs["p-03.pak"]));
         writeCatalog(dir, kRelease, catalogJSON(dir, kRelease, packs));
         flipByte(dir + "/p-20.pak", 85);
       },
       "mixed release: p-03.pak"},
      {"largest changed, a later one missing",
       [](const std::string& dir, auto&) {
         flipByte(dir + "/p-20.pak", 85);
         ::unlink((dir + "/p-22.pak").c_str());
       },
       "pack checksum mismatch: p-20.pak"},
  };
  for (const auto& c : cases) {
    // Two rounds, as thread timing differs from run to run; the first listed error must be
    // reported both times.
    for (int round = 0; round < 2; ++round) {  // the threads' timing differs from run to run
      TempDir dir;
      std::map<std::string, std::vector<Item>> packs;
      for (int k = 0; k < 24; ++k) {
        // p-20 is far the largest, so it is hashed first.
        const Bytes sound(k == 20 ? std::size_t{256} << 10 : 512, static_cast<std::uint8_t>(k));
        packs[fmt::format("p-{:02}.pak", k)] = {
            makeItem(fmt::format("assets/audio/s{}.wav", k), KindSample, CodecStored, sound)};
      }
      writeRelease(dir.path(), kRelease, packs);
      c.damage(dir.path(), packs);
      const std::string got = errorText(LoadRelease(dir.path()));
      if (c.want.starts_with("~")) {
        EXPECT_NE(got.find(c.want.substr(1)), std::string::npos) << c.what << ": " << got;
      } else {
        EXPECT_EQ(got, c.want) << c.what;
      }
    }
  }
}

// The image pack is rebuilt for release 9 and recatalogued, so it passes the whole-file check and
// fails only the one-release rule.
TEST(Release, MixedRelease) {
  Fixture f;
  ::unlink(f.path("images-1.pak").c_str());
  std::vector<Item> items = f.packs["images-1.pak"];
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.entry.Name < b.entry.Name; });
  writeFile(f.path("images-1.pak"), packBytes(kRelease + 1, items));
  f.recatalog();
  EXPECT_EQ(errorText(LoadRelease(f.dir.path())), "mixed release: images-1.pak");
}

// The catalogue's asset map has one pack per name, so the second copy of the entry is not the one
// listed and is refused.
TEST(Release, SameEntryInTwoPacks) {
  Fixture f;
  f.packs["zz.pak"] = {jsonItem("assets/sprites.json", "{}")};
  writeRelease(f.dir.path(), kRelease, f.packs);  // the catalogue maps the name to one pack
  EXPECT_EQ(errorText(LoadRelease(f.dir.path())), "catalog asset mismatch: assets/sprites.json");
}

// Only the recorded content digest changes, so the pack and payload checks pass and
// `OpenInstalled` succeeds; only the full decode in `Verify` and `verifyExpected` catch it.
TEST(Release, SampleWithBadContentDigest) {
  Fixture f;
  Item& wav = f.packs["base.pak"][1];
  wav.entry.Hash[0] ^= 1;  // the stored bytes still match their digest
  writeRelease(f.dir.path(), kRelease, f.packs);
  auto rel = OpenInstalled(f.dir.path(), kRelease);
  ASSERT_TRUE(rel) << rel.error().text();
  EXPECT_EQ(errorText(rel->Verify()), "decoded checksum mismatch: assets/audio/step.wav");
  EXPECT_EQ(errorText(verifyExpected(f.dir.path(), kRelease, "")), "decoded checksum mismatch: assets/audio/step.wav");
}

// The trailing comma makes the document invalid JSON, which `OpenInstalled` catches through its
// metadata verification.
TEST(Release, InvalidJSON) {
  Fixture f;
  f.packs["images-1.pak"][2] = jsonItem("areas/meadow/notes.json", R"(["zstd",])", CodecZstd);
  writeRelease(f.dir.path(), kRelease, f.packs);
  EXPECT_EQ(errorText(OpenInstalled(f.dir.path(), kRelease)), "invalid JSON: areas/meadow/notes.json");
}

TEST(Release, MetadataLimit) {
  // The JSON documents of the whole release, release.json included, may hold 32 MiB. The
  // padding document lives in catalog.pak, so that the catalogue's text does not depend on it,
  // and is read last, so that the failing case stops before decoding it.
  Fixture f;
  f.packs["images-1.pak"].pop_back();  // no JSON after catalog.pak
  writeRelease(f.dir.path(), kRelease, f.packs);
  std::string catalog = catalogJSON(f.dir.path(), kRelease, f.packs);
  // The catalogue entry for the big document is added before measuring, so `others` includes it;
  // 10 is the length of `"assets":{`.
  catalog.insert(catalog.find(R"("assets":{)") + 10, R"("zz/big.json":"catalog.pak",)");
  // `others` is the catalogue text plus the raw size of every metadata entry in the packs; the
  // padding fills the rest.
  std::uint64_t others = catalog.size();
  for (const auto& [pack, items] : f.packs) {
    for (const Item& it : items) others += it.entry.Kind == KindMetadata ? it.entry.RawSize : 0;
  }
  auto fill = [&](std::uint64_t size) {
    // Not JSON from its first byte: reaching the syntax check shows that the size rule
    // passed, without parsing 32 MiB.
    std::string doc(size, ' ');
    doc[0] = '!';
    std::vector<Item> items = {jsonItem("release.json", catalog), jsonItem("zz/big.json", doc, CodecZstd)};
    writeFile(f.path("catalog.pak"), packBytes(kRelease, items));
  };
  // Exactly the limit passes the size rule and fails on syntax; one byte more fails on size.
  fill(MaxMetadataSize - others);
  EXPECT_EQ(errorText(OpenInstalled(f.dir.path(), kRelease)), "invalid JSON: zz/big.json");
  fill(MaxMetadataSize - others + 1);
  EXPECT_EQ(errorText(OpenInstalled(f.dir.path(), kRelease)), "release metadata exceeds limit");
}

// A release of 1,025 packs, all kept open, under a soft limit of 1,024 descriptors.
TEST(Release, MorePacksThanTheSoftDescriptorLimit) {
  // 1,024 empty packs plus catalog.pak make 1,025 readers, one over the soft limit set below; the
  // test expects the open to succeed anyway.
  struct rlimit lim {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &lim), 0);
  // The skip leaves room above the soft limit under the hard limit.
  if (lim.rlim_max != RLIM_INFINITY && lim.rlim_max < 1100) GTEST_SKIP() << "hard descriptor limit too low";
  TempDir dir;
  const Bytes empty = packBytes(kRelease, {});
  const std::string digest = base::hexLower(sha256(empty));
  std::string packs;
  for (int k = 0; k < 1024; ++k) {
    const std::string name = fmt::format("p{:04}.pak", k);
    writeFile(dir / name, empty);
    packs += fmt::format(R"({}{{"name":"{}","sha256":"{}","size":80}})", k ? "," : "", name, digest);
  }
  writeCatalog(dir.path(), kRelease, R"({"release":8,"packs":[)" + packs + "]}");
  // Runs in a child process, so the lowered limit never reaches the rest of the tests. Exit code 3
  // means the limit could not be set, 1 a failed open (text on stderr), 2 a wrong reader count.
  EXPECT_EXIT(
      {
        struct rlimit low = lim;
        low.rlim_cur = 1024;
        if (::setrlimit(RLIMIT_NOFILE, &low) != 0) std::_Exit(3);
        auto rel = OpenInstalled(dir.path(), kRelease);
        if (!rel) {
          std::fprintf(stderr, "%s\n", rel.error().text().c_str());
          std::_Exit(1);
        }
        std::_Exit(rel->Readers.size() == 1025 ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace assetpack
