// Fuzzes the pose atlases of a character's soft shadows against its animation metadata, as
// the client loads them from an installed release. The first byte picks the asset and the
// clips the client asks of it (the ranger, the spear ranger, the rabbit, the boar, a bow and
// a fall variant); the rest is documents, each its entry name, a line feed and its text,
// separated by NUL bytes ("assets/atlas-layouts.json",
// "assets/characters/<asset>/animation.json", "assets/shadows/<asset>/shadow.json" and
// "crouch.json"). They are packed with a few fixed packed pictures into a release that is
// installed as the asset files; the animation is then prepared (documents, layouts,
// pictures and sheets checked against each other) and, when it loads, its shadow sheets are
// resampled and packed for several render scales.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/assetpack/pack_testing.h"
#include "game/assetpack/release.h"
#include "game/assetpack/releasefuzz.h"
#include "game/assets/assets.h"
#include "game/client/characters/animation.h"
#include "game/client/characters/portraits.h"
#include "game/client/render/shadow_animation.h"

namespace {

using namespace assetpack;

// The pictures the layouts may name: grey sheets of several sizes, and one in colour.
const std::vector<test::Item>& pictures() {
  static const std::vector<test::Item> items = {
      test::imageItem("assets/packed/grey-64.png", PixelGray, 64, 64),
      test::imageItem("assets/packed/grey-96x48.png", PixelGray, 96, 48),
      test::imageItem("assets/packed/grey-32.png", PixelGray, 32, 32, CodecZstd),
      test::imageItem("assets/packed/colour-64.png", PixelNRGBA, 64, 64)};
  return items;
}

// The release of the last input stays open while it is installed.
std::unique_ptr<Release> installed;

bool install(const std::map<std::string, std::string>& docs) {
  static test::TempDir dir;
  const std::string folder = dir / "release";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory(folder);
  std::vector<test::Item> items = pictures();
  for (const auto& [name, text] : docs) {
    if (name.empty() || name.size() > 200) return false;
    items.push_back(test::jsonItem(name, text));
  }
  try {
    test::writeRelease(folder, 8, {{"content.pak", items}});
  } catch (const std::exception&) {
    return false;  // a name no pack can hold
  }
  auto release = LoadRelease(folder);
  if (!release) return false;
  auto next = std::make_unique<Release>(std::move(*release));
  assets::UsePacks(*next);
  installed = std::move(next);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const std::vector<std::string_view> bow = client::variantClips("wizard-bow"),
                                             fall = client::variantClips("rogue-fall");
  const struct {
    std::string_view asset;
    std::span<const std::string_view> clips;
  } loads[] = {{"ranger", client::rangerClips},
               {"ranger-spear", client::spearClips},
               {"rabbit", client::rabbitClips},
               {"boar", client::boarClips},
               {"wizard-bow", bow},
               {"rogue-fall", fall}};
  const auto& load = loads[data[0] % 6];
  if (!install(fuzzrelease::splitDocuments(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), 16)))
    return 0;
  auto animation = client::prepareAnimation(load.asset, load.clips);
  if (!animation) return 0;
  for (double scale : {0.2, 1.0, 2.4}) {
    for (client::artworkJob& job : (*animation)->resizeJobs(false, scale)) (void)job.prepare();
  }
  (*animation)->close();
  return 0;
}
