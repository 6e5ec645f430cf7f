/*
 * Exercises LoadFS on an in-memory area tree. Fixture starts from the valid test definition and,
 * in build(), writes area.json, the masks, variations, sprite catalog and every named picture
 * under "test-area/", skipping files a test has kept or dropped. pictureTree serves each file
 * either as bytes or as an already decoded picture behind ImageFile, counts opens and decodes, and
 * can swap a file's bytes after its first open. Tests edit a fresh fixture before build(), then
 * load and check the map or the error.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <variant>

#include "game/world/world_testing.h"
#include "internal/artwork/artwork.h"

using namespace world;
using world::testing::paintMask;
using world::testing::validDefinition;

namespace {

// ---- a file tree serving decoded pictures, as the release's area files do --------------

using Picture = std::shared_ptr<const base::Raster>;

// A decoded picture served as a file: Read always fails, so a loader must take header and pixels
// through Config and Image.
class pictureFile : public base::fs::ImageFile {
 public:
  pictureFile(std::string name, Picture p) : name_(std::move(name)), picture_(std::move(p)) {}
  base::Result<std::size_t> Read(std::span<std::uint8_t>) override { return base::failf("not readable: {}", name_); }
  base::Result<base::fs::FileInfo> Stat() const override { return base::fs::FileInfo{name_, 0, 0444, false}; }
  base::Status Close() override { return {}; }
  // The header comes from the picture's bounds and model, with no decoding.
  base::Result<base::fs::ImageConfig> Config() const override {
    const auto b = picture_->Bounds();
    return base::fs::ImageConfig{picture_->ColorModel(), b.dx(), b.dy()};
  }
  // Counts the decode through the shared counter, which must be set first, as pictureTree::Open
  // does, and returns a view over the same pixels and owner rather than a copy; any model other
  // than Gray and RGBA is served as NRGBA.
  base::Result<std::unique_ptr<base::Image>> Image() override {
    ++*decodes;
    const auto r = picture_->Rect;
    switch (picture_->ColorModel()) {
      case base::Model::Gray:
        return std::make_unique<base::Gray>(r, picture_->Pix, picture_->Stride, picture_->owner);
      case base::Model::RGBA:
        return std::make_unique<base::RGBA>(r, picture_->Pix, picture_->Stride, picture_->owner);
      default:
        return std::make_unique<base::NRGBA>(r, picture_->Pix, picture_->Stride, picture_->owner);
    }
  }
  std::shared_ptr<int> decodes;

 private:
  std::string name_;
  Picture picture_;
};

// A plain file over its own bytes.
class bytesFile : public base::fs::File {
 public:
  // Unlike the loader's reader, this one owns its bytes.
  explicit bytesFile(std::string bytes) : bytes_(std::move(bytes)) {}
  base::Result<std::size_t> Read(std::span<std::uint8_t> buf) override {
    const std::size_t n = std::min(buf.size(), bytes_.size() - pos_);
    std::memcpy(buf.data(), bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  base::Result<base::fs::FileInfo> Stat() const override {
    return base::fs::FileInfo{"file", static_cast<std::int64_t>(bytes_.size()), 0444, false};
  }
  base::Status Close() override { return {}; }

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
};

class pictureTree : public base::fs::FS {
 public:
  // Keyed by full path, folder included; a string entry is served as bytes, a Picture as an
  // ImageFile. std::less<> allows lookup by string_view.
  std::map<std::string, std::variant<std::string, Picture>, std::less<>> files;
  std::shared_ptr<int> decodes = std::make_shared<int>(0);
  // Files whose bytes change after their first open, as a file being replaced would.
  std::map<std::string, std::string, std::less<>> replacedAfterOpen;
  // Mutable because Open is const; every call counts, failed ones included.
  mutable std::map<std::string, int, std::less<>> opens;

  base::Result<std::unique_ptr<base::fs::File>> Open(std::string_view name) const override {
    // The count rises before the lookup, so from the second open on, a replaced file answers with
    // its replacement bytes.
    if (++opens[std::string(name)] > 1) {
      if (auto later = replacedAfterOpen.find(name); later != replacedAfterOpen.end()) {
        return std::make_unique<bytesFile>(later->second);
      }
    }
    auto it = files.find(name);
    // An invalid or unknown path answers a not-exist error.
    if (!base::fs::ValidPath(name) || it == files.end()) return base::fail(base::fs::NotExistError(name));
    if (const auto* p = std::get_if<Picture>(&it->second)) {
      auto f = std::make_unique<pictureFile>(std::string(name), *p);
      f->decodes = decodes;
      return f;
    }
    // Byte files pass through a one-entry MemoryFS so reading behaves as that file system's does,
    // then are served as an owning bytesFile.
    std::map<std::string, std::string, std::less<>> one;
    one[std::string(name)] = std::get<std::string>(it->second);
    auto file = base::fs::MemoryFS(one).ReadFile(name);
    if (!file) return base::fail(file.error());
    return std::make_unique<bytesFile>(std::move(*file));
  }
};

Picture gray(int w, int h, std::uint8_t v = 0) {
  auto g = std::make_shared<base::Gray>(base::Rectangle{0, 0, w, h});
  std::fill(g->Pix.begin(), g->Pix.end(), v);
  return g;
}

// Colour channels are min(a, 90) and alpha is a, so an opaque picture is (90, 90, 90, 255)
// everywhere, the colour CompleteMap reads back from a variation.
Picture rgba(int w, int h, std::uint8_t a = 255) {
  auto g = std::make_shared<base::RGBA>(base::Rectangle{0, 0, w, h});
  for (std::size_t i = 0; i < g->Pix.size(); i += 4) {
    g->Pix[i] = g->Pix[i + 1] = g->Pix[i + 2] = std::min<std::uint8_t>(a, 90);
    g->Pix[i + 3] = a;
  }
  return g;
}

// A PNG file of a grey picture (the file systems of tests and tools may hold PNG).
std::string pngGray(int w, int h, std::uint8_t v) {
  // Built with libpng's simplified API: the first write with no buffer only reports the size, the
  // second writes, and the string is cut to the size written.
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_GRAY;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), v);
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::string out(size, '\0');
  png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
  out.resize(size);
  return out;
}

// The vendor's stall is calibrated: 100 crop pixels tall at 200 units of size.
constexpr double kStallPixelsPerFoot = 100 * 16 / (0.7071067811865476 * 200);

// Size, source size and crop are all w by h from the origin, so the loader's crop height is h; ppf
// 0 leaves the sprite uncalibrated.
artwork::SpriteMetadata sprite(int w, int h, double ppf = 0) {
  artwork::SpriteMetadata s;
  s.PixelsPerFoot = ppf;
  s.Size = {w, h};
  s.SourceSize = {w, h};
  s.Crop = {0, 0, w, h};
  s.Anchor = {0.5, 1};
  return s;
}

// A loadable area "test-area": the valid definition with every picture it names.
struct Fixture {
  Definition definition = validDefinition();
  std::shared_ptr<pictureTree> tree = std::make_shared<pictureTree>();
  artwork::SpriteCatalog catalog;
  // All dry until the constructor paints the pond.
  base::Gray water = world::testing::filledMask(0);

  Fixture() {
    catalog.Version = 1;
    // Every sprite starts 64 by 128 and uncalibrated; the stall is then replaced by a 120 by 100
    // calibrated one.
    for (const auto& [name, path] : definition.Sprites) catalog.Sprites[name] = sprite(64, 128);
    catalog.Sprites["stall"] = sprite(120, 100, kStallPixelsPerFoot);
    // A pond for the fish at (500, 3500).
    paintMask(water, 4096, 4096, 380, 3380, 620, 3620, 255);
  }

  // Files under a kept or dropped path are never overwritten, so build() cannot undo a test's
  // setup.
  void put(const std::string& path, std::variant<std::string, Picture> file) {
    const std::string name = "test-area/" + path;
    if (!overridden.contains(name)) tree->files[name] = std::move(file);
  }
  // A file that build() leaves as it is.
  void keep(const std::string& path, std::variant<std::string, Picture> file) {
    // Written before the path is marked, so this one write still goes through.
    put(path, std::move(file));
    overridden.insert("test-area/" + path);
  }
  // A file that build() does not write.
  void drop(const std::string& path) { overridden.insert("test-area/" + path); }
  std::set<std::string> overridden;

  std::shared_ptr<pictureTree> build() {
    // Pictures are immutable: the big ones are made once for every test.
    static const Picture blankMask = gray(1024, 1024), variation = rgba(512, 384), terrain = rgba(256, 256);
    const Definition& d = definition;
    // Serialised at build time, so a setup's edits to the definition are what gets loaded.
    put("area.json", WriteDefinition(d).value());
    put(d.Masks.Dirt, blankMask);
    put(d.Masks.Stone, blankMask);
    // The water mask is copied at build time, so a setup's paintMask on f.water takes effect.
    put(d.Masks.Water, std::make_shared<base::Gray>(water));
    for (const auto* p : {&d.Variations.Grass, &d.Variations.Dirt, &d.Variations.Stone}) put(*p, variation);
    // Likewise the catalog, so a setup may change its version, remove sprites or recalibrate.
    put(d.SpriteCatalog, artwork::WriteSpriteCatalog(catalog));
    for (const auto& [name, path] : d.Sprites) {
      // Sprite pictures take their size from the catalog so they agree with it, unless the path
      // already holds a file.
      if (!tree->files.contains("test-area/" + path)) {
        const auto& s = catalog.Sprites[name];
        put(path, rgba(s.Size[0], s.Size[1]));
      }
    }
    for (const auto* p : {&d.Terrain.Grass, &d.Terrain.Dirt, &d.Terrain.Stone}) put(*p, terrain);
    // Patches default to 64 by 64 colour and shadows to 32 by 32 grey, both within the loader's
    // checks.
    for (const auto& [name, a] : d.GroundPatchAssets) {
      if (!tree->files.contains("test-area/" + a.Path)) put(a.Path, rgba(64, 64));
    }
    for (const auto& [name, m] : d.ShadowMasks) {
      if (!tree->files.contains("test-area/" + m.Path)) put(m.Path, gray(32, 32));
    }
    return tree;
  }
};

}  // namespace

TEST(Load, CompleteMap) {
  Fixture f;
  f.definition.Objects.push_back(f.definition.Objects[0]);  // scenery between the plants
  Object second = f.definition.Objects[2];
  second.ForageID = "bush-2";
  second.X = 2300;
  // Objects 2 and 5 are the plants: index 4 is the copied scenery and 5 the new bush at x 2300.
  f.definition.Objects.push_back(second);
  auto m = LoadFS(f.build(), "test-area");
  ASSERT_TRUE(m.has_value()) << m.error().text();
  EXPECT_EQ(m->ForagePlants, (std::vector<std::size_t>{2, 5}));
  // Net IDs count 1, 2 in plant order; other objects keep 0.
  EXPECT_EQ(m->ForagePlant(0).ForageNetID, 1u);
  EXPECT_EQ(m->ForagePlant(1).ForageNetID, 2u);
  EXPECT_EQ(m->Objects[0].ForageNetID, 0u);
  ASSERT_EQ(m->Vendors.size(), 1u);
  EXPECT_EQ(m->Vendors[0].VendorID, "grocer");
  EXPECT_EQ(m->SpriteAssets.size(), m->Sprites.size());
  EXPECT_EQ(m->SpriteAssets.at("stall").Path, "assets/sprites/stall.png");
  EXPECT_EQ(m->SpriteAssets.at("stall").Metadata.Size, (std::array<std::int64_t, 2>{120, 100}));
  EXPECT_EQ(m->Water.Bounds(), (base::Rectangle{0, 0, 1024, 1024}));
  EXPECT_EQ(m->Variations[2].Bounds(), (base::Rectangle{0, 0, 512, 384}));
  EXPECT_EQ(m->Variations[0].At(5, 5), base::Color::rgba(90, 90, 90, 255));
  EXPECT_EQ(m->TerrainAsset(1).second, "assets/terrain/dirt.png");
  ASSERT_TRUE(m->TerrainAsset(2).first);
  EXPECT_TRUE(m->TerrainAsset(2).first->Open("assets/terrain/stone.png").has_value());
  // Ground patch pictures come from the same file system as the terrain.
  EXPECT_EQ(m->GroundPatchFiles(), m->TerrainAsset(0).first);
  EXPECT_TRUE(m->Walkable(m->Spawn.X, m->Spawn.Y));
  EXPECT_FALSE(m->Walkable(500, 3500));  // the pond

  // The boar preview runs on a copy: its plants are its own.
  Map copy = *m;
  copy.Wildlife.clear();
  copy.ForagePlant(1).ForageRemaining = 12;
  // The original's plant is untouched, and the copy's bush-2 is within reach at (2300, 2040).
  EXPECT_EQ(m->ForagePlant(1).ForageRemaining, 0);
  EXPECT_EQ(copy.ForageInReach("bush-2", 2300, 2040)->ForageRemaining, 12);
}

TEST(Load, LoadingCompanions) {
  Fixture f;
  f.definition.GroundPatches = {
      {"moss", 1200, 1300, 256, 0.8}, {"moss", 100, 100, 64, 1}, {"moss", 1700, 1300, 200, 1}};
  f.definition.Landmarks = {{"Old Oak", 1000, 1000}, {"Mill", 1000, 3000}, {"Well", 3000, 1000}};
  auto m = LoadFS(f.build(), "test-area");
  ASSERT_TRUE(m.has_value()) << m.error().text();

  std::vector<int> list = {7};
  // Patch 0 at x 1200 of size 256 ends at 1328 and patch 2 at 1700 of size 200 starts at 1600, so
  // a rectangle touching both edges picks both and keeps the 7 already in the list.
  m->AppendGroundPatches(list, Rect{1328, 1300, 1600, 1301});  // touches patch 0's east edge
  EXPECT_EQ(list, (std::vector<int>{7, 0, 2}));
  list.clear();
  m->AppendGroundPatches(list, Rect{0, 0, 4096, 4096});
  EXPECT_EQ(list, (std::vector<int>{0, 1, 2}));
  list.clear();
  // Half a unit inside each edge reaches neither patch.
  m->AppendGroundPatches(list, Rect{1328.5, 1300, 1599, 1301});
  EXPECT_TRUE(list.empty());

  // Landmark reach: 1000 away counts, exactly 1100 does not.
  EXPECT_EQ(m->Location(1000, 1000), "Old Oak");
  EXPECT_EQ(m->Location(2000, 2000), "Test Area");  // 1414 from the nearest
  EXPECT_EQ(m->Location(2000, 1000), "Old Oak");    // equal distance: the earlier
  EXPECT_EQ(m->Location(4100, 1000), "Test Area");  // exactly 1100 from the Well

  EXPECT_EQ(m->EffectiveWeapon("woodland-spear"), "woodland-spear");
  Map disarmed = *m;
  disarmed.ForceDisarmed = true;
  // Disarming removes the spear and the bow but keeps the fishing rod.
  EXPECT_EQ(disarmed.EffectiveWeapon("woodland-spear"), "");
  EXPECT_EQ(disarmed.EffectiveWeapon("woodland-bow"), "");
  EXPECT_EQ(disarmed.EffectiveWeapon("fishing-rod"), "fishing-rod");

  // Pose at time 0 sits one roam radius east of the centre, and Bounds pad by 50 × 1.12 + 20 = 76,
  // the loader's reach.
  const AmbientFish fish{100, 200, 20, 50, 0};
  const auto pose = fish.Pose(0);
  EXPECT_DOUBLE_EQ(pose.X, 150);
  EXPECT_DOUBLE_EQ(pose.Y, 200);
  EXPECT_DOUBLE_EQ(pose.Heading, std::atan2(0.9, 0.24));
  EXPECT_EQ(fish.Bounds(), (Rect{100 - 76, 200 - 76, 100 + 76, 200 + 76}));
  // Variation tiles are 512 by 384: tile 1 sits right of tile 0, tile 2 below it.
  EXPECT_EQ(VariationOffset(0), (std::pair{0, 0}));
  EXPECT_EQ(VariationOffset(1), (std::pair{512, 0}));
  EXPECT_EQ(VariationOffset(2), (std::pair{0, 384}));
  // Layer names the terrain index; an unknown terrain answers -1.
  EXPECT_EQ((GroundPatchAsset{"p", "stone"}).Layer(), 2);
  EXPECT_EQ((GroundPatchAsset{"p", "mud"}).Layer(), -1);
}

TEST(Load, EmptyIdentifierMeansTheDefaultArea) {
  Fixture f;
  f.definition = validDefinition("lantern-woodlands");
  auto tree = f.build();
  // The fixture writes under "test-area/": move the folder.
  auto moved = std::make_shared<pictureTree>();
  // substr(10) drops the "test-area/" prefix.
  for (auto& [name, v] : tree->files) moved->files["lantern-woodlands/" + name.substr(10)] = v;
  EXPECT_TRUE(LoadFS(moved, "lantern-woodlands").has_value());
  // The id names the folder read, so the moved tree has no test-area.
  auto missing = LoadFS(moved, "test-area");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().is(base::ErrorKind::NotExist));
}

// Each case edits a fresh fixture; an empty want means the area must load, any other the exact
// error text.
TEST(Load, EveryCheckHasItsMessage) {
  using Setup = std::function<void(Fixture&)>;
  struct Case {
    const char* name;
    Setup setup;
    std::string want;  // empty: the area loads
  };
  const std::vector<Case> cases = {
      {"colour mask", [](Fixture& f) { f.keep("assets/masks/dirt.png", rgba(1024, 1024)); },
       "assets/masks/dirt.png: mask must be 1024x1024 8-bit grayscale"},
      {"short mask", [](Fixture& f) { f.keep("assets/masks/stone.png", gray(1024, 1023)); },
       "assets/masks/stone.png: mask must be 1024x1024 8-bit grayscale"},
      {"not a picture", [](Fixture& f) { f.keep("assets/masks/dirt.png", std::string("not a png, no")); },
       "assets/masks/dirt.png: png: invalid format: not a PNG file"},
      {"PNG mask", [](Fixture& f) { f.keep("assets/masks/dirt.png", pngGray(1024, 1024, 0)); }, ""},
      {"wide PNG", [](Fixture& f) { f.keep("assets/masks/dirt.png", pngGray(8193, 1, 0)); },
       "assets/masks/dirt.png: PNG exceeds runtime image limits"},
      {"translucent variation",
       [](Fixture& f) {
         // A fresh picture, not the shared static one, with only the last pixel's alpha at 254:
         // every pixel is checked.
         auto v = std::const_pointer_cast<base::Raster>(rgba(512, 384));
         v->Pix[v->PixOffset(511, 383) + 3] = 254;
         f.keep("assets/variation/dirt.png", Picture(v));
       },
       "assets/variation/dirt.png: variation must be opaque"},
      {"grey variation", [](Fixture& f) { f.keep("assets/variation/dirt.png", gray(512, 384, 40)); }, ""},
      {"small variation", [](Fixture& f) { f.keep("assets/variation/stone.png", rgba(512, 383)); },
       "assets/variation/stone.png: variation must be 512x384 RGB"},
      {"broken catalogue", [](Fixture& f) { f.catalog.Version = 2; },
       "assets/sprites.json: invalid sprite catalog version"},
      {"sprite missing from the catalogue", [](Fixture& f) { f.catalog.Sprites.erase("rock"); },
       "sprite rock missing from assets/sprites.json"},
      {"sprite a pixel taller", [](Fixture& f) { f.keep("assets/sprites/rock.png", rgba(64, 129)); },
       "assets/sprites/rock.png: PNG dimensions disagree with sprite catalog"},
      {"picture 8192 wide",
       [](Fixture& f) {
         // Exactly at the limit passes, provided the catalog agrees with the picture.
         f.catalog.Sprites["rock"] = sprite(8192, 1);
         f.keep("assets/sprites/rock.png", gray(8192, 1));
       },
       ""},
      {"picture 8193 wide",
       [](Fixture& f) {
         // One past the limit fails on the header, before the catalog sizes are compared.
         f.catalog.Sprites["rock"] = sprite(8193, 1);
         f.keep("assets/sprites/rock.png", gray(8193, 1));
       },
       "assets/sprites/rock.png: PNG exceeds runtime image limits"},
      {"terrain missing", [](Fixture& f) { f.drop("assets/terrain/stone.png"); },
       "assets/terrain/stone.png: open assets/terrain/stone.png: file does not exist"},
      {"patch of 512", [](Fixture& f) { f.keep("assets/patches/moss.png", rgba(512, 512)); }, ""},
      {"patch not square", [](Fixture& f) { f.keep("assets/patches/moss.png", rgba(256, 255)); },
       "assets/patches/moss.png: ground patches must be square and at most 512 pixels"},
      {"patch too big", [](Fixture& f) { f.keep("assets/patches/moss.png", rgba(513, 513)); },
       "assets/patches/moss.png: ground patches must be square and at most 512 pixels"},
      {"shadow over budget and in colour", [](Fixture& f) { f.keep("assets/shadows/tree.png", rgba(600, 10)); },
       "tree: shadow mask exceeds 512-pixel budget"},
      {"shadow in colour", [](Fixture& f) { f.keep("assets/shadows/tree.png", rgba(60, 10)); },
       "tree: shadow mask must be 8-bit grayscale opacity"},
      {"vendor uncalibrated", [](Fixture& f) { f.catalog.Sprites["stall"].PixelsPerFoot = 0; },
       "vendor grocer: artwork requires a measured pixels_per_foot calibration"},
      {"tree on an uncalibrated sprite", [](Fixture& f) { f.definition.Objects[0].Size = 77; }, ""},
      {"calibration off by 2e-6", [](Fixture& f) { f.definition.Objects[3].Size += 2e-6 / 0.7071067811865476; },
       "object 3: size disagrees with calibrated physical artwork scale"},
      {"calibration off by 5e-7", [](Fixture& f) { f.definition.Objects[3].Size += 5e-7 / 0.7071067811865476; }, ""},
      {"spawn in water",
       [](Fixture& f) {
         f.definition.Spawn = {500, 3500};
       },
       "area test-area: spawn is blocked"},
      {"spawn in a tree",
       [](Fixture& f) {
         // The tree's collider ends at y 1220, so this spawn is 10 clear, less than the player
         // radius of 18.
         f.definition.Spawn = {1000, 1230};
       },
       "area test-area: spawn is blocked"},
      {"boar home in a tree",
       [](Fixture& f) {
         f.definition.Wildlife[1].X = 1000;
         f.definition.Wildlife[1].Y = 1234.5;  // clear of the tree by 14.5 < 14.56 (level 2 is 12.88)
         f.definition.Wildlife[1].Level = 3;
       },
       "wildlife 1: spawn is blocked"},
      {"rabbit home beside the tree",
       [](Fixture& f) {
         f.definition.Wildlife[0].X = 1000;
         f.definition.Wildlife[0].Y = 1225.625;  // 5.625 from the trunk, radius 5.6
       },
       ""},
      {"fish near the shore", [](Fixture& f) { paintMask(f.water, 4096, 4096, 600, 3400, 604, 3404, 254); },
       "ambient fish 0: swimming bounds must remain in water"},
      {"fish by the area's edge",
       [](Fixture& f) {
         f.definition.AmbientFish[0] = {27, 3500, 8, 16, 0};  // its padded cells reach column -1
         // h = 16 × 1.12 + 8 = 25.92 leaves x 1.08, column 0, so the padded column -1 is off the
         // mask even though water reaches x 0.
         paintMask(f.water, 4096, 4096, 0, 3380, 620, 3620, 255);
       },
       "ambient fish 0: swimming bounds must remain in water"},
  };
  for (const auto& c : cases) {
    Fixture f;
    c.setup(f);
    auto got = LoadFS(f.build(), "test-area");
    if (c.want.empty()) {
      EXPECT_TRUE(got.has_value()) << c.name << ": " << (got ? "" : got.error().text());
    } else {
      ASSERT_FALSE(got.has_value()) << c.name;
      EXPECT_EQ(got.error().text(), c.want) << c.name;
    }
  }
}

TEST(Load, APictureIsCheckedAndDecodedFromOneOpen) {
  // The dirt mask is a fine 1024 by 1024 picture when first opened; any later open finds
  // other bytes. The mask loaded is the one whose header was checked.
  std::string cut = pngGray(1024, 1024, 7);
  // Only the first half of a valid PNG remains.
  cut.resize(cut.size() / 2);
  struct Case {
    const char* name;
    std::string later;
  } cases[] = {
      {"past the size limits", pngGray(8193, 1, 7)},
      {"body cut short", cut},
      {"another picture", pngGray(1024, 1024, 200)},
  };
  for (const Case& c : cases) {
    Fixture f;
    // A byte file, so the loader takes the read-everything path rather than ImageFile.
    f.keep("assets/masks/dirt.png", pngGray(1024, 1024, 7));
    f.tree->replacedAfterOpen["test-area/assets/masks/dirt.png"] = c.later;
    auto m = LoadFS(f.build(), "test-area");
    if (!m) {
      ADD_FAILURE() << c.name << ": " << m.error().text();
      continue;
    }
    EXPECT_EQ(m->Dirt.At(512, 512), base::Color::gray(7)) << c.name;
    // The picture is opened once, so the replacement bytes are never seen.
    EXPECT_EQ(f.tree->opens["test-area/assets/masks/dirt.png"], 1) << c.name;
  }
}

TEST(Load, SceneryAtlasInsteadOfSpritePictures) {
  Fixture f;
  f.definition = world::testing::validInterior();
  sceneryatlas::Layout atlas;
  atlas.Path = "assets/scenery.png";
  int x = 0;
  for (const auto& [name, path] : f.definition.Sprites) {
    const auto& s = f.catalog.Sprites[name];
    // Regions are laid side by side, each as wide and tall as its catalog size.
    atlas.Regions[name] = {x, 0, x + s.Size[0], s.Size[1]};
    x += s.Size[0];
  }
  // 128 is the tallest sprite's height, the 64 by 128 default.
  atlas.Size = {x, 128};
  f.definition.SpriteAtlas = atlas;
  f.keep(atlas.Path, rgba(x, 128));
  // A sprite picture of the wrong size is never opened.
  f.keep("assets/sprites/rock.png", rgba(3, 3));
  auto m = LoadFS(f.build(), "test-area");
  ASSERT_TRUE(m.has_value()) << m.error().text();

  Fixture wrong;
  wrong.definition = f.definition;
  // One row short of the declared atlas size.
  wrong.keep(atlas.Path, rgba(x, 127));
  auto bad = LoadFS(wrong.build(), "test-area");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().text(), "scenery atlas dimensions disagree with area definition");

  Fixture overlap;
  overlap.definition = f.definition;
  // Two sprites sharing one region are rejected by the atlas validation.
  overlap.definition.SpriteAtlas->Regions["tree"] = overlap.definition.SpriteAtlas->Regions["stall"];
  overlap.keep(atlas.Path, rgba(x, 128));
  auto o = LoadFS(overlap.build(), "test-area");
  ASSERT_FALSE(o.has_value());
  EXPECT_TRUE(o.error().text().find("scenery atlas region") != std::string::npos) << o.error().text();
}
