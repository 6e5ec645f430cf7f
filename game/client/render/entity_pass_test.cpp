// The entity pass's rules without a window: contact sizes, cull margins, the fishing
// prompt, the resolvers of an item's animation set, sprite frame and gait.

#include "game/client/render/entity_pass.h"

#include <gtest/gtest.h>

#include "game/client/core/game.h"
#include "game/client/render/draw_items.h"
#include "game/client/render/renderer.h"

namespace client {
namespace {

TEST(EntityPass, ContactShadowSizes) {
  // The constant is 1/√2. Every expected height in these rows carries it and no expected width
  // does, so the ellipses are flattened on screen by that factor.
  const double g = 0.7071067811865476;
  const struct {
    const char* name;
    std::string_view asset;
    std::uint64_t level;
    double s;
    double w, h;
  } rows[] = {
      {"rabbit level 2", "rabbit", 2, 1, 29.92, 12.8 * g * 1.1},
      {"rabbit level 0 counts as 1", "rabbit", 0, 2, 54.4, 25.6 * g},
      {"boar level 3", "boar", 3, 1, 41.6, 19.2 * g * 1.3},
      {"boar level 9 counts as 3", "boar", 9, 1, 41.6, 19.2 * g * 1.3},
      {"boar level 1 at scale 1.5", "boar", 1, 1.5, 48, 19.2 * g * 1.5},
  };
  for (const auto& r : rows) {
    auto c = wildlifeContactSize(r.asset, r.level, r.s);
    ASSERT_TRUE(c.has_value()) << r.name;
    EXPECT_NEAR(c->w, r.w, 1e-9) << r.name;
    EXPECT_NEAR(c->h, r.h, 1e-9) << r.name;
  }
  // The absolute values check the row expressions: 12.8 × 0.7071 × 1.1 ≈ 9.956 and 19.2 × 0.7071 ×
  // 1.3 ≈ 17.65.
  EXPECT_NEAR(wildlifeContactSize("rabbit", 2, 1)->h, 9.956, 1e-3);
  EXPECT_NEAR(wildlifeContactSize("boar", 3, 1)->h, 17.65, 1e-2);
  // Only the two wildlife assets get a size. A person or a scenery asset gets no value, so the
  // scenery rule below is a separate call.
  EXPECT_FALSE(wildlifeContactSize("wanderer", 1, 1).has_value());
  EXPECT_FALSE(wildlifeContactSize("fern", 1, 1).has_value());

  // A fern of size 60 with aspect 1.5 at scale 1: 44.55 by 15.75 pixels.
  const contactSize fern = sceneryContactSize(60, 1.5, 1);
  // The expected width is 2√2 times the height, 15.75 × 2.828 ≈ 44.55.
  EXPECT_NEAR(fern.w, 44.5477, 1e-3);
  EXPECT_NEAR(fern.h, 15.75, 1e-9);
}

// The sway margin is 0.02 × size × s, so a 500 tree at s 2 gets 20 and a 400 pine at s 1 gets 8.
// It applies to "tree" and "tree-pine" but not "treehouse". A held rod adds 384 × s whatever the
// holder's size. A spear or no weapon adds nothing.
TEST(EntityPass, CullMargins) {
  const struct {
    const char* name;
    std::string asset, weapon;
    double size, s, margin;
  } rows[] = {
      {"a tree sways", "tree", "", 500, 2, 0.02 * 500 * 2},
      {"a named tree sways", "tree-pine", "", 400, 1, 8},
      {"a rod holder", "wanderer", "fishing-rod", 96, 1.5, 384 * 1.5},
      {"a spear holder", "wanderer", "woodland-spear", 96, 1, 0},
      {"a treehouse is no tree", "treehouse", "", 300, 1, 0},
      {"a rock", "rock", "", 60, 1, 0},
  };
  for (const auto& r : rows) {
    drawEntity item;
    item.asset = r.asset;
    item.weapon = r.weapon;
    item.size = r.size;
    EXPECT_DOUBLE_EQ(entityCullMargin(item, r.s), r.margin) << r.name;
  }
}

// The rows fix the phase boundaries for a bite at 5. Casting lasts until at least 0.3 seconds and
// waiting has begun by 0.65. The bite shows from 5 up to 7.49 and waiting returns at 7.5. A bite
// beats the cast, and reeling beats a miss. A pending request beats every phase. Availability
// matters only when there is no view.
TEST(EntityPass, FishingPromptTexts) {
  auto view = [](double seconds, double biteAt, bool reeling = false, bool missed = false) {
    fishing::View v;
    v.Seconds = seconds;
    v.BiteAt = biteAt;
    v.Reeling = reeling;
    v.Missed = missed;
    return std::optional<fishing::View>(v);
  };
  // Three rows share this text: the cast just landed, the moment before the bite, and after the
  // bite window closes.
  const std::string waiting = "Waiting for a bite\u2026 [E] Reel in";
  const struct {
    const char* name;
    std::optional<fishing::View> view;
    bool available, pending;
    std::string text;
  } rows[] = {
      {"casting", view(0.3, 5), false, false, "Casting\u2026"},
      {"cast landed", view(0.65, 5), false, false, waiting},
      {"just before the bite", view(4.99, 5), false, false, waiting},
      {"the bite", view(5, 5), false, false, "Bite! [E] Catch"},
      {"the bite's end", view(7.49, 5), false, false, "Bite! [E] Catch"},
      {"after the bite", view(7.5, 5), false, false, waiting},
      {"a bite during the cast", view(0.2, 0.1), false, false, "Bite! [E] Catch"},
      {"missed", view(0.7, 0.5, false, true), false, false, "Casting\u2026"},
      {"reeling", view(0.1, 0, true), false, false, "Reeling in\u2026"},
      {"reeling and missed", view(0.1, 0, true, true), false, false, "Reeling in\u2026"},
      {"no line, water near", std::nullopt, true, false, "Hold [E] to cast farther"},
      {"no line, no water", std::nullopt, false, false, ""},
      {"a request pending", std::nullopt, false, true, "Fishing\u2026"},
      {"pending over a bite", view(5, 5), false, true, "Fishing\u2026"},
  };
  // The label is placed inside the brackets verbatim, so "E" gives "[E]".
  for (const auto& r : rows) EXPECT_EQ(fishingPrompt(r.view, r.available, r.pending, "E"), r.text) << r.name;
  EXPECT_EQ(fishingPrompt(std::nullopt, true, false, "Mouse 2"), "Hold [Mouse 2] to cast farther");
}

TEST(EntityPass, FallNames) {
  EXPECT_EQ(fallActor("wanderer"), "ranger-fall");
  EXPECT_EQ(fallActor("ranger"), "ranger-fall");
  EXPECT_EQ(fallActor("wizard"), "wizard-fall");
  EXPECT_EQ(fallActor("rogue"), "rogue-fall");
  EXPECT_EQ(fallActor("boar"), "");
}

// A renderer holding empty animation sets where the resolvers look for them.
struct resolverFixture {
  // The fixture owns its renderer until a test moves `owned` into a Game. `r` keeps referring to
  // the same object after that move, because moving a unique_ptr moves only the pointer.
  std::unique_ptr<terrainRenderer> owned = std::make_unique<terrainRenderer>();
  terrainRenderer& r = *owned;
  std::map<std::string, characterAnimation*> byName;

  // Every set, built-in or variant, gets its own name as `asset`, so `nameOf` can report which set
  // a resolver picked. Variants not listed here stay absent, which reads as "not loaded yet".
  explicit resolverFixture(std::initializer_list<const char*> variants) {
    auto make = [this](std::unique_ptr<characterAnimation>& slot, const char* name) {
      slot = std::make_unique<characterAnimation>();
      slot->asset = name;
      byName[name] = slot.get();
    };
    make(r.animation, "ranger");
    make(r.spearAnimation, "ranger-spear");
    make(r.rabbitAnimation, "rabbit");
    make(r.boarAnimation, "boar");
    for (const char* v : variants) {
      auto a = std::make_unique<characterAnimation>();
      a->asset = v;
      byName[v] = a.get();
      r.variants.variants[v] = std::move(a);
    }
  }
  // Null prints as "none", the rows' word for no set.
  std::string nameOf(const characterAnimation* a) const { return a == nullptr ? "none" : a->asset; }
};

// Vendor assets take their class's set and ignore the weapon. Wildlife also ignores the weapon.
// The fishing rod selects no variant. A plain "ranger" asset resolves to nothing. With static
// players an unarmed wanderer gets no set, because it is painted, while the rod or spear still
// animates it.
TEST(EntityPass, AnimationOfAnAsset) {
  resolverFixture f({"wizard", "wizard-bow", "ranger-bow", "rogue-spear"});
  const struct {
    std::string_view asset, weapon;
    bool staticPlayers;
    std::string want;
  } rows[] = {
      {"vendor-ranger", "", false, "ranger"},
      {"vendor-ranger", "woodland-bow", false, "ranger"},
      {"vendor-wizard", "", false, "wizard"},
      {"vendor-rogue", "", false, "none"},  // not loaded yet
      {"boar", "", false, "boar"},
      {"rabbit", "woodland-bow", false, "rabbit"},
      {"wizard", "", false, "wizard"},
      {"wizard", "woodland-bow", false, "wizard-bow"},
      {"wizard", "woodland-spear", false, "none"},
      {"wizard", "fishing-rod", false, "wizard"},
      {"rogue", "woodland-spear", false, "rogue-spear"},
      {"rogue", "", false, "none"},
      {"wanderer", "woodland-bow", false, "ranger-bow"},
      {"wanderer", "woodland-spear", false, "ranger-spear"},
      {"wanderer", "", false, "ranger"},
      {"wanderer", "", true, "none"},
      {"wanderer", "fishing-rod", true, "ranger"},
      {"wanderer", "woodland-spear", true, "ranger-spear"},
      {"ranger", "", false, "none"},
      {"tree", "", false, "none"},
  };
  for (const auto& row : rows) {
    // The renderer is shared by all rows, so the flag is reset on every row.
    f.r.staticPlayers = row.staticPlayers;
    EXPECT_EQ(f.nameOf(entityAnimation(f.r, row.asset, row.weapon)), row.want)
        << row.asset << " " << row.weapon << (row.staticPlayers ? " static" : "");
  }
}

drawEntity entityItem(std::uint64_t id, std::string asset, std::string weapon = "") {
  drawEntity e;
  e.id = id;
  e.asset = std::move(asset);
  e.weapon = std::move(weapon);
  e.size = 96;
  return e;
}

TEST(EntityPass, AnimationOfAnItemAndVariantRequests) {
  resolverFixture f({"wizard-fall", "ranger-bow"});
  Game g(Options{});
  // The Game now owns the renderer; `f.r` stays usable while `g` lives.
  g.terrain = std::move(f.owned);

  drawEntity fallen = entityItem(4, "wizard");
  fallen.health = {0, 100};
  EXPECT_EQ(f.nameOf(g.animationFor(fallen)), "wizard-fall");
  drawEntity fallenRogue = entityItem(5, "rogue");
  fallenRogue.health = {0, 100};
  // The rogue gets no fall set and does not fall back to an ordinary "rogue" set, because none is
  // loaded.
  EXPECT_EQ(f.nameOf(g.animationFor(fallenRogue)), "none") << "no fall set, no ordinary set loaded";
  drawEntity corpse = entityItem(0, "wanderer");
  corpse.corpse = true;
  EXPECT_EQ(f.nameOf(g.animationFor(corpse)), "ranger") << "the ranger's fall set is not loaded";
  drawEntity rabbit = entityItem(6, "rabbit");
  rabbit.health = {0, 10};
  EXPECT_EQ(f.nameOf(g.animationFor(rabbit)), "rabbit") << "wildlife has no fall set";
  // Missing fall sets and the lookups above add nothing to the variant requests.
  EXPECT_TRUE(f.r.variants.variantRequests.empty());

  // Missing bow sets and vendor classes are asked for; the ranger's bow set is loaded.
  EXPECT_EQ(f.nameOf(g.animationFor(entityItem(7, "wanderer", "woodland-bow"))), "ranger-bow");
  EXPECT_EQ(f.nameOf(g.animationFor(entityItem(8, "rogue", "woodland-bow"))), "none");
  EXPECT_EQ(f.nameOf(g.animationFor(entityItem(0, "vendor-wizard"))), "none");
  EXPECT_EQ(f.nameOf(g.animationFor(entityItem(9, "rabbit", "woodland-bow"))), "rabbit");
  EXPECT_EQ(f.nameOf(g.animationFor(entityItem(0, "vendor-rogue", "woodland-bow"))), "none");
  // The requests form a set, so repeated lookups of one name leave a single entry. The loaded
  // ranger-bow is not requested.
  EXPECT_EQ(f.r.variants.variantRequests, (std::set<std::string, std::less<>>{"rogue", "rogue-bow", "wizard"}));
}

// Displayed gaits are looked up by item id in `g.shown.motions`. An id without an entry gets a
// default motion.
TEST(EntityPass, GaitOfAnItem) {
  Game g(Options{});
  g.tick = 600;
  characterMotion walking;
  walking.direction = 3;
  walking.moving = true;
  walking.movePhase = 0.25;
  g.shown.motions[7] = walking;
  g.shown.motions[8] = walking;

  drawEntity e = entityItem(7, "wanderer");
  EXPECT_EQ(g.entityMotion(e), walking);
  EXPECT_EQ(g.entityMotion(entityItem(99, "wanderer")), characterMotion{}) << "no displayed gait";

  // The own bow attack poses the player holding the bow.
  g.bow.Phase = "bow_draw";
  g.bow.Seconds = 0.4;
  g.bow.Facing = 6;
  g.bow.DrawSeconds = 0.3;
  e.self = true;
  e.weapon = "woodland-bow";
  // For the own player holding the bow, the bow state supplies phase, time, facing and draw
  // seconds, and `moving` is kept from the shown gait.
  characterMotion m = g.entityMotion(e);
  EXPECT_EQ(m.activity, "bow_draw");
  EXPECT_EQ(m.activityTime, 0.4);
  EXPECT_EQ(m.direction, 6);
  EXPECT_EQ(m.bowDrawSeconds, 0.3);
  EXPECT_TRUE(m.moving);
  e.self = false;
  EXPECT_EQ(g.entityMotion(e).activity, "") << "another player's bow is its own";

  // A fallen item with a shown gait gets the "death" activity but keeps that gait's direction, 3.
  drawEntity fallen = entityItem(8, "wizard");
  fallen.health = {0, 100};
  EXPECT_EQ(g.entityMotion(fallen).activity, "death");
  EXPECT_EQ(g.entityMotion(fallen).direction, 3);

  // A corpse, id 0, with no shown gait is posed from its own facing, ten seconds into "death", and
  // standing still.
  drawEntity corpse = entityItem(0, "wanderer");
  corpse.corpse = true;
  corpse.facing = 5;
  m = g.entityMotion(corpse);
  EXPECT_EQ(m.activity, "death");
  EXPECT_EQ(m.activityTime, 10);
  EXPECT_EQ(m.direction, 5);
  EXPECT_FALSE(m.moving);

  // A vendor faces its item's `facing` and idles for ten seconds with no activity.
  drawEntity vendor = entityItem(0, "vendor-rogue");
  vendor.facing = 2;
  m = g.entityMotion(vendor);
  EXPECT_EQ(m.direction, 2);
  EXPECT_EQ(m.idleSeconds, 10);
  EXPECT_EQ(m.activity, "");

  g.shown.motions[11] = characterMotion{.activity = "graze"};
  EXPECT_EQ(g.entityMotion(entityItem(11, "rabbit")).activity, "graze");
  // Wildlife without a shown gait idles rather than taking the empty default activity.
  EXPECT_EQ(g.entityMotion(entityItem(12, "rabbit")).activity, "idle");
}

TEST(EntityPass, SpriteFrameWithoutTheThreeDRenderer) {
  Game g(Options{});
  auto r = std::make_unique<terrainRenderer>();
  // Static players make the unarmed wanderer use the painted "wanderer" sprite below.
  r->staticPlayers = true;
  scenery wanderer;
  wanderer.aspect = 0.5;
  wanderer.anchor = {0.5, 0.95};
  r->sprites["wanderer"] = wanderer;
  r->sprites["fern"] = scenery{.aspect = 1.5};
  r->animation = std::make_unique<characterAnimation>();
  r->animation->metadata.FrameSize = 128;
  r->animation->metadata.PixelsPerFoot = 16;
  r->animation->metadata.Anchor = {64, 112};
  r->rabbitAnimation = std::make_unique<characterAnimation>();
  r->rabbitAnimation->metadata.FrameSize = 64;
  r->rabbitAnimation->metadata.PixelsPerFoot = 32;
  r->rabbitAnimation->metadata.BodyScale = 0.5;
  g.terrain = std::move(r);
  g.sceneWidth = 1280, g.sceneHeight = 800;
  const double s = g.renderScale();

  // An unarmed living wanderer with painted players: the painted sprite, 96 x 0.7071 x s.
  entitySpriteResult got = g.entitySprite(entityItem(1, "wanderer"));
  EXPECT_TRUE(got.drawable);
  EXPECT_NEAR(got.height, 96 * 0.7071067811865476 * s, 1e-9);
  EXPECT_EQ(got.frame.aspect, 0.5);

  // Holding the rod it is the animated ranger: the animation's frame height, no picture.
  got = g.entitySprite(entityItem(1, "wanderer", "fishing-rod"));
  EXPECT_TRUE(got.drawable);
  // The height is 16 × FrameSize / PixelsPerFoot × s, here 16 × 128 / 16 = 128 pixels at s 1. The
  // size of 96 plays no part.
  EXPECT_NEAR(got.height, 16.0 * 128 / 16 * s, 1e-9);
  EXPECT_EQ(got.frame.image, nullptr);
  // The anchor is the animation's anchor over its frame size: 64 / 128 = 0.5 and 112 / 128 =
  // 0.875.
  EXPECT_EQ(got.frame.anchor, (position{0.5, 0.875}));

  // A rabbit of level 3 is 1.2 times its animation's height (the body scale counted once).
  drawEntity rabbit = entityItem(4, "rabbit");
  rabbit.level = 3;
  got = g.entitySprite(rabbit);
  // The calculation is 16 × 64 / 32 × 0.5 = 16 units, times s, times 1.2 for level 3. BodyScale
  // multiplies the height only once.
  EXPECT_NEAR(got.height, 16.0 * 64 / 32 * 0.5 * s * 1.2, 1e-9);

  // Scenery: its sprite at its size; an unknown asset cannot be drawn.
  drawEntity fern = entityItem(0, "fern");
  fern.size = 60;
  got = g.entitySprite(fern);
  EXPECT_TRUE(got.drawable);
  EXPECT_NEAR(got.height, 60 * 0.7071067811865476 * s, 1e-9);
  // "lantern" has no sprite entry, so it is not drawable, and that is not recorded as a render
  // error.
  EXPECT_FALSE(g.entitySprite(entityItem(0, "lantern")).drawable);
  EXPECT_FALSE(g.renderErr.has_value());
}

}  // namespace
}  // namespace client
