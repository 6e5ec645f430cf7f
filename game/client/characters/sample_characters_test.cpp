// The sample release's characters load as the client loads them: every animation set and
// variant with its shadows, and every 3D family with the clips and sockets the game uses.

#include <gtest/gtest.h>

#include "game/assets/assets.h"
#include "game/character3d/character3d.h"
#include "game/client/characters/animation.h"
#include "game/client/render/shadow_animation.h"
#include "tools/release-tool/sample_install.h"

namespace client {
namespace {

// Installs the sample release, then prepares every animation set with the clip names the game asks
// of it. Each set must have one shadow source per clip, a nonempty shadow crop and every requested
// clip.
TEST(SampleCharacters, EveryAnimationSetLoadsWithItsShadows) {
  releasetool::installSample();
  const std::vector<std::string_view> bow = {"idle", "walk", "run", "bow_draw", "bow_shoot"};
  const std::vector<std::string_view> fall = {"death"};
  const std::vector<std::string_view> crouch = {"idle", "walk", "run", "crouch_idle", "crouch_walk"};
  // The spear, rabbit and boar sets take their clip lists from spearClips, rabbitClips and
  // boarClips, copied into string_view vectors.
  const std::vector<std::pair<std::string, std::vector<std::string_view>>> sets = {
      {"ranger", crouch}, {"ranger-spear", {spearClips.begin(), spearClips.end()}},
      {"ranger-bow", bow}, {"ranger-fall", fall}, {"wizard", crouch}, {"wizard-spear", {spearClips.begin(), spearClips.end()}},
      {"wizard-bow", bow}, {"wizard-fall", fall}, {"rogue", crouch}, {"rogue-spear", {spearClips.begin(), spearClips.end()}},
      {"rogue-bow", bow}, {"rogue-fall", fall}, {"rabbit", {rabbitClips.begin(), rabbitClips.end()}},
      {"boar", {boarClips.begin(), boarClips.end()}},
  };
  for (const auto& [asset, clips] : sets) {
    auto a = prepareAnimation(asset, clips);
    ASSERT_TRUE(a.has_value()) << asset << ": " << a.error().text();
    ASSERT_NE((*a)->shadow, nullptr);
    EXPECT_EQ((*a)->shadow->sources.size(), (*a)->metadata.Clips.size()) << asset;
    // Shadow sources are counted against the metadata's clips, not the requested list, so a set
    // may hold more clips than the game asks for.
    EXPECT_FALSE((*a)->shadow->sourceCrop.empty()) << asset;
    for (std::string_view clip : clips) EXPECT_TRUE((*a)->metadata.Clips.contains(std::string(clip))) << asset << " " << clip;
    (*a)->close();
  }
}

// Loads the plain, spear and bow mesh of each person family. Each mesh must have clips of positive
// duration, walking strides, a minimum size, hand sockets, a Hips bone and the family's one
// material.
TEST(SampleCharacters, EveryFamilyHasTheClipsAndSocketsTheGameUses) {
  releasetool::installSample();
  character3d::ActorLoader loader(assets::AssetFiles());
  const std::vector<std::string> people = {"idle", "walk", "run", "crouch_idle", "crouch_walk", "death",
                                           "rod_idle", "rod_walk", "rod_run", "rod_crouch_idle", "rod_crouch_walk"};
  for (const char* family : {"ranger", "wizard", "rogue"}) {
    std::shared_ptr<character3d::actorMaterial> material;
    // Each mesh's extra list holds the clips that only that mesh must carry, on top of the shared
    // people list.
    for (const auto& [file, extra] : {std::pair{"mesh.json", std::vector<std::string>{}},
                                      {"mesh-spear.json", {"thrust"}},
                                      {"mesh-bow.json", {"bow_draw", "bow_shoot"}}}) {
      auto actor = loader.Load(std::string("characters/") + family + "/" + file);
      ASSERT_TRUE(actor.has_value()) << family << "/" << file << ": " << actor.error().text();
      const character3d::Actor& a = **actor;
      for (const auto& clip : people) EXPECT_GT(a.ClipDuration(clip), 0) << family << "/" << file << " " << clip;
      for (const auto& clip : extra) EXPECT_GT(a.ClipDuration(clip), 0) << family << "/" << file << " " << clip;
      EXPECT_GT(a.ClipStride("walk"), 0);
      // The run's stride must exceed the walk's, and both walking strides must be positive.
      EXPECT_GT(a.ClipStride("run"), a.ClipStride("walk"));
      EXPECT_GT(a.ClipStride("crouch_walk"), 0);
      // Only a lower bound of 2000 vertices per mesh is checked.
      EXPECT_GE(a.mesh.Vertices.size(), 2000u) << "about 2,000 vertices a figure";
      for (const char* socket : {"right_hand", "left_hand"}) EXPECT_TRUE(a.mesh.Sockets.contains(socket));
      if (std::string(file) == "mesh-bow.json") {
        for (const char* socket : {"bow_top", "bow_bottom", "bow_grip"}) EXPECT_TRUE(a.mesh.Sockets.contains(socket));
      }
      bool hips = false;
      for (const auto& b : a.mesh.Animation->Bones) hips = hips || b.Name == "Hips";
      EXPECT_TRUE(hips) << "the moving thrust turns the body about the hips";
      // The first mesh of a family sets material; each later mesh must hold the same shared
      // pointer, so the loader has to reuse one material object rather than load equal copies.
      if (material) {
        EXPECT_EQ(a.material, material) << "one material for the family's three meshes";
      }
      material = a.material;
    }
  }
  // The animals are checked only for a positive duration of each clip in their game lists.
  for (const auto& [family, clips] :
       {std::pair{"rabbit", std::vector<std::string_view>(rabbitClips.begin(), rabbitClips.end())},
        {"boar", std::vector<std::string_view>(boarClips.begin(), boarClips.end())}}) {
    auto actor = loader.Load(std::string("characters/") + family + "/mesh.json");
    ASSERT_TRUE(actor.has_value()) << family << ": " << actor.error().text();
    for (std::string_view clip : clips) EXPECT_GT((*actor)->ClipDuration(clip), 0) << family << " " << clip;
  }
}

// Looping clips end on their first frame, so that a cycle shows no jump.
TEST(SampleCharacters, LoopsCloseOnTheirFirstFrame) {
  releasetool::installSample();
  character3d::ActorLoader loader(assets::AssetFiles());
  auto actor = loader.Load("characters/boar/mesh.json");
  ASSERT_TRUE(actor.has_value());
  for (const auto& clip : (*actor)->mesh.Animation->Clips) {
    // Attack, hurt and death play once, so only the boar's other clips must end on their first
    // frame.
    const bool once = clip.Name == "attack" || clip.Name == "hurt" || clip.Name == "death";
    if (!once) {
      EXPECT_EQ(clip.Frames.front(), clip.Frames.back()) << clip.Name;
    }
  }
}

}  // namespace
}  // namespace client
