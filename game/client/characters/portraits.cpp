// Character portraits and the variant cycle (idle, loading, building).

#include "game/client/characters/portraits.h"

#include <algorithm>

#include "game/assets/assets.h"
#include "game/client/characters/clothing.h"
#include "game/client/characters/mobile3d.h"
#include "internal/base/json.h"

namespace client {

namespace {

// The bytes of a straight raster as rows from its top-left.
std::vector<std::uint8_t> rows(const base::NRGBA& img) {
  // Each row is located through PixOffset and copied packed, so the output holds dx*4 bytes per
  // row starting at the rectangle's top-left corner, whatever the rectangle's origin.
  const base::Rectangle b = img.Rect;
  // At 4 bytes per pixel, a 256-wide portrait row is 1024 bytes, and a 256 by 2048 image becomes
  // 2,097,152 bytes.
  const std::size_t row = static_cast<std::size_t>(b.dx()) * 4;
  std::vector<std::uint8_t> out(row * static_cast<std::size_t>(b.dy()));
  for (int y = 0; y < b.dy(); ++y) {
    std::copy_n(&img.Pix[img.PixOffset(b.x0, b.y0 + y)], row, out.data() + row * static_cast<std::size_t>(y));
  }
  return out;
}

// One portrait image: decoded, checked for its size and copied as straight 8-bit RGBA.
base::Result<base::NRGBA> readPortraitImage(const base::fs::FS& fsys, std::string_view name, std::string_view kind) {
  // For example, name "wizard" and kind "mask" give "portraits/wizard-mask.png".
  const std::string path = "portraits/" + std::string(name) + "-" + std::string(kind) + ".png";
  auto file = fsys.Open(path);
  if (!file) return std::unexpected(assets::EntryError(path, file.error()));
  // The decode happens before the close, and the close's own result is ignored, so the file is
  // closed on both the success and failure paths.
  auto decoded = assets::DecodeImage(**file);
  (void)(*file)->Close();
  if (!decoded) return std::unexpected(assets::EntryError(path, decoded.error()));
  const base::Rectangle b = (*decoded)->Bounds();
  // Only the exact rectangle from the origin to 256 by 2048 passes. A 256 by 2047 image, or one
  // not starting at 0,0, is refused under this file's path.
  if (!(b == base::Rectangle{0, 0, portraitSide, portraitSide * portraitFacings})) {
    return std::unexpected(assets::EntryError(path, base::errorf("invalid portrait dimensions: {}", name)));
  }
  // The same straight copy serves both images; the mask's bytes stay as stored.
  return rawClothingMask(**decoded);
}

// Only these two classes can be kept for an entity in portraitNeeded.
bool isPlayerClass(std::string_view asset) { return asset == "wizard" || asset == "rogue"; }

// The fall variant of an asset, or empty.
std::string fallVariant(std::string_view asset) {
  // For example, "wizard" gives "wizard-fall" and "wanderer" gives "ranger-fall". Any other asset
  // gives an empty name, which update's want skips.
  if (asset == "rogue" || asset == "wizard") return std::string(asset) + "-fall";
  if (asset == "ranger" || asset == "wanderer") return "ranger-fall";
  return {};
}

bool endsWith(std::string_view s, std::string_view suffix) {
  // The size test runs first, so substr is never handed a position past the end.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

// ---- portraits ------------------------------------------------------------------------------

scenery characterPortrait::sprite(int direction) const {
  // In C++, -1 % 8 is -1; adding 8 and taking % 8 again gives 7. Likewise 9 gives 1 and 8 gives 0.
  const int d = ((direction % portraitFacings) + portraitFacings) % portraitFacings;
  scenery s;
  s.image = &frames[static_cast<std::size_t>(d)];
  s.clothingMask = &masks[static_cast<std::size_t>(d)];
  s.aspect = 1;
  const double size = static_cast<double>(metadata.FrameSize);
  // The anchor becomes a fraction of the frame: (128, 232) with frame size 256 gives (0.5,
  // 0.90625).
  s.anchor = {metadata.Anchor[0] / size, metadata.Anchor[1] / size};
  return s;
}

void characterPortrait::close() {
  // The per-facing views are disposed before the two images they were cut from.
  for (auto& f : frames) f.dispose();
  for (auto& m : masks) m.dispose();
  body.dispose();
  mask.dispose();
}

base::Result<std::unique_ptr<characterPortrait>> loadCharacterPortrait(std::string_view name) {
  return loadCharacterPortraitFS(assets::AssetFiles(), name);
}

base::Result<std::unique_ptr<characterPortrait>> loadCharacterPortraitFS(const base::fs::FS& fsys,
                                                                         std::string_view name) {
  // The animation document is read and parsed first, so a broken document fails before either PNG
  // is opened.
  const std::string path = "characters/" + std::string(name) + "/animation.json";
  auto document = fsys.ReadFile(path);
  if (!document) return std::unexpected(assets::EntryError(path, document.error()));
  auto metadata = parseAnimationMetadata(*document);
  if (!metadata) return std::unexpected(assets::EntryError(path, metadata.error()));
  auto body = readPortraitImage(fsys, name, "body");
  // The body is read before the mask, so when both are bad the error names the body file.
  if (!body) return std::unexpected(body.error());
  auto mask = readPortraitImage(fsys, name, "mask");
  if (!mask) return std::unexpected(mask.error());

  auto p = std::make_unique<characterPortrait>();
  p->metadata = std::move(*metadata);
  // 256 * 8 = 2048 rows, all eight facings stacked vertically.
  const int h = portraitSide * portraitFacings;
  const engine::Rect whole{0, 0, portraitSide, h};
  auto bodyImage = engine::Image::create(portraitSide, h, engine::ImageKind::Unmanaged);
  if (!bodyImage) return std::unexpected(bodyImage.error());
  p->body = std::move(*bodyImage);
  // The body goes through the straight-pixel write, unlike the mask, which is written below with
  // writePixels.
  if (auto st = p->body.writeStraightPixels(whole, rows(*body)); !st) return std::unexpected(st.error());
  auto maskImage = engine::Image::create(portraitSide, h, engine::ImageKind::Unmanaged);
  if (!maskImage) return std::unexpected(maskImage.error());
  p->mask = std::move(*maskImage);
  // Every byte of the mask carries garment weights: written raw, never premultiplied.
  if (auto st = p->mask.writePixels(whole, rows(*mask)); !st) return std::unexpected(st.error());
  // Facing d covers rows 256d to 256(d+1); for example, d = 3 gives 768 to 1024. The views are cut
  // from the images already stored in p, so they refer to p's own body and mask.
  for (int d = 0; d < portraitFacings; ++d) {
    const engine::Rect row{0, portraitSide * d, portraitSide, portraitSide * (d + 1)};
    p->frames[static_cast<std::size_t>(d)] = p->body.subImage(row);
    p->masks[static_cast<std::size_t>(d)] = p->mask.subImage(row);
  }
  return p;
}

base::Result<characterPortrait*> characterPortraits::get(std::string_view name) {
  // With std::less<>, a string_view finds an entry without building a std::string first.
  if (auto it = cache_.find(name); it != cache_.end()) return it->second.get();
  auto loaded = loadCharacterPortrait(name);
  if (!loaded) return std::unexpected(loaded.error());
  // The pointer is taken before the unique_ptr moves into the map. The object does not move, so
  // the pointer holds until releaseUnused or close removes it.
  characterPortrait* p = loaded->get();
  cache_.emplace(std::string(name), std::move(*loaded));
  return p;
}

void characterPortraits::releaseUnused(const std::function<bool(std::string_view)>& needed) {
  for (auto it = cache_.begin(); it != cache_.end();) {
    // An empty needed function keeps nothing, so every portrait is released.
    if (needed && needed(it->first)) {
      ++it;
      continue;
    }
    // The images are disposed explicitly before the erase deletes the portrait.
    it->second->close();
    it = cache_.erase(it);
  }
}

void characterPortraits::close() {
  for (auto& [name, p] : cache_) p->close();
  cache_.clear();
}

bool portraitNeeded(std::string_view name, const portraitDemand& demand) {
  // While a creation class is set, variant requests are ignored. In both branches, a miss falls
  // through to the entity check.
  if (!demand.creationClass.empty()) {
    if (name == demand.creationClass) return true;
  } else if (demand.requests != nullptr && demand.requests->contains(name)) {
    return true;
  }
  for (const protocol::Entity& e : demand.entities) {
    // Only a wizard or rogue entity whose asset is exactly this name can keep it.
    if (e.Asset != name || !isPlayerClass(e.Asset)) continue;
    // For the local player, meaning a nonzero ID equal to self, the inventory's weapon replaces
    // the one the entity shows. ID 0 never counts as self.
    const std::string_view weapon = e.ID != 0 && e.ID == demand.self ? demand.ownWeapon : std::string_view(e.Weapon);
    // One matching entity is enough: the portrait is needed when there is no animated callback, or
    // when the callback reports no set for that asset and weapon.
    if (!demand.animated || !demand.animated(e.Asset, weapon)) return true;
  }
  return false;
}

// ---- variants -------------------------------------------------------------------------------

std::vector<std::string_view> variantClips(std::string_view name) {
  // "-fall" is tested first, so "rogue-fall" loads "death" alone and never the walking clips.
  if (endsWith(name, "-fall")) return {"death"};
  std::vector<std::string_view> clips = {"idle", "walk", "run"};
  if (endsWith(name, "-spear")) clips.push_back("thrust");
  if (endsWith(name, "-bow")) clips.insert(clips.end(), {"bow_draw", "bow_shoot"});
  return clips;
}

variantAnimations::variantAnimations() {
  // This is the default loader; assigning load replaces it.
  load = [](std::string_view name, std::span<const std::string_view> clips) { return prepareAnimation(name, clips); };
}
variantAnimations::variantAnimations(variantAnimations&&) noexcept = default;
variantAnimations& variantAnimations::operator=(variantAnimations&&) noexcept = default;
// Destruction goes through close, so the load task is joined and every set, pending or kept, is
// released.
variantAnimations::~variantAnimations() { close(); }

characterAnimation* variantAnimations::find(std::string_view name) const {
  auto it = variants.find(name);
  return it == variants.end() ? nullptr : it->second.get();
}

void variantAnimations::startVariantLoad(std::string_view name) {
  if (task_.joinable()) task_.join();  // the previous load has sent its result already
  auto slot = std::make_shared<base::ResultSlot<variantLoad>>();
  variantResult = slot;
  pendingName = std::string(name);
  // The task captures its own copies of the slot, loader and name, so it reads none of this
  // object's fields while it runs.
  task_ = std::jthread([slot, loadSet = load, name = std::string(name)] {
    const std::vector<std::string_view> clips = variantClips(name);
    variantLoad result;
    auto set = loadSet(name, clips);
    if (set) {
      result.animation = std::move(*set);
    } else {
      result.err = set.error();
    }
    // Capacity 1: the task ends even when nobody takes the result any more.
    if (!slot->offer(std::move(result)) && result.animation) result.animation->close();
  });
}

variantAnimations::stepResult variantAnimations::update(
    const variantDemand& demand, double scale, const std::function<bool(const characterAnimation&)>& compressionMatches) {
  stepResult out;
  // A build in progress is advanced first. While it is unfinished the frame ends here, so no load
  // is taken or started.
  if (variantPending) {
    if (variantBatch && !variantBatch->advance()) return out;
    // The finished set leaves the requests and is kept under the name it was loaded for.
    variantRequests.erase(pendingName);
    const bool matches = !compressionMatches || compressionMatches(*variantPending);
    variants[pendingName] = std::move(variantPending);
    variantPending.reset();
    variantBatch.reset();
    out.finished = true;
    // For example, a set built at scale 1.5 but finishing in a frame at 2.0 asks for a rescale.
    out.rescaleNeeded = !(scale == variantScale) || !matches;
  }
  // After a build finishes, control falls through, so the same frame can take a waiting load or
  // start the next one.
  if (variantResult) {
    std::optional<variantLoad> got = variantResult->tryTake();
    // The load has not arrived yet; the frame does nothing more.
    if (!got) return out;
    variantResult.reset();
    // A failed load leaves nothing pending, and its error goes back to the caller.
    if (got->err) {
      out.err = std::move(got->err);
      return out;
    }
    variantPending = std::move(got->animation);
    // The scale is recorded here so that the finish can compare it with that frame's scale.
    variantScale = scale;
    // Without a builder, variantBatch stays empty, and the next update keeps the set at once.
    if (build) variantBatch = build(*variantPending, scale);
    return out;
  }

  // Idle: ask for what the world shows, at most one load per frame.
  auto want = [&](const std::string& name) {
    if (!name.empty() && !variants.contains(name)) variantRequests.insert(name);
  };
  // Fall variants only join the requests; they are started below, after any weapon set.
  for (const protocol::Entity& e : demand.entities) want(fallVariant(e.Asset));
  for (const remains::View& b : demand.bodies) want(fallVariant(b.Appearance.Normalized().Asset()));
  for (const protocol::Entity& e : demand.entities) {
    const std::string_view family = mobile3DFamilyName(e.Asset);
    if (family != "ranger" && family != "wizard" && family != "rogue") continue;
    std::string_view weapon = e.Weapon;
    if (e.ID != 0 && e.ID == demand.self) {
      weapon = demand.ownWeapon;
      // Only the local player's spear or bow is dropped in a disarming area, so its plain class is
      // asked for. Other players' weapons count as shown.
      if (demand.forceDisarmed && (weapon == spearKind || weapon == bowKind)) weapon = {};
    }
    std::string name(family);
    if (weapon == spearKind) name += "-spear";
    if (weapon == bowKind) name += "-bow";
    // For example, the ranger family holding a spear gives "ranger-spear", which is skipped, as is
    // the plain "ranger".
    if (name != "ranger" && name != "ranger-spear" && !variants.contains(name)) {
      // Returning right after the start keeps it to at most one load per frame.
      startVariantLoad(name);
      return out;
    }
  }
  // Requests that are already loaded are erased during the walk; the first missing one is started.
  for (auto it = variantRequests.begin(); it != variantRequests.end();) {
    if (!variants.contains(*it)) {
      startVariantLoad(*it);
      return out;
    }
    it = variantRequests.erase(it);
  }
  return out;
}

// This stays true from the start of a load until its set is kept and no request remains.
bool variantAnimations::busy() const { return variantResult || variantPending || !variantRequests.empty(); }

void variantAnimations::close() {
  // The build is stopped before the pending set, whose rasters it builds, is released.
  if (variantBatch && variantBatch->stop) variantBatch->stop();
  variantBatch.reset();
  // Joining first means a result the finishing task has already offered is found in the slot and
  // closed below.
  if (task_.joinable()) task_.join();
  if (variantResult) {
    if (auto got = variantResult->tryTake(); got && got->animation) got->animation->close();
    variantResult.reset();
  }
  if (variantPending) variantPending->close();
  variantPending.reset();
  // Every kept set is closed before the map drops it.
  for (auto& [name, set] : variants) set->close();
  variants.clear();
}

}  // namespace client
