/*
 * Tests the artwork functions against in-memory file trees. It covers the order of OpenArtwork's
 * naming rules and how a missing or malformed atlas catalogue changes them. It also covers
 * decoding from PNG bytes and from picture files, the size limit on PNG pictures, lenient reading
 * of atlas layouts, and the checks of the sprite catalogue. PNG inputs come from libpng's
 * simplified writer, and withSize rewrites a header's size so the limit is hit without large data.
 * Each catalogue test also checks that writing and then parsing gives back equal records.
 */
#include "internal/artwork/artwork.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

namespace artwork {
namespace {

using base::Color;
using base::Rectangle;
using base::fs::MemoryFS;

// A tree of one file.
MemoryFS one(std::string name, std::string content) {
  // The transparent std::less<> comparator allows lookups by string_view without first building a
  // string.
  std::map<std::string, std::string, std::less<>> files;
  files.emplace(std::move(name), std::move(content));
  return MemoryFS(std::move(files));
}

// Folds a failed open into "error: " plus its text, so each case expects either content or an
// error as one string.
std::string readName(const base::Result<std::unique_ptr<base::fs::File>>& f) {
  if (!f) return "error: " + f.error().text();
  return *base::fs::ReadAll(**f);
}

TEST(OpenArtwork, NamingRules) {
  const std::string layouts =
      R"({"characters/ranger/walk.png": {"file": "packed/ranger-walk.png"},
          "shadows/boar/run.png": {"file": "packed/missing.png"}})";
  const MemoryFS fsys({
      {"atlas-layouts.json", layouts},
      {"packed/ranger-walk.png", "packed walk"},
      {"characters/ranger/walk.png", "full walk"},
      {"shadows/boar/run.png", "full run"},
      {"characters/ranger/idle.png", "own idle"},
      {"clothing/ranger/neutral/idle.png", "neutral idle"},
      {"characters/ranger-spear/idle.png", "own spear idle"},
      {"clothing/ranger-spear/neutral/idle.png", "neutral spear idle"},
      {"characters/rangers/idle.png", "own rangers idle"},
      {"clothing/rangers/neutral/idle.png", "not a class"},
      {"characters/wizard/idle.png", "own wizard idle"},
      {"assets/terrain/grass.png", "plain grass"},
      {"assets/sunrise/terrain/grass.png", "sunrise grass"},
      {"terrain/moss.png", "plain moss"},
      {"sunrise/terrain/moss.png", "sunrise moss"},
      {"terrain/moss.json", "moss doc"},
      {"sunrise/terrain/moss.json", "sunrise doc"},
      {"terrain/dirt.png", "plain dirt"},
  });
  // The atlas record wins over the full sheet. A record that names a missing file returns that
  // open error instead of falling back. "ranger-spear/..." skips the "ranger" class because the
  // character after the prefix is '-', not '/'. "rangers" matches no class. The wizard class has
  // no neutral sheet, so the loop stops and the character's own file answers. The sunrise rule
  // keeps an "assets/" prefix and applies only to .png names.
  struct Case {
    const char* name;
    std::string want;
  } cases[] = {
      {"characters/ranger/walk.png", "packed walk"},
      {"shadows/boar/run.png", "error: open packed/missing.png: file does not exist"},
      {"characters/ranger/idle.png", "neutral idle"},
      {"characters/ranger-spear/idle.png", "neutral spear idle"},
      {"characters/rangers/idle.png", "own rangers idle"},
      {"characters/wizard/idle.png", "own wizard idle"},
      {"assets/terrain/grass.png", "sunrise grass"},
      {"terrain/moss.png", "sunrise moss"},
      {"terrain/moss.json", "moss doc"},
      {"terrain/dirt.png", "plain dirt"},
      {"items/none.png", "error: open items/none.png: file does not exist"},
  };
  for (const auto& c : cases) EXPECT_EQ(readName(OpenArtwork(fsys, c.name)), c.want) << c.name;
  // Besides its text, the error must keep the NotExist kind that OpenArtwork's missing check and
  // its callers test.
  auto missing = OpenArtwork(fsys, "items/none.png");
  EXPECT_TRUE(missing.error().is(base::ErrorKind::NotExist));
}

TEST(OpenArtwork, AtlasCatalogueAbsentOrMalformed) {
  // With no catalogue, AtlasLayouts fails with NotExist, so the atlas rule is passed over for both
  // prefixes.
  const MemoryFS without({{"characters/ranger/walk.png", "full walk"}, {"clothing/rogue/boots/walk.png", "boots"}});
  EXPECT_EQ(readName(OpenArtwork(without, "characters/ranger/walk.png")), "full walk");
  EXPECT_EQ(readName(OpenArtwork(without, "clothing/rogue/boots/walk.png")), "boots");

  // A cut-off catalogue is a decisive error for any name under the three atlas prefixes, even
  // names with no file. A name outside those prefixes never reads the catalogue.
  const MemoryFS malformed(
      {{"atlas-layouts.json", "{\"a\": "}, {"characters/ranger/walk.png", "full walk"}, {"items/axe.png", "axe"}});
  for (const char* name : {"characters/ranger/walk.png", "clothing/x.png", "shadows/x.png"}) {
    auto f = OpenArtwork(malformed, name);
    ASSERT_FALSE(f) << name;
    EXPECT_TRUE(f.error().text().starts_with("json: ")) << f.error().text();
  }
  EXPECT_EQ(readName(OpenArtwork(malformed, "items/axe.png")), "axe");
}

// PNG bytes of a picture written with libpng.
std::string encodePNG(int w, int h, std::uint32_t format, const std::vector<std::uint8_t>& pix) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = format;
  // The first call, with a null buffer, only reports the size needed. The second writes into a
  // buffer of that size, and resize trims to the bytes written. A zero row stride means packed
  // rows.
  png_alloc_size_t size = 0;
  EXPECT_NE(png_image_write_to_memory(&image, nullptr, &size, 0, pix.data(), 0, nullptr), 0);
  std::string out(size, '\0');
  EXPECT_NE(png_image_write_to_memory(&image, out.data(), &size, 0, pix.data(), 0, nullptr), 0);
  out.resize(size);
  return out;
}

// A file that already holds a decoded picture, as a pack entry does.
class pictureFile : public base::fs::ImageFile {
 public:
  // Read always fails, so any result from DecodeImage or DecodeConfig must come from Image or
  // Config.
  base::Result<std::size_t> Read(std::span<std::uint8_t>) override { return base::failf("not bytes"); }
  base::Result<base::fs::FileInfo> Stat() const override { return base::fs::FileInfo{}; }
  base::Status Close() override { return {}; }
  base::Result<base::fs::ImageConfig> Config() const override { return base::fs::ImageConfig{base::Model::Gray, 3, 2}; }
  base::Result<std::unique_ptr<base::Image>> Image() override {
    return std::unique_ptr<base::Image>(std::make_unique<base::Gray>(Rectangle{0, 0, 3, 2}));
  }
};

TEST(Decode, PNGFilesAndPictureFiles) {
  const MemoryFS fsys({
      {"gray.png", encodePNG(2, 1, PNG_FORMAT_GRAY, {7, 200})},
      {"rgb.png", encodePNG(1, 1, PNG_FORMAT_RGB, {10, 20, 30})},
      {"rgba.png", encodePNG(1, 2, PNG_FORMAT_RGBA, {255, 0, 0, 128, 1, 2, 3, 0})},
      {"bad.png", "\x89PNG\r\n\x1a\nnot really"},
      {"text.png", "hello, this is not a picture"},
      {"short.png", "\x89PN"},
  });
  // An RGB PNG decodes as RGBA with full alpha. An RGBA PNG decodes as non-premultiplied NRGBA, so
  // its first pixel keeps its colour at alpha 128.
  struct Case {
    const char* name;
    base::Model model;
    int w, h;
    Color at00;
  } cases[] = {
      {"gray.png", base::Model::Gray, 2, 1, Color::gray(7)},
      {"rgb.png", base::Model::RGBA, 1, 1, Color::rgba(10, 20, 30, 255)},
      {"rgba.png", base::Model::NRGBA, 1, 2, Color::nrgba(255, 0, 0, 128)},
  };
  for (const auto& c : cases) {
    auto f = *fsys.Open(c.name);
    auto img = DecodeImage(*f);
    ASSERT_TRUE(img) << c.name << ": " << img.error().text();
    EXPECT_EQ((*img)->ColorModel(), c.model) << c.name;
    EXPECT_EQ((*img)->Bounds(), (Rectangle{0, 0, c.w, c.h})) << c.name;
    EXPECT_EQ((*img)->At(0, 0), c.at00) << c.name;
    // DecodeImage has read the first file to its end, so the header is read from a fresh open.
    auto g = *fsys.Open(c.name);
    auto cfg = DecodeConfig(*g);
    ASSERT_TRUE(cfg) << c.name;
    EXPECT_EQ(cfg->model, c.model);
    EXPECT_EQ(cfg->width, c.w);
    EXPECT_EQ(cfg->height, c.h);
  }
  // bad.png has the PNG signature and a broken body, text.png has no signature, and short.png
  // stops partway through the signature.
  for (const char* bad : {"bad.png", "text.png", "short.png"}) {
    auto f = *fsys.Open(bad);
    auto img = DecodeImage(*f);
    ASSERT_FALSE(img) << bad;
    auto g = *fsys.Open(bad);
    EXPECT_FALSE(DecodeConfig(*g)) << bad;
  }
  EXPECT_EQ(DecodeConfig(**fsys.Open("text.png")).error().text(), "png: invalid format: not a PNG file");
  // DecodeConfig passes on whatever bytes it gets before end of file. A file shorter than the
  // 33-byte header is therefore reported by the header reader as unexpected EOF.
  EXPECT_EQ(DecodeConfig(**fsys.Open("short.png")).error().text(), "unexpected EOF");

  // The 3 by 2 grey picture can only come from the file's own Image and Config.
  pictureFile pf;
  auto img = DecodeImage(pf);
  ASSERT_TRUE(img);
  EXPECT_EQ((*img)->Bounds(), (Rectangle{0, 0, 3, 2}));
  EXPECT_EQ(DecodeConfig(pf)->width, 3);
}

// The PNG with its header's width and height replaced (the header's checksum made good);
// the picture data stays that of the original.
std::string withSize(std::string png, std::uint32_t w, std::uint32_t h) {
  // Bytes 16 to 23 are the IHDR width and height, written big-endian one byte at a time.
  for (int k = 0; k < 4; ++k) {
    png[16 + k] = static_cast<char>(w >> (24 - 8 * k));
    png[20 + k] = static_cast<char>(h >> (24 - 8 * k));
  }
  // Recomputes the PNG CRC-32 bit by bit with the reflected polynomial, over the chunk type and
  // data (bytes 12 to 28). It stores the result big-endian at bytes 29 to 32 so that the header
  // still checks.
  std::uint32_t c = 0xffffffffu;
  for (int k = 12; k < 29; ++k) {  // the chunk type and its 13 bytes of data
    c ^= static_cast<unsigned char>(png[k]);
    for (int b = 0; b < 8; ++b) c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
  }
  c ^= 0xffffffffu;
  for (int k = 0; k < 4; ++k) png[29 + k] = static_cast<char>(c >> (24 - 8 * k));
  return png;
}

TEST(Decode, PicturesOverOneGibibyteAreRefusedBeforeDecoding) {
  // Grey pictures take a byte a pixel, every other kind four.
  struct Case {
    std::string png;
    const char* error;  // empty: the header is accepted and decoding goes on
  } cases[] = {
      {withSize(encodePNG(1, 1, PNG_FORMAT_GRAY, {0}), 32768, 32769), "png: image too large: 32768x32769"},
      {withSize(encodePNG(1, 1, PNG_FORMAT_RGB, {0, 0, 0}), 16384, 16385), "png: image too large: 16384x16385"},
      {withSize(encodePNG(1, 1, PNG_FORMAT_GA, {0, 0}), 16384, 16385), "png: image too large: 16384x16385"},
      {withSize(encodePNG(1, 1, PNG_FORMAT_RGBA, {0, 0, 0, 0}), 1000000, 1000000),
       "png: image too large: 1000000x1000000"},
      {withSize(encodePNG(1, 1, PNG_FORMAT_GRAY, {0}), 2, 1), ""},
  };
  // Each size is one row past the limit. 32768 by 32769 grey is 1073774592 bytes, and 16384 by
  // 16385 at four bytes is 1073807360, both over 2^30 = 1073741824. Grey with alpha counts four
  // bytes. The last case claims 2 by 1 over data for 1 by 1, so it passes the limit and must fail
  // in decoding.
  for (const Case& c : cases) {
    MemoryFS fsys = one("big.png", c.png);
    auto config = DecodeConfig(**fsys.Open("big.png"));
    ASSERT_TRUE(config) << config.error().text();  // the header itself is sound
    auto img = DecodeImage(**fsys.Open("big.png"));
    ASSERT_FALSE(img) << config->width << "x" << config->height;
    if (*c.error != 0) {
      EXPECT_EQ(img.error().text(), c.error);
    } else {
      EXPECT_NE(img.error().text().find("png: "), std::string::npos) << img.error().text();
    }
  }
}

TEST(AtlasLayouts, ReadsRecordsLeniently) {
  // The unknown "note" field does no harm, and of the two records under one name the later one,
  // "p/b.png", is kept.
  const MemoryFS fsys =
      one("atlas-layouts.json",
          R"({"characters/a/idle.png": {"file": "p/a.png", "FRAME_SIZE": [64, 48], "source_columns": 8,
                              "count": 16, "crop": [1, 2, 30, 40], "columns": 4, "note": "ignored"},
                            "characters/a/idle.png": {"file": "p/b.png", "frame_size": [64, 48], "source_columns": 8,
                              "count": 16, "crop": [1, 2, 30, 40], "columns": 4}})");
  auto layouts = AtlasLayouts(fsys);
  ASSERT_TRUE(layouts) << layouts.error().text();
  ASSERT_EQ(layouts->size(), 1u);
  const poseatlas::Layout& l = layouts->at("characters/a/idle.png");
  EXPECT_EQ(l.File, "p/b.png");
  EXPECT_EQ(l.Frame, (std::array<std::int64_t, 2>{64, 48}));
  EXPECT_EQ(l.Crop, (std::array<std::int64_t, 4>{1, 2, 30, 40}));
  EXPECT_EQ(*ParseAtlasLayouts(WriteAtlasLayouts(*layouts)), *layouts);

  // An absent catalogue keeps the file system's NotExist kind, which lets OpenArtwork's atlas rule
  // fall through.
  EXPECT_TRUE(AtlasLayouts(MemoryFS()).error().is(base::ErrorKind::NotExist));
  // A top-level array, a string count, a fractional crop, a record that is a number and a
  // truncated document all fail with a json error.
  for (const char* bad : {"[1]", R"({"x": {"count": "many"}})", R"({"x": {"crop": [1.5]}})", R"({"x": 3})", "{"}) {
    auto r = ParseAtlasLayouts(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_TRUE(r.error().text().starts_with("json: ")) << r.error().text();
  }
}

TEST(SpriteCatalog, Rules) {
  const std::string good = R"("size": [20, 10], "source_size": [40, 20], "source_crop": [0, 0, 40, 20])";
  // A null err means the document must be accepted. 4294967336 is 40 + 2^32, so a crop truncated
  // to 32 bits would wrap to exactly the source width of 40 and pass. 64-bit checking rejects it.
  struct Case {
    const char* name;
    std::string doc;
    const char* err;
  } cases[] = {
      {"valid", R"({"version": 1, "sprites": {"oak": {)" + good + R"(, "anchor": [0, 1], "pixels_per_foot": 3.5}}})",
       nullptr},
      {"no sprites", R"({"version": 1})", nullptr},
      {"version 2", R"({"version": 2, "sprites": {}})", "invalid sprite catalog version"},
      // Whole numbers are 64-bit: past 32 bits they meet the rules, not a range error.
      {"version 2^32 + 1", R"({"version": 4294967297, "sprites": {}})", "invalid sprite catalog version"},
      {"crop 2^32 past the source",
       R"({"version": 1, "sprites": {"oak": {"size": [20, 10], "source_size": [40, 20], "source_crop": [0, 0, 4294967336, 20]}}})",
       "oak: invalid sprite dimensions or crop"},
      {"sizes past 32 bits",
       R"({"version": 1, "sprites": {"oak": {"size": [4294967296, 1], "source_size": [8589934592, 20], "source_crop": [0, 0, 8589934592, 20]}}})",
       nullptr},
      {"no version", R"({"sprites": {}})", "invalid sprite catalog version"},
      {"negative calibration", R"({"version": 1, "sprites": {"oak": {)" + good + R"(, "pixels_per_foot": -1}}})",
       "oak: invalid pixels_per_foot calibration"},
      {"crop past source",
       R"({"version": 1, "sprites": {"oak": {"size": [20, 10], "source_size": [40, 20], "source_crop": [0, 0, 41, 20]}}})",
       "oak: invalid sprite dimensions or crop"},
      {"empty crop",
       R"({"version": 1, "sprites": {"oak": {"size": [20, 10], "source_size": [40, 20], "source_crop": [5, 0, 5, 20]}}})",
       "oak: invalid sprite dimensions or crop"},
      {"zero size",
       R"({"version": 1, "sprites": {"oak": {"size": [0, 10], "source_size": [40, 20], "source_crop": [0, 0, 40, 20]}}})",
       "oak: invalid sprite dimensions or crop"},
      {"anchor above 1", R"({"version": 1, "sprites": {"oak": {)" + good + R"(, "anchor": [0.5, 1.01]}}})",
       "oak: invalid sprite anchor"},
      {"negative anchor", R"({"version": 1, "sprites": {"oak": {)" + good + R"(, "anchor": [-0.1, 0]}}})",
       "oak: invalid sprite anchor"},
      {"anchor of the wrong kind", R"({"version": 1, "sprites": {"oak": {)" + good + R"(, "anchor": "low"}}})",
       "json: cannot read string as an array in sprite oak.anchor"},
      {"sprites of the wrong kind", R"({"version": 1, "sprites": []})",
       "json: cannot read array as an object in sprite catalog.sprites"},
  };
  for (const auto& c : cases) {
    // Rule errors name the sprite, while JSON errors carry the path through the document. Both
    // reach the caller as they are.
    auto r = ReadSpriteCatalog(one("sprites.json", c.doc), "sprites.json");
    if (c.err == nullptr) {
      EXPECT_TRUE(r) << c.name << ": " << r.error().text();
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().text(), c.err) << c.name;
    }
  }
  auto valid = ParseSpriteCatalog(cases[0].doc);
  ASSERT_TRUE(valid);
  // oak's crop is 40 by 20, so Aspect gives 40 / 20 = 2.
  EXPECT_DOUBLE_EQ(valid->Sprites.at("oak").Aspect(), 2.0);
  // The crop of 8589934592 by 20 is subtracted in 64 bits, so Aspect equals the exact double
  // division.
  auto huge = ParseSpriteCatalog(cases[5].doc);
  ASSERT_TRUE(huge) << cases[5].name;
  EXPECT_EQ(huge->Sprites.at("oak").Aspect(), 8589934592.0 / 20);
  EXPECT_EQ(*ParseSpriteCatalog(WriteSpriteCatalog(*valid)), *valid);
  // With PixelsPerFoot 0 the written record has no pixels_per_foot key, and the output has no
  // spaces.
  SpriteCatalog plain{1, {{"fern", SpriteMetadata{0, {2, 2}, {2, 2}, {0, 0, 2, 2}, {0.5, 1}}}}};
  EXPECT_EQ(
      WriteSpriteCatalog(plain),
      R"({"version":1,"sprites":{"fern":{"size":[2,2],"source_size":[2,2],"source_crop":[0,0,2,2],"anchor":[0.5,1]}}})");
  // A missing catalogue file keeps the NotExist kind instead of becoming a rule error.
  EXPECT_TRUE(ReadSpriteCatalog(MemoryFS(), "sprites.json").error().is(base::ErrorKind::NotExist));
}

}  // namespace
}  // namespace artwork
