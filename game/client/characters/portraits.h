#pragma once
// Character portraits and animation variants.
//
// A portrait is the still artwork of one character class: eight 256 by 256 figures, one per
// facing, stacked in a 256 by 2048 body image, with the clothing masks in the same layout.
// It serves the character-creation portrait and stands in for a wizard or rogue whose
// animation set is still loading. The world renderer caches portraits by class
// (`characterPortraits`) and releases those nothing may show any more.
//
// Variants are the extra animation sets ("wizard-bow", "rogue-fall" ...) that the world
// needs only while such a character is on screen. `variantAnimations` loads one at a time on
// a background task (its result comes back on a one-slot channel), builds its rasters as a
// background artwork batch and then keeps it; at most one load starts per frame. Everything
// except the load task runs on the game loop.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/image.h"
#include "game/client/characters/animation.h"
#include "game/client/render/scenery.h"
#include "game/protocol/protocol.h"
#include "game/remains/body_view.h"
#include "internal/base/channels.h"
#include "internal/base/error.h"
#include "internal/base/fs.h"

namespace client {

// The side of one portrait figure and the facings stacked in a portrait image.
inline constexpr int portraitSide = 256;
inline constexpr int portraitFacings = 8;

// The still artwork of one character class.
struct characterPortrait {
  animationMetadata metadata;  // frame size and anchor of the class's animation
  engine::Image body;          // 256 by 2048, the figure for the eight facings
  engine::Image mask;          // 256 by 2048, the clothing masks, bytes as stored
  std::array<engine::Image, portraitFacings> frames;  // row d of body: facing d
  std::array<engine::Image, portraitFacings> masks;   // row d of mask

  // The figure facing a direction (taken modulo 8) as a sprite with its clothing mask.
  scenery sprite(int direction) const;
  // Releases both images (and their views).
  void close();
};

// Reads "portraits/<name>-body.png" and "-mask.png" with the class's animation document;
// each image must be exactly 256 by 2048 ("invalid portrait dimensions: %s").
base::Result<std::unique_ptr<characterPortrait>> loadCharacterPortrait(std::string_view name);
// The same from another file system.
base::Result<std::unique_ptr<characterPortrait>> loadCharacterPortraitFS(const base::fs::FS& fsys,
                                                                         std::string_view name);

// The portraits of a world renderer by class name; they move with it to the next area.
class characterPortraits {
 public:
  characterPortraits() = default;
  characterPortraits(characterPortraits&&) noexcept = default;
  characterPortraits& operator=(characterPortraits&&) noexcept = default;
  ~characterPortraits() { close(); }

  // The cached portrait, loaded on first use; an error caches nothing.
  base::Result<characterPortrait*> get(std::string_view name);
  // Releases every portrait for which `needed` answers false.
  void releaseUnused(const std::function<bool(std::string_view name)>& needed);
  void close();
  std::size_t size() const { return cache_.size(); }
  bool contains(std::string_view name) const { return cache_.contains(name); }

 private:
  std::map<std::string, std::unique_ptr<characterPortrait>, std::less<>> cache_;
};

// What decides whether a cached portrait is still needed.
struct portraitDemand {
  // The class shown by the creation screen (its panel visible while creating an account);
  // empty otherwise.
  std::string_view creationClass;
  const std::set<std::string, std::less<>>* requests = nullptr;  // the variant requests
  std::span<const protocol::Entity> entities;
  std::uint64_t self = 0;      // the local player's identity, 0 when none
  std::string_view ownWeapon;  // the inventory's held weapon
  // Whether the world renderer has an animation for the asset holding the weapon.
  std::function<bool(std::string_view asset, std::string_view weapon)> animated;
};
bool portraitNeeded(std::string_view name, const portraitDemand& demand);

// The clips a variant set loads: "idle", "walk", "run" and "thrust" for "-spear",
// "bow_draw" and "bow_shoot" for "-bow"; a "-fall" set loads "death" alone.
std::vector<std::string_view> variantClips(std::string_view name);

// What the world shows that may need a variant.
struct variantDemand {
  std::span<const protocol::Entity> entities;
  std::span<const remains::View> bodies;  // bodies lying in the area
  std::uint64_t self = 0;                 // the local player's identity, 0 when none
  std::string_view ownWeapon;             // the inventory's held weapon
  bool forceDisarmed = false;             // the area makes spear and bow unusable
};

// The result of one background variant load.
struct variantLoad {
  std::unique_ptr<characterAnimation> animation;
  std::optional<base::Error> err;
};

// The variant sets of a world renderer and the one load or build in progress.
class variantAnimations {
 public:
  // Loads an animation set from the asset files (prepareAnimation by default).
  using loader = std::function<base::Result<std::unique_ptr<characterAnimation>>(
      std::string_view name, std::span<const std::string_view> clips)>;
  // The artwork jobs that build a loaded set's rasters at a scale, and how they run: one
  // prepared job installed per `step` call; true once all are installed.
  struct building {
    std::function<bool()> advance;  // installs at most one prepared raster; true when done
    std::function<void()> stop;     // cancels the build
  };
  using builder = std::function<building(characterAnimation& set, double scale)>;

  variantAnimations();
  variantAnimations(variantAnimations&&) noexcept;
  variantAnimations& operator=(variantAnimations&&) noexcept;
  ~variantAnimations();

  // Starts the background load of one set.
  void startVariantLoad(std::string_view name);

  // What one frame's step did beside advancing.
  struct stepResult {
    bool finished = false;      // a set joined `variants` (release unused portraits)
    bool rescaleNeeded = false;  // it was built at another scale or compression: resize all
    std::optional<base::Error> err;  // a failed load: the game's draw error
  };
  // One frame: advances a running build, takes a finished load (and starts its build at
  // `scale`), or asks for the next set the world shows; at most one load starts.
  // `compressionMatches` tells whether a finished set's rasters match the renderer's texture
  // compression.
  stepResult update(const variantDemand& demand, double scale,
                    const std::function<bool(const characterAnimation&)>& compressionMatches = {});

  // True while a load, a build or a request remains (a screenshot waits for none).
  bool busy() const;
  // Cancels a running build and releases every set, the pending one included.
  void close();

  // The animation set of a name, or null.
  characterAnimation* find(std::string_view name) const;

  std::map<std::string, std::unique_ptr<characterAnimation>, std::less<>> variants;
  std::set<std::string, std::less<>> variantRequests;
  std::shared_ptr<base::ResultSlot<variantLoad>> variantResult;  // the running load's channel
  std::unique_ptr<characterAnimation> variantPending;            // loaded, rasters being built
  std::optional<building> variantBatch;
  double variantScale = 0;
  std::string pendingName;

  loader load;    // how sets are loaded
  builder build;  // how their rasters are built (none: a set is kept at once)

 private:
  std::jthread task_;  // the running or last load
};

}  // namespace client
