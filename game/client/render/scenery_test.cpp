#include <gtest/gtest.h>

#include "engine/window_testing.h"
#include "game/client/client_testing.h"
#include "game/client/render/render_scale.h"
#include "game/client/render/render_testing.h"
#include "game/client/render/renderer.h"
#include "game/client/render/shadow_animation.h"
#include "game/client/render/texture_upload.h"
#include "game/world/world_testing.h"
#include "tools/release-tool/sample_install.h"

namespace client {
namespace {

// A sprite asset of a picture in memory whose catalogue says width by height.
world::SpriteAsset assetOf(const base::NRGBA& img, int width, int height) {
  world::SpriteAsset a;
  a.Path = "assets/sprites/oak.png";
  a.Files = testing::filesOf({{a.Path, testing::pngOf(img)}});
  a.Metadata.Size = {width, height};
  a.Metadata.SourceSize = {2 * width, 2 * height};
  a.Metadata.Crop = {0, 0, 2 * width, 4 * height};
  a.Metadata.Anchor = {0.5, 0.9};
  return a;
}

TEST(LoadSprite, MasterAndRecord) {
  const base::NRGBA img = testing::picture(20, 30, 1);
  auto loaded = loadSprite(70.7, assetOf(img, 20, 30));
  ASSERT_TRUE(loaded) << loaded.error().text();
  ASSERT_TRUE(loaded->raster.master);
  EXPECT_EQ(loaded->raster.master->Bounds(), (base::Rectangle{0, 0, 20, 30}));
  EXPECT_EQ(loaded->raster.height, 70.7);
  EXPECT_DOUBLE_EQ(loaded->sprite.aspect, 40.0 / 120);  // of the source crop, not the picture
  EXPECT_EQ(loaded->sprite.anchor, (position{0.5, 0.9}));
  EXPECT_FALSE(loaded->sprite.image);

  auto narrow = loadSprite(70.7, assetOf(testing::picture(19, 30, 1), 20, 30));
  ASSERT_FALSE(narrow);
  EXPECT_EQ(narrow.error().text(), "assets/sprites/oak.png dimensions do not match sprites.json");

  world::SpriteAsset missing = assetOf(img, 20, 30);
  missing.Files = testing::filesOf({});
  auto gone = loadSprite(70.7, missing);
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().is(base::ErrorKind::NotExist));
}

// A sprite record with only the aspect and anchor.
scenery card(double aspect, double ax, double ay) {
  scenery s;
  s.aspect = aspect;
  s.anchor = {ax, ay};
  return s;
}

TEST(SceneryBounds, StaticDrawBounds) {
  terrainRenderer r;
  for (const char* name : {"rock", "fern", "tree-oak", "waystone", "cairn"}) r.sprites[name] = card(0.5, 0.5, 1);
  r.staticShadows["cairn"].bounds = {-1, -0.25, 0.75, 0.5};
  const double w = 0.5 * 0.7071067811865476 * 100;  // 35.36: the card's drawn width
  struct Case {
    const char* name;
    world::Rect want;
  } cases[] = {
      {"rock", {-w / 2, -100, w / 2, 0}},
      {"fern", {-0.7 * w, -100, 0.7 * w, 0.35 * w}},  // generated shadow: -24.75 .. 24.75, down to 12.37
      {"tree-oak", {-0.7 * w - 2, -102, 0.7 * w + 2, 0.35 * w + 2}},  // shadow, then the sway margin
      {"cairn", {-100, -100, 75, 50}},                                // authored shadow bounds x size
      {"unknown", {0, 0, 0, 100}},  // no record: a card of no width, anchored at its top
  };
  for (const auto& c : cases) {
    const world::Rect got = r.staticDrawBounds(c.name, 100);
    EXPECT_NEAR(got.MinX, c.want.MinX, 1e-9) << c.name;
    EXPECT_NEAR(got.MinY, c.want.MinY, 1e-9) << c.name;
    EXPECT_NEAR(got.MaxX, c.want.MaxX, 1e-9) << c.name;
    EXPECT_NEAR(got.MaxY, c.want.MaxY, 1e-9) << c.name;
  }
  EXPECT_NEAR(r.staticDrawBounds("fern", 100).MaxX, 24.75, 0.005);
  EXPECT_NEAR(r.staticDrawBounds("fern", 100).MaxY, 12.37, 0.005);
}

TEST(SceneryBounds, ObjectsAndCulling) {
  world::Object rock, bush;
  rock.Asset = "rock";
  rock.X = 1000, rock.Y = 500, rock.Size = 100;
  bush.Asset = "berry-blueberry";
  bush.ForageID = "bush-1";
  bush.X = 200, bush.Y = 300, bush.Size = 40;
  const world::Map area = world::testing::mapOf(world::testing::meadow(4096, 4096, {rock, bush}));
  terrainRenderer r;
  r.sprites["rock"] = card(0.5, 0.5, 1);
  r.sprites["berry-blueberry"] = card(1, 0.5, 1);
  r.sprites["berry-blueberry-picked"] = card(2, 0.5, 0.5);  // wider, and reaching below the anchor
  r.prepareSceneryBounds(area);
  ASSERT_EQ(r.sceneryBounds.size(), 2u);
  const double rw = 0.5 * 0.7071067811865476 * 100 / 2;
  EXPECT_EQ(r.sceneryBounds[0], (world::Rect{1000 - rw, 400, 1000 + rw, 500}));
  // The forage plant covers its ripe and its picked sprite.
  const world::Rect ripe = r.staticDrawBounds("berry-blueberry", 40), picked = r.staticDrawBounds("berry-blueberry-picked", 40);
  const world::Rect both = unionDrawBounds(ripe, picked);
  EXPECT_EQ(r.sceneryBounds[1], (world::Rect{200 + both.MinX, 300 + both.MinY, 200 + both.MaxX, 300 + both.MaxY}));
  EXPECT_EQ(both.MaxX, picked.MaxX);
  EXPECT_EQ(both.MaxY, picked.MaxY);
  EXPECT_GT(picked.MaxY, ripe.MaxY);

  const world::Rect object{0, 0, 10, 10};
  EXPECT_TRUE(drawBoundsIntersect(object, {10, 10, 20, 20}));  // touching at a corner
  EXPECT_TRUE(drawBoundsIntersect(object, {-5, 10, 0, 30}));   // along an edge
  EXPECT_FALSE(drawBoundsIntersect(object, {10.001, 0, 20, 10}));
  EXPECT_FALSE(drawBoundsIntersect(object, {0, -20, 10, -0.5}));
}

class SpriteTextures : public engine::testing::GpuTest {
 protected:
  void TearDown() override {
    r.close();
    engine::testing::GpuTest::TearDown();
  }
  terrainRenderer r;
};

TEST_F(SpriteTextures, ResizeJobsOnlyForWhatDiffers) {
  // A 600 by 300 master drawn 100 high at scale 1, aspect 2: a 256 by 128 texture.
  r.sprites["hedge"] = card(2, 0.5, 1);
  r.spriteSources["hedge"] = {std::make_shared<const compacttex::Source>(compacttex::Encode(testing::picture(600, 300, 2))), 100};
  r.sprites["moss"] = card(1, 0.5, 1);
  r.spriteSources["moss"] = {std::make_shared<const compacttex::Source>(compacttex::Encode(testing::picture(64, 64, 3))), 500};

  EXPECT_EQ(r.spriteResizeJobs(1).size(), 2u);
  r.resizeSprites(1);
  EXPECT_EQ(spriteBounds(r.sprites["hedge"]), (base::Rectangle{0, 0, 256, 128}));
  EXPECT_EQ(spriteBounds(r.sprites["moss"]), (base::Rectangle{0, 0, 64, 64}));  // never more than the master
  EXPECT_TRUE(r.spriteResizeJobs(1).empty());
  EXPECT_TRUE(r.spriteResizeJobs(1.05).empty());  // the same tiers

  // Switching compaction rebuilds every sprite at the same size.
  r.compactTextures = true;
  EXPECT_EQ(r.spriteResizeJobs(1).size(), 2u);
  r.resizeSprites(1);
  EXPECT_TRUE(r.sprites["hedge"].compact);
  EXPECT_EQ(spriteBounds(r.sprites["hedge"]), (base::Rectangle{0, 0, 256, 128}));
  EXPECT_EQ(r.sprites["hedge"].image->width(), 256);  // the storage: full width, half height
  EXPECT_EQ(r.sprites["hedge"].image->height(), 64);
  EXPECT_TRUE(r.spriteResizeJobs(1).empty());

  // A released master yields no job until it is back.
  auto kept = r.spriteSources["hedge"].master;
  r.spriteSources["hedge"].master.reset();
  EXPECT_TRUE(r.spriteResizeJobs(2.4).empty());
  r.spriteSources["hedge"].master = kept;
  EXPECT_EQ(r.spriteResizeJobs(2.4).size(), 1u);
  r.resizeSprites(5);  // at the cap: 241.3 high wanted, 300 available
  EXPECT_EQ(spriteBounds(r.sprites["hedge"]), (base::Rectangle{0, 0, 512, 256}));
}

TEST_F(SpriteTextures, SceneryAtlas) {
  releasetool::installSample();
  auto area = world::LoadArea("cottage");
  ASSERT_TRUE(area) << area.error().text();
  const auto& layout = *area->SpriteAtlas;
  for (bool compact : {true, false}) {
    r.close();
    r.compactTextures = compact;
    ASSERT_TRUE(r.loadSceneryAtlas(*area));
    ASSERT_TRUE(r.sceneryAtlas);
    EXPECT_EQ(r.sceneryAtlas.kind(), engine::ImageKind::Unmanaged);
    EXPECT_EQ(r.sprites.size(), layout.Regions.size());
    for (const auto& [name, region] : layout.Regions) {
      const scenery& s = r.sprites.at(name);
      EXPECT_EQ(s.compact, compact) << name;
      const base::Rectangle want{static_cast<int>(region[0]), static_cast<int>(region[1]),
                                 static_cast<int>(region[2]), static_cast<int>(region[3])};
      EXPECT_EQ(spriteBounds(s), want) << name;
      EXPECT_DOUBLE_EQ(s.aspect, area->SpriteAssets.at(name).Metadata.Aspect()) << name;
    }
    // Atlas sprites have no masters: never resized.
    EXPECT_TRUE(r.spriteResizeJobs(2).empty());
  }

  world::Map changed = *area;
  changed.SpriteAtlas->Size[0] += 2;
  auto err = r.loadSceneryAtlas(changed);
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error().text(), layout.Path + ": scenery atlas dimensions changed");

  // A region outside the picture (the loader's checks bypassed) is refused, never narrowed
  // to a pixel rectangle that wraps round.
  for (const std::array<std::int64_t, 4> bad :
       {std::array<std::int64_t, 4>{0, 0, std::int64_t{1} << 33, 8}, {-2, 0, 4, 4}, {4, 4, 4, 8}}) {
    world::Map broken = *area;
    broken.SpriteAtlas->Regions["table"] = bad;
    auto refused = r.loadSceneryAtlas(broken);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "invalid scenery atlas region: table");
  }
}

TEST_F(SpriteTextures, DrawsTheSampleCottageTableFromItsAtlas) {
  releasetool::installSample();
  auto area = world::LoadArea("cottage");
  ASSERT_TRUE(area) << area.error().text();
  r.compactTextures = true;
  r.compactShader = newCompactSpriteShader().value();
  ASSERT_TRUE(r.loadSceneryAtlas(*area));
  const scenery& table = r.sprites.at("table");  // 64 by 40: a top rail and two legs
  engine::Image target = engine::testing::makeImage(64, 40, engine::ImageKind::Unmanaged);
  r.drawSprite(target, {}, table);
  EXPECT_TRUE(engine::testing::near(engine::testing::pixelAt(target, 30, 12), engine::Color{150, 104, 64, 255}, 3));
  EXPECT_EQ(engine::testing::pixelAt(target, 30, 30).a, 0);  // between the legs
  EXPECT_TRUE(engine::testing::near(engine::testing::pixelAt(target, 6, 30), engine::Color{110, 76, 46, 255}, 3));
}

TEST_F(SpriteTextures, PlainAtlasRegionsKeepTheirEdgesAsCompactOnesDo) {
  // The cottage's hearth lies between the chair and the floor in its atlas. Drawn from the
  // plain atlas its edge pixels are the compact draw's: grey stone, no brown of the
  // neighbours blended in.
  releasetool::installSample();
  auto area = world::LoadArea("cottage");
  ASSERT_TRUE(area) << area.error().text();
  terrainRenderer compact;
  compact.compactTextures = true;
  compact.compactShader = newCompactSpriteShader().value();
  ASSERT_TRUE(compact.loadSceneryAtlas(*area));
  ASSERT_TRUE(r.loadSceneryAtlas(*area));
  engine::Image plainShot = engine::testing::makeImage(96, 72, engine::ImageKind::Unmanaged);
  engine::Image compactShot = engine::testing::makeImage(96, 72, engine::ImageKind::Unmanaged);
  r.drawSprite(plainShot, {}, r.sprites.at("hearth"));
  compact.drawSprite(compactShot, {}, compact.sprites.at("hearth"));
  for (const auto& [x, y] : {std::pair{95, 10}, {95, 60}, {94, 20}, {0, 10}, {0, 60}, {1, 20}}) {
    const engine::Color plain = engine::testing::pixelAt(plainShot, x, y);
    const engine::Color want = engine::testing::pixelAt(compactShot, x, y);
    EXPECT_TRUE(engine::testing::near(plain, want, 2))
        << x << "," << y << ": plain " << int(plain.r) << "," << int(plain.g) << "," << int(plain.b) << " compact "
        << int(want.r) << "," << int(want.g) << "," << int(want.b);
    EXPECT_TRUE(engine::testing::near(want, engine::Color{120, 116, 110, 255}, 3)) << x << "," << y;
  }
  compact.close();
}

}  // namespace
}  // namespace client

namespace client {
namespace {

// The sample woodlands' sprites rastered at the scale of a 1280 by 800 window, drawn plain
// (top row) and compact (bottom row): the two must look alike. The picture is written to
// "render-sample-sprites.png" in the test's scratch folder (and $BW_KEEP_SCREENSHOTS).
TEST_F(SpriteTextures, SampleSpritesLookTheSameCompactOrNot) {
  releasetool::installSample();
  auto area = world::LoadArea("lantern-woodlands");
  ASSERT_TRUE(area) << area.error().text();
  const double scale = viewportScale(1280, 800);
  const char* names[] = {"tree", "tree-pine", "stall-produce", "rock", "berry-blueberry", "fern", "cottage"};
  terrainRenderer compact;
  compact.compactTextures = true;
  compact.compactShader = newCompactSpriteShader().value();
  for (terrainRenderer* each : {&r, &compact}) {
    for (const char* name : names) {
      // Drawn at the largest size the area uses the sprite at, as the renderer loads it.
      double size = 0;
      for (const world::Object& o : area->Objects) {
        if (o.Asset == name) size = std::max(size, o.Size);
      }
      auto loaded = loadSprite(groundScale * size, area->SpriteAssets.at(name));
      ASSERT_TRUE(loaded) << name << ": " << loaded.error().text();
      each->spriteSources[name] = loaded->raster;
      each->sprites[name] = std::move(loaded->sprite);
    }
    prepareArtworkParallel(each->spriteResizeJobs(scale));
  }
  engine::Image target = engine::testing::makeImage(1280, 800, engine::ImageKind::Unmanaged);
  target.fill(engine::Color{70, 100, 60, 255});
  double x = 10;
  std::vector<std::pair<int, int>> places;  // top-left of each sprite in the top row
  for (const char* name : names) {
    const base::Rectangle b = spriteBounds(r.sprites.at(name));
    for (int row = 0; row < 2; ++row) {
      terrainRenderer& each = row == 0 ? r : compact;
      engine::DrawImageOptions options;
      options.filter = engine::Filter::Linear;
      options.geo.translate(x, 10 + row * 395);
      each.drawSprite(target, options, each.sprites.at(name));
    }
    places.emplace_back(static_cast<int>(x), 10);
    x += b.dx() * 0.6 + 10;  // sprites overlap a little: blending shows
  }
  const testsupport::scratch tmp("sample-sprites");
  testsupport::saveShot(target, tmp.dir, "render-sample-sprites.png");
  auto px = target.readPixels().value();
  auto at = [&](int px0, int py0) {
    const std::uint8_t* p = &px[(static_cast<std::size_t>(py0) * 1280 + static_cast<std::size_t>(px0)) * 4];
    return engine::Color{p[0], p[1], p[2], p[3]};
  };
  double diff = 0;
  for (int y = 0; y < 395; ++y) {
    for (int xx = 0; xx < 1280; ++xx) {
      const engine::Color a = at(xx, y), b = at(xx, y + 395);
      diff += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
    }
  }
  EXPECT_LT(diff / (395.0 * 1280 * 3), 1.5) << "compact sprites differ from plain ones";
  // The broadleaf's crown is green, its trunk brown, the sky behind it the fill.
  const base::Rectangle tree = spriteBounds(r.sprites.at("tree"));
  const int tx = places[0].first, ty = places[0].second;
  for (int row = 0; row < 2; ++row) {
    const engine::Color crown = at(tx + tree.dx() / 2, ty + row * 395 + tree.dy() * 3 / 10);
    EXPECT_GT(crown.g, crown.r + 30) << "row " << row;
    const engine::Color trunk = at(tx + tree.dx() / 2, ty + row * 395 + tree.dy() * 95 / 100);
    EXPECT_TRUE(engine::testing::near(trunk, engine::Color{82, 56, 34, 255}, 20)) << ::testing::PrintToString(trunk);
    EXPECT_EQ(at(tx + 2, ty + row * 395 + 2), (engine::Color{70, 100, 60, 255}));
  }
  compact.close();
}

}  // namespace
}  // namespace client

namespace client {
namespace {

// A window made larger rebuilds every owner's textures through one job list: terrain,
// sprites, plant shadows, the animations' shadows and the ground patches; once rebuilt, and
// beyond the artwork cap, the list is empty.
TEST_F(SpriteTextures, ResizeJobsCoverEveryOwner) {
  releasetool::installSample();
  auto area = world::LoadArea("lantern-woodlands");
  ASSERT_TRUE(area) << area.error().text();
  const double hd = viewportScale(1920, 1080), uhd = viewportScale(3840, 2160);
  auto built = newTerrainWithShared(*area, false, nullptr, hd);
  ASSERT_TRUE(built) << built.error().text();
  terrainRenderer& b = **built;
  ASSERT_TRUE(b.animation && b.rabbitAnimation && b.boarAnimation && b.groundPatches);
  EXPECT_TRUE(b.artworkResizeJobs(hd).empty()) << "built at this scale";

  auto shadowWidths = [](const characterAnimation& a) {
    std::map<std::string, int> out;
    for (const auto& [clip, image] : a.shadow->images) out[clip] = image.width();
    return out;
  };
  const auto rabbitBefore = shadowWidths(*b.rabbitAnimation);
  ASSERT_FALSE(rabbitBefore.empty());
  const int tileBefore = b.groundPatches->tile;
  const int oakBefore = spriteBounds(b.sprites.at("tree")).dy();

  std::vector<artworkJob> jobs = b.artworkResizeJobs(uhd);
  EXPECT_GT(jobs.size(), 3u);
  prepareArtworkParallel(std::move(jobs));
  EXPECT_EQ(b.textures[1].width(), 1536);
  EXPECT_GT(spriteBounds(b.sprites.at("tree")).dy(), oakBefore);
  EXPECT_GT(b.groundPatches->tile, tileBefore);
  const auto rabbitAfter = shadowWidths(*b.rabbitAnimation);
  EXPECT_EQ(rabbitAfter.size(), rabbitBefore.size());
  EXPECT_GT(rabbitAfter.begin()->second, rabbitBefore.begin()->second);

  EXPECT_TRUE(b.artworkResizeJobs(uhd).empty());
  EXPECT_TRUE(b.artworkResizeJobs(2 * uhd).empty()) << "no raster beyond the cap";
  b.close();
}

}  // namespace
}  // namespace client
