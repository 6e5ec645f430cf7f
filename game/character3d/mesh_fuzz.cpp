// Fuzzes the skeletal mesh document: the input is "mesh.json" of a character folder, read,
// checked and loaded as the client loads a family (beside it a small texture under the name
// the document gives). A document that reads writes back to text that reads to the same
// text; a mesh that loads is posed in every clip at phases inside and outside 0..1 for every
// facing, layered in the moving thrust, and asked for every socket.

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "engine/png.h"
#include "game/character3d/actor.h"
#include "game/character3d/mesh.h"

namespace {

const std::string& texturePNG() {
  static const std::string png = [] {
    std::uint8_t px[4 * 4 * 4];
    for (std::size_t k = 0; k < sizeof px; ++k) px[k] = static_cast<std::uint8_t>(k % 4 == 3 ? 255 : k * 13);
    return *engine::encodePng(4, 4, px);
  }();
  return png;
}

void roundTrip(const character3d::mesh& m) {
  const std::string text = character3d::writeMesh(m);
  auto again = character3d::parseMesh(text);
  if (!again || character3d::writeMesh(*again) != text) std::abort();
  // The checks see the same document.
  if (m.validate().has_value() != again->validate().has_value()) std::abort();
}

void pose(character3d::Actor& actor) {
  const character3d::mesh& m = actor.mesh;
  constexpr double phases[] = {-0.5, 0, 0.37, 1, 1.5};
  for (const character3d::animationClip& clip : m.Animation->Clips) {
    if (!actor.pose.selectClip(clip.Name) || actor.pose.clip() == nullptr) std::abort();
    for (int facing = -1; facing <= 8; ++facing) {
      for (double phase : phases) actor.pose.samplePhase(facing, phase);
    }
    (void)actor.PoseBounds();
    (void)actor.ClipDuration(clip.Name);
    (void)actor.ClipStride(clip.Name);
    for (const auto& [name, socket] : m.Sockets) {
      for (double phase : phases) (void)actor.Socket(name, clip.Name, phase, 3);
    }
  }
  (void)actor.Socket("no such socket", "idle", 0.5, 0);
  for (std::string_view legs : {"walk", "run", "crouch_walk", "idle"}) {
    for (int body = -1; body <= 8; body += 3) {
      (void)actor.pose.sampleMovingThrust(legs, 1, body, 0.3, 0.5);
      (void)actor.pose.sampleMovingThrust(legs, 6, body, 1.2, -0.1);
    }
  }
  (void)actor.PoseBounds();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view doc(reinterpret_cast<const char*>(data), size);
  auto parsed = character3d::parseMesh(doc);
  if (!parsed) return 0;
  roundTrip(*parsed);

  std::map<std::string, std::string, std::less<>> files{{"characters/fuzz/mesh.json", std::string(doc)}};
  if (!parsed->Texture.empty()) files.emplace("characters/fuzz/" + parsed->Texture, texturePNG());
  const base::fs::MemoryFS fsys(std::move(files));
  auto loader = character3d::NewActorLoader(fsys);
  auto actor = loader.Load("characters/fuzz/mesh.json");
  if (!actor) return 0;
  if ((*actor)->pose.clip() == nullptr || (*actor)->pose.clip()->Name != "idle") std::abort();
  pose(**actor);
  return 0;
}
