/*
 * Tests for loading actors. A counting memory file system records how many times the loader opens
 * each file, which shows when a texture read is shared. The tests check four things: the bounds,
 * depth interval and vertex records built from the minimal mesh; material sharing by texture path
 * and cutout flag; the failure messages and what each failure leaves in the material cache; and
 * how the texture path is joined to the mesh path. `headerOnlyPNG` builds a texture that can fail
 * only at the full decode, so a size error proves the header check ran first.
 */
#include "game/character3d/actor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "game/character3d/fixtures_testing.h"

namespace character3d {
namespace {

using testing::minimalMesh;
using testing::solidPNG;

// A memory tree that counts how often each file is opened.
class countingFS : public base::fs::MemoryFS {
 public:
  using MemoryFS::MemoryFS;
  // Open and ReadFile both bump the same counter per name. The map is mutable because the
  // overrides are const.
  base::Result<std::unique_ptr<base::fs::File>> Open(std::string_view name) const override {
    ++opens[std::string(name)];
    return MemoryFS::Open(name);
  }
  base::Result<std::string> ReadFile(std::string_view name) const override {
    ++opens[std::string(name)];
    return MemoryFS::ReadFile(name);
  }
  mutable std::map<std::string, int> opens;
};

// A PNG whose header claims a size but whose pixel data is missing: decoding it fails, so a
// size error proves the picture was never decoded.
std::string headerOnlyPNG(int w, int h) {
  // Starts from a valid 1×1 PNG. In the PNG layout the 8-byte signature is followed by the header
  // chunk's length, its type at bytes 12–15, its 13 data bytes at 16–28, and its CRC at 29–32.
  std::string png = solidPNG(1, 1, 0, 0, 0);
  // Writes v big-endian, as PNG stores integers: the most significant byte goes first.
  const auto put = [&](std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) png[at + static_cast<std::size_t>(k)] = static_cast<char>(v >> (24 - 8 * k));
  };
  put(16, static_cast<std::uint32_t>(w));
  put(20, static_cast<std::uint32_t>(h));
  std::uint32_t crc = 0xffffffffu;  // over the chunk type and data
  for (std::size_t k = 12; k < 29; ++k) {
    crc ^= static_cast<std::uint8_t>(png[k]);
    // This is the bitwise, reflected CRC-32 that PNG uses. 0u − (crc & 1) is all ones when the low
    // bit is set, so the polynomial is XORed in only then.
    for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  put(29, ~crc);
  // 33 = 8 signature + 4 length + 4 type + 13 data + 4 CRC. No image data chunk follows.
  return png.substr(0, 33);  // signature and header chunk only
}

TEST(ActorLoading, BoundsDepthAndVertexRecordsOfTheMinimalMesh) {
  mesh m = minimalMesh();
  // With x in [-1, 1] and y in [-2, 1], R = hypot(1, 2); z spans 0 to 6. Regions -1, 3 and 8 cover
  // the texture, palette and own-colour cases.
  m.Animation->Bounds = {vec3{-1, -2, 0}, vec3{1, 1, 6}};
  m.Regions = {-1, 3, 8};
  m.Colors = {vec3{}, vec3{}, vec3{0.25, 0.5, 1}};
  base::fs::MemoryFS fsys({{"characters/ranger/mesh.json", writeMesh(m)},
                           {"characters/ranger/skin.png", solidPNG(8, 4, 200, 100, 50)}});
  ActorLoader loader = NewActorLoader(fsys);
  auto actor = loader.Load("characters/ranger/mesh.json");
  ASSERT_TRUE(actor.has_value()) << actor.error().text();
  const Actor& a = **actor;
  // The expectations assume a pitch c of √½ and 16 units per foot.
  const double c = 0.7071067811865476, R = std::hypot(1.0, 2.0);
  EXPECT_DOUBLE_EQ(a.Bounds.MinX, -16 * R);
  EXPECT_DOUBLE_EQ(a.Bounds.MaxX, 16 * R);
  EXPECT_DOUBLE_EQ(a.Bounds.MinY, 16 * (-c * R - c * 6));
  EXPECT_DOUBLE_EQ(a.Bounds.MaxY, 16 * (c * R - c * 0));
  EXPECT_DOUBLE_EQ(a.minDepth, 16 * (c * 0 - c * R));
  EXPECT_DOUBLE_EQ(a.depthRange, 16 * c * 6 + 16 * c * 2 * R);
  EXPECT_EQ(a.pose.view.minDepth, a.minDepth);
  EXPECT_EQ(a.pose.view.depthRange, a.depthRange);
  EXPECT_EQ(a.pose.clip()->Name, "idle");

  const auto& v = a.pose.vertices;
  EXPECT_EQ(v[0].srcX, 0);
  EXPECT_EQ(v[0].srcY, 4) << "v = 1 is the texture's bottom row";
  // The third vertex has u = 0.5 on an 8-pixel-wide texture, so srcX = 4.
  EXPECT_EQ(v[2].srcX, 4);
  EXPECT_EQ(v[0].a, 1) << "region -1: texture colour";
  EXPECT_EQ(v[1].a, 5) << "region 3: palette entry 3, code 5";
  EXPECT_EQ(v[1].r, 1);
  EXPECT_EQ(v[2].a, 10) << "region 8: own colour";
  // The region-8 vertex copies its own colour, so g = 0.5 comes from Colors[2].
  EXPECT_EQ(v[2].g, 0.5f);
  EXPECT_EQ(a.ClipDuration("idle"), 1);
  EXPECT_EQ(a.ClipDuration("run"), 0);
  EXPECT_EQ(a.ClipStride("idle"), 0);
}

// Each texture read opens the file twice, once for the header and once for the picture. The two
// plain documents share one read (2 opens). The cutout document needs a second material and a
// second read (4 opens).
TEST(ActorLoading, MaterialsAreSharedByTextureAndCutout) {
  mesh plain = minimalMesh(), cut = minimalMesh();
  cut.Cutout = true;
  countingFS fsys({{"characters/ranger/mesh.json", writeMesh(plain)},
                   {"characters/ranger/mesh-spear.json", writeMesh(plain)},
                   {"characters/ranger/mesh-bow.json", writeMesh(cut)},
                   {"characters/ranger/skin.png", solidPNG(4, 4, 10, 20, 30)}});
  ActorLoader loader(fsys);
  auto a = loader.Load("characters/ranger/mesh.json");
  auto b = loader.Load("characters/ranger/mesh-spear.json");
  ASSERT_TRUE(a && b);
  EXPECT_EQ((*a)->material, (*b)->material);
  EXPECT_EQ((*a)->texture, (*b)->texture);
  EXPECT_EQ(fsys.opens["characters/ranger/skin.png"], 2) << "header and picture, once for both documents";
  auto c = loader.Load("characters/ranger/mesh-bow.json");
  ASSERT_TRUE(c);
  EXPECT_NE((*c)->material, (*a)->material);
  EXPECT_TRUE((*c)->material->cutout);
  EXPECT_EQ(fsys.opens["characters/ranger/skin.png"], 4) << "the other cutout flag reads the texture again";
  EXPECT_EQ(loader.materialCount(), 2u);
}

// The order of the loads matters. "no-idle" fails after its skin.png material is cached, so the
// count is 1. "static" fails before the cache is touched. "big" fails at the header check and its
// slot is erased. "lost" fails to open. The count stays 1 throughout.
TEST(ActorLoading, Failures) {
  mesh noIdle = minimalMesh();
  noIdle.Animation->Clips[0].Name = "walk";
  noIdle.Animation->Clips[0].StrideFeet = 3;
  mesh still = minimalMesh();
  still.Version = 1;
  still.Animation.reset();
  mesh bigTexture = minimalMesh();
  bigTexture.Texture = "big.png";
  mesh corner = minimalMesh();
  corner.Texture = "edge.png";
  mesh lost = minimalMesh();
  lost.Texture = "lost.png";
  base::fs::MemoryFS fsys({{"a/no-idle.json", writeMesh(noIdle)},
                           {"a/static.json", writeMesh(still)},
                           {"a/big.json", writeMesh(bigTexture)},
                           {"a/edge.json", writeMesh(corner)},
                           {"a/lost.json", writeMesh(lost)},
                           {"a/skin.png", solidPNG(2, 2, 1, 2, 3)},
                           {"a/big.png", headerOnlyPNG(2049, 16)},
                           {"a/edge.png", solidPNG(2048, 2048, 9, 9, 9)}});
  ActorLoader loader(fsys);
  // This message comes from the sampler's clip selection, which runs only after the material is
  // made.
  EXPECT_EQ(loader.Load("a/no-idle.json").error().text(), "unknown clip \"idle\" (use idle, walk, or run)");
  EXPECT_EQ(loader.materialCount(), 1u) << "a document without idle leaves its material behind";
  EXPECT_EQ(loader.Load("a/static.json").error().text(), "world actor requires a skeletal mesh");
  EXPECT_EQ(loader.Load("a/big.json").error().text(), "base texture exceeds the 2048 pixel limit");
  EXPECT_TRUE(loader.Load("a/lost.json").error().is(base::ErrorKind::NotExist));
  EXPECT_EQ(loader.materialCount(), 1u) << "a texture error leaves the cache unchanged";
  auto edge = loader.Load("a/edge.json");
  ASSERT_TRUE(edge.has_value()) << edge.error().text();
  // A side of exactly 2048 is accepted.
  EXPECT_EQ((*edge)->texture->Bounds().dx(), 2048);
}

TEST(ActorLoading, TexturePathIsBesideTheDocument) {
  EXPECT_EQ(meshTexturePath("characters/ranger/mesh.json", "skin.png"), "characters/ranger/skin.png");
  // A mesh path with no folder yields the bare texture name.
  EXPECT_EQ(meshTexturePath("mesh.json", "skin.png"), "skin.png");
}

}  // namespace
}  // namespace character3d
