#include "game/client/characters/portraits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "engine/png.h"
#include "engine/window_testing.h"
#include "game/assets/assets.h"
#include "tools/release-tool/sample_install.h"

namespace client {
namespace {

// Saves a picture into $BW_KEEP_SCREENSHOTS when that is set, for looking at.
void keepPicture(const engine::Image& img, const std::string& name) {
  if (const char* keep = std::getenv("BW_KEEP_SCREENSHOTS")) {
    ASSERT_TRUE(engine::savePng(img, (std::filesystem::path(keep) / name).string()));
  }
}

class PortraitTest : public engine::testing::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    if (IsSkipped()) return;
    releasetool::installSample();
  }
};

TEST_F(PortraitTest, LoadsEightFacingsWithRawMasks) {
  characterPortraits cache;
  auto p = cache.get("wizard");
  ASSERT_TRUE(p.has_value()) << p.error().text();
  characterPortrait& portrait = **p;
  keepPicture(portrait.body, "portrait-wizard-body.png");
  EXPECT_EQ(portrait.body.width(), 256);
  EXPECT_EQ(portrait.body.height(), 2048);
  EXPECT_EQ(portrait.metadata.FrameSize, 256);
  auto again = cache.get("wizard");
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, &portrait) << "cached";

  // Directions wrap: -1 shows row 7 and 8 shows row 0.
  EXPECT_EQ(portrait.sprite(-1).image, &portrait.frames[7]);
  EXPECT_EQ(portrait.sprite(8).image, &portrait.frames[0]);
  EXPECT_EQ(portrait.sprite(9).clothingMask, &portrait.masks[1]);
  const scenery s = portrait.sprite(2);
  EXPECT_EQ(s.aspect, 1);
  EXPECT_DOUBLE_EQ(s.anchor.X, 128.0 / 256);
  EXPECT_DOUBLE_EQ(s.anchor.Y, 232.0 / 256);
  EXPECT_EQ(s.frameSize, 0);
  EXPECT_FALSE(s.compact);
  EXPECT_EQ(portrait.frames[3].bounds(), (engine::Rect{0, 768, 256, 1024}));

  // The figure stands on its anchor in every row: opaque above the feet, clear in the
  // corners. The mask's bytes come back exactly as stored, never premultiplied: the shirt
  // carries its weight in the green low nibble where alpha is zero.
  for (int d = 0; d < 8; ++d) {
    EXPECT_EQ(engine::testing::pixelAt(portrait.body, 128, 256 * d + 180).a, 255) << "row " << d;
    EXPECT_EQ(engine::testing::pixelAt(portrait.body, 4, 256 * d + 4).a, 0) << "row " << d;
  }
  const engine::Color chest = engine::testing::pixelAt(portrait.mask, 128, 140);
  EXPECT_EQ(chest.g, 0x0f) << "shirt weight";
  EXPECT_EQ(chest.a, 0);
  const engine::Color face = engine::testing::pixelAt(portrait.mask, 128, 110);
  EXPECT_EQ(face.g, 0xf0) << "skin weight in the high nibble of green";
  const engine::Color hat = engine::testing::pixelAt(portrait.mask, 128, 90);
  EXPECT_EQ(hat, (engine::Color{0, 0, 0, 0x0f})) << "the cowl's weight in the alpha low nibble";

  // Releasing keeps what is needed and frees the rest.
  ASSERT_TRUE(cache.get("rogue").has_value());
  cache.releaseUnused([](std::string_view n) { return n == "rogue"; });
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_TRUE(cache.contains("rogue"));
}

TEST(Portraits, RefusesOtherSizesAndMissingFiles) {
  // A bad size is caught before any GPU work.
  const std::string document = R"({"frame_size":256,"anchor":[128,232]})";
  for (const auto& [w, h] : {std::pair{256, 2047}, {255, 2048}, {256, 2049}}) {
    const std::string png = *engine::encodePng(w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h * 4)));
    base::fs::MemoryFS fs({{"characters/rogue/animation.json", document},
                           {"portraits/rogue-body.png", png},
                           {"portraits/rogue-mask.png", png}});
    auto p = loadCharacterPortraitFS(fs, "rogue");
    ASSERT_FALSE(p.has_value());
    EXPECT_EQ(p.error().text(), "portraits/rogue-body.png: invalid portrait dimensions: rogue") << w << " by " << h;
  }
  base::fs::MemoryFS broken(std::map<std::string, std::string, std::less<>>{{"characters/rogue/animation.json", "{"}});
  EXPECT_FALSE(loadCharacterPortraitFS(broken, "rogue").has_value());
  releasetool::installSample();
  auto missing = loadCharacterPortrait("boar");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().is(base::ErrorKind::NotExist)) << missing.error().text();
}

protocol::Entity entity(std::uint64_t id, std::string asset, std::string weapon = {}) {
  protocol::Entity e;
  e.ID = id;
  e.Asset = std::move(asset);
  e.Weapon = std::move(weapon);
  return e;
}

TEST(PortraitNeeded, CreationRequestsAndUnanimatedCharacters) {
  const std::set<std::string, std::less<>> requests = {"rogue-bow"};
  const std::vector<protocol::Entity> world = {entity(1, "wizard", "woodland-spear"), entity(2, "rogue")};
  portraitDemand d;
  d.requests = &requests;
  d.entities = world;
  d.self = 1;
  d.ownWeapon = "woodland-bow";
  std::vector<std::pair<std::string, std::string>> asked;
  d.animated = [&](std::string_view asset, std::string_view weapon) {
    asked.emplace_back(asset, weapon);
    return asset == "rogue";
  };
  EXPECT_TRUE(portraitNeeded("wizard", d)) << "the own wizard's bow set is not loaded";
  EXPECT_EQ(asked.back(), (std::pair<std::string, std::string>{"wizard", "woodland-bow"})) << "own held weapon";
  EXPECT_FALSE(portraitNeeded("rogue", d)) << "animated";
  EXPECT_TRUE(portraitNeeded("rogue-bow", d)) << "requested";
  d.creationClass = "ranger";
  EXPECT_FALSE(portraitNeeded("rogue-bow", d)) << "the creation screen decides while it shows";
  EXPECT_TRUE(portraitNeeded("ranger", d));
}

// A loader that records what it was asked for and answers at once.
struct recordingLoader {
  std::mutex mu;
  std::vector<std::pair<std::string, std::vector<std::string>>> calls;
  std::atomic<bool> fail = false;  // read by the load tasks, which may still run when a test sets it

  variantAnimations::loader fn() {
    return [this](std::string_view name, std::span<const std::string_view> clips)
               -> base::Result<std::unique_ptr<characterAnimation>> {
      std::lock_guard lock(mu);
      calls.emplace_back(std::string(name), std::vector<std::string>(clips.begin(), clips.end()));
      if (fail) return base::failf("broken set");
      auto a = std::make_unique<characterAnimation>();
      a->asset = std::string(name);
      return a;
    };
  }
};

// Steps the cycle until the load it started has arrived (the load runs on its own task).
variantAnimations::stepResult stepUntilTaken(variantAnimations& v, const variantDemand& d, double scale) {
  for (int i = 0; i < 2000 && v.variantResult; ++i) {
    auto r = v.update(d, scale);
    if (!v.variantResult) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return {};
}

TEST(VariantAnimations, ClipLists) {
  using clips = std::vector<std::string_view>;
  EXPECT_EQ(variantClips("wizard-fall"), (clips{"death"}));
  EXPECT_EQ(variantClips("rogue-spear"), (clips{"idle", "walk", "run", "thrust"}));
  EXPECT_EQ(variantClips("ranger-bow"), (clips{"idle", "walk", "run", "bow_draw", "bow_shoot"}));
  EXPECT_EQ(variantClips("wizard"), (clips{"idle", "walk", "run"}));
}

TEST(VariantAnimations, OneLoadPerFrameThenBuildThenKeep) {
  recordingLoader rec;
  variantAnimations v;
  v.load = rec.fn();
  int installs = 0;
  bool stopped = false;
  v.build = [&](characterAnimation&, double) {
    return variantAnimations::building{[&] { return ++installs >= 3; }, [&] { stopped = true; }};
  };
  const std::vector<protocol::Entity> world = {entity(5, "wizard"), entity(6, "rogue", "woodland-bow")};
  variantDemand d{.entities = world};

  // First frame: the fall variants are requested and one weapon variant starts loading.
  auto r = v.update(d, 1.5);
  EXPECT_FALSE(r.finished);
  ASSERT_TRUE(v.variantResult);
  EXPECT_TRUE(v.variantRequests.contains("wizard-fall"));
  EXPECT_TRUE(v.variantRequests.contains("rogue-fall"));
  EXPECT_EQ(v.pendingName, "wizard");
  EXPECT_TRUE(v.busy());

  // The load arrives: its build starts at the frame's scale; nothing else starts meanwhile.
  stepUntilTaken(v, d, 1.5);
  ASSERT_TRUE(v.variantPending);
  EXPECT_EQ(v.variantScale, 1.5);
  v.update(d, 1.5);
  v.update(d, 1.5);
  EXPECT_TRUE(v.variants.empty()) << "one raster installed per frame";
  {
    std::lock_guard lock(rec.mu);
    EXPECT_EQ(rec.calls.size(), 1u);
  }
  // The build finishes (at another scale: a full resize is asked for) and the same frame
  // starts the next load.
  r = v.update(d, 2.0);
  EXPECT_TRUE(r.finished);
  EXPECT_TRUE(r.rescaleNeeded);
  ASSERT_NE(v.find("wizard"), nullptr);
  EXPECT_EQ(v.pendingName, "rogue-bow");
  stepUntilTaken(v, d, 2.0);
  for (int i = 0; i < 3; ++i) v.update(d, 2.0);
  EXPECT_NE(v.find("rogue-bow"), nullptr);

  // Then the requested fall variants, each with "death" alone.
  for (int i = 0; i < 20 && v.busy(); ++i) {
    stepUntilTaken(v, d, 2.0);
    v.update(d, 2.0);
  }
  EXPECT_FALSE(v.busy());
  EXPECT_NE(v.find("rogue-fall"), nullptr);
  std::lock_guard lock(rec.mu);
  ASSERT_EQ(rec.calls.size(), 4u);
  for (const auto& [name, clips] : rec.calls) {
    if (name.ends_with("-fall")) {
      EXPECT_EQ(clips, (std::vector<std::string>{"death"})) << name;
    }
  }
  EXPECT_FALSE(stopped);
}

TEST(VariantAnimations, DisarmedAreaAsksForThePlainClassAndErrorsStop) {
  recordingLoader rec;
  variantAnimations v;
  v.load = rec.fn();
  // The own rogue holds a spear (the entity still shows it) in an area that disarms.
  const std::vector<protocol::Entity> world = {entity(1, "rogue", "woodland-spear")};
  variantDemand d{.entities = world, .self = 1, .ownWeapon = "woodland-spear", .forceDisarmed = true};
  v.variants["rogue-fall"] = std::make_unique<characterAnimation>();
  v.update(d, 1);
  EXPECT_EQ(v.pendingName, "rogue");
  // Another player's spear counts as held; the own player outside such an area too.
  variantAnimations w;
  w.load = rec.fn();
  w.variants["rogue-fall"] = std::make_unique<characterAnimation>();
  d.forceDisarmed = false;
  w.update(d, 1);
  EXPECT_EQ(w.pendingName, "rogue-spear");

  // The ranger's main sets are never loaded as variants; a failed load is the game's error.
  variantAnimations x;
  rec.fail = true;
  x.load = rec.fn();
  const std::vector<protocol::Entity> rangers = {entity(3, "wanderer", "woodland-spear"), entity(4, "vendor-wizard")};
  x.variants["ranger-fall"] = std::make_unique<characterAnimation>();
  x.update({.entities = rangers}, 1);
  EXPECT_EQ(x.pendingName, "wizard") << "the keeper as its class; the ranger's spear set skipped";
  auto r = stepUntilTaken(x, {.entities = rangers}, 1);
  ASSERT_TRUE(r.err.has_value());
  EXPECT_EQ(r.err->text(), "broken set");
  EXPECT_FALSE(x.variantResult);
}

}  // namespace
}  // namespace client
