/*
 * GPU tests that load an actor from an in-memory mesh and PNG, draw it through Surface, and check
 * the pixels read back. Helpers build mesh quads, build held geometry at chosen depth codes, and
 * map model points to pixels using the same projection that appendGeometry uses. The cases cover
 * image sizing against the GPU limit, partial palette updates, depth order including a high-byte
 * boundary, cutout holes, mip sampling, sibling lifetimes, and the coverage and hiding of capsule
 * lines.
 */
#include "game/character3d/surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/limits.h"
#include "engine/window_testing.h"
#include "game/character3d/fixtures_testing.h"

namespace character3d {
namespace {

using engine::Color;
using engine::testing::pixelAt;

// This must equal the camera pitch, or pixelOf and the geometry helpers would miss the pixels the
// surface actually draws.
constexpr double c45 = 0.7071067811865476;

// A quad in the plane y = depth (feet), x from x0 to x1, z from z0 to z1, facing the viewer.
void addQuad(mesh& m, double x0, double x1, double z0, double z1, double y, double u, double v, std::int64_t region,
             vec3 colour = {}) {
  // Mesh indices count from the mesh's first vertex, so the quad's indices are offset by the
  // vertices already present.
  const auto base = static_cast<std::uint32_t>(m.Vertices.size());
  for (auto [x, z] : {std::pair{x0, z0}, {x1, z0}, {x0, z1}, {x1, z1}}) {
    // Every vertex has a +y normal and the same uv, so u and v pick the single texel the whole
    // quad shows.
    m.Vertices.push_back({x, y, z, 0, 1, 0, u, v});
    m.Animation->Skin.push_back({{0, 1}});
    m.Regions.push_back(region);
    m.Colors.push_back(colour);
  }
  for (std::uint32_t k : {0u, 1u, 2u, 1u, 3u, 2u}) m.Indices.push_back(base + k);
}

mesh emptyMesh() {
  mesh m = testing::minimalMesh();
  m.Vertices.clear();
  m.Indices.clear();
  m.Animation->Skin.clear();
  m.Animation->Bounds = {vec3{-1.2, -1.2, 0}, vec3{1.2, 1.2, 1}};
  return m;
}

// An actor loaded from memory, with the tree it reads.
struct loadedActor {
  std::unique_ptr<base::fs::MemoryFS> fsys;
  std::unique_ptr<ActorLoader> loader;
  std::unique_ptr<Actor> actor;
};

loadedActor load(const mesh& m, const std::string& texture) {
  loadedActor l;
  l.fsys = std::make_unique<base::fs::MemoryFS>(
      std::map<std::string, std::string, std::less<>>{{"a/mesh.json", writeMesh(m)}, {"a/skin.png", texture}});
  l.loader = std::make_unique<ActorLoader>(*l.fsys);
  auto actor = l.loader->Load("a/mesh.json");
  // A failed load is recorded here and leaves actor null, which each test then checks with
  // ASSERT_TRUE.
  EXPECT_TRUE(actor.has_value()) << (actor ? "" : actor.error().text());
  if (actor) l.actor = std::move(*actor);
  return l;
}

// The surface pixel of a model point in feet.
std::pair<int, int> pixelOf(const Surface& s, double x, double y, double z) {
  const world::Rect& b = s.Bounds();
  // This mirrors appendGeometry with 16 world units per model foot: x becomes the column and c45
  // (y − z) the row, each offset by the bounds' minimum and then scaled.
  return {static_cast<int>(std::floor((16 * x - b.MinX) * s.Scale())),
          static_cast<int>(std::floor((16 * c45 * (y - z) - b.MinY) * s.Scale()))};
}

class SurfaceTest : public engine::testing::GpuTest {};

TEST_F(SurfaceTest, ImageSizeFollowsBoundsAndScale) {
  auto l = load(testing::minimalMesh(), testing::solidPNG(2, 2, 9, 9, 9));
  ASSERT_TRUE(l.actor);
  auto s = Surface::NewSurface(*l.actor, world::Rect{0, 0, 0.3, 5}, 2);
  ASSERT_TRUE(s.has_value()) << s.error().text();
  // Bounds 0..0.3 by 0..5 at scale 2 give ceil(0.6) = 1 by ceil(10) = 10.
  EXPECT_EQ(s->Size(), (engine::Size{1, 10}));
  // The zero width becomes 1 pixel, and the height is ceil(8.2 × 2) = ceil(16.4) = 17.
  ASSERT_TRUE(s->Resize(world::Rect{-4, -4, -4, 4.2}, 2).has_value());
  EXPECT_EQ(s->Size(), (engine::Size{1, 17}));
  EXPECT_EQ(s->Scale(), 2);
  // A side is bounded by what the GPU can hold, whatever the bounds' size in feet.
  const int most = engine::maxImageSide();
  // The table starts at 8193, so the limit under test is the GPU's own rather than a fixed 8192.
  ASSERT_GT(most, 8192);
  const std::string beyond = " pixels exceeds the GPU's largest texture side " + std::to_string(most);
  const struct {
    double width;
    std::string want;  // empty: made
  } widths[] = {{8193, ""},
                {static_cast<double>(most), ""},
                {most + 1.0, "character surface of " + std::to_string(most + 1) + " by 1" + beyond},
                {1e9, "character surface of 1000000000 by 1" + beyond},
                {NAN, "character surface of nan by 1" + beyond}};
  // Every width is taken at scale 1 with height 1; NaN fails because every comparison with it is
  // false, and it prints as nan.
  for (const auto& w : widths) {
    auto st = s->Resize(world::Rect{0, 0, w.width, 1}, 1);
    if (w.want.empty()) {
      ASSERT_TRUE(st.has_value()) << w.width << ": " << st.error().text();
      EXPECT_EQ(s->Size(), (engine::Size{static_cast<int>(w.width), 1}));
    } else {
      ASSERT_FALSE(st.has_value()) << w.width;
      EXPECT_EQ(st.error().text(), w.want);
    }
  }
  // The small size is restored before the material checks, which also releases the large target.
  ASSERT_TRUE(s->Resize(world::Rect{0, 0, 0.3, 5}, 2).has_value());
  Surface absent;
  // Closing a default-constructed surface is allowed and does nothing.
  absent.Close();
  EXPECT_FALSE(absent.UsesMaterial(*l.actor));
  EXPECT_TRUE(s->UsesMaterial(*l.actor));
}

TEST_F(SurfaceTest, NinePaletteNumbersChangeExactlyThreeColours) {
  mesh m = emptyMesh();
  // Eight quads 0.2 feet wide on a 0.25-foot pitch, quad k in region k, all sampling the texture's
  // centre.
  for (int k = 0; k < 8; ++k) addQuad(m, -1 + 0.25 * k, -0.8 + 0.25 * k, 0.2, 0.8, 0, 0.5, 0.5, k);
  m.Exposure = -2;
  auto l = load(m, testing::solidPNG(2, 2, 160, 160, 160));
  ASSERT_TRUE(l.actor);
  auto s = Surface::NewSurface(*l.actor, l.actor->Bounds, 3);
  ASSERT_TRUE(s.has_value()) << s.error().text();

  std::vector<float> first(24), second(9);
  // Colour j gets 0.9 in component j mod 3, so the eight colours cycle red, green, blue, and
  // neighbouring garments always differ.
  for (int k = 0; k < 24; ++k) first[static_cast<std::size_t>(k)] = (k % 3 == k / 3 % 3) ? 0.9f : 0.1f;
  // Only nine numbers are given, three blue colours; drawPose copies just these, so colours 3 to 7
  // keep the first palette's values.
  for (int k = 0; k < 9; ++k) second[static_cast<std::size_t>(k)] = k % 3 == 2 ? 0.8f : 0.05f;
  auto colours = [&](std::span<const float> palette) {
    auto img = s->Draw(*l.actor, "idle", 0, 0, palette);
    EXPECT_TRUE(img.has_value());
    std::vector<Color> out;
    for (int k = 0; k < 8; ++k) {
      // The centre of quad k, which spans −1 + 0.25k to −0.8 + 0.25k.
      auto [x, y] = pixelOf(*s, -0.9 + 0.25 * k, 0, 0.5);
      out.push_back(pixelAt(**img, x, y));
    }
    return out;
  };
  const auto before = colours(first);
  for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ(before[k].a, 255) << "garment " << k << " drawn";
  EXPECT_NE(before[0], before[1]);
  const auto after = colours(second);
  for (std::size_t k = 0; k < 8; ++k) {
    // The test expects region k to take the palette's k-th colour, so only the first three
    // garments change.
    if (k < 3) {
      EXPECT_NE(after[k], before[k]) << "garment " << k << " takes the new colour";
      EXPECT_GT(after[k].b, after[k].r) << "garment " << k << " is blue now";
    } else {
      EXPECT_EQ(after[k], before[k]) << "garment " << k << " keeps its colour";
    }
  }
}

// A quad of held geometry (world units) at a depth d = c (y + z), drawn at screen row 0.
void addGeometryQuad(Geometry& g, double x0, double x1, double d, std::array<float, 3> colour, double half = 6) {
  const auto base = static_cast<std::uint32_t>(g.Vertices.size());
  // With y + z = d / c45, the surface depth c (y + z) comes out as exactly d.
  const double yz = d / c45;  // y + z
  // At scale 1 in bounds −20..20, the default half gives columns 10..30 and rows about 20 ± 8.5,
  // around pixel (20, 20).
  for (auto [x, dz] : {std::pair{x0, -half}, {x1, -half}, {x0, half}, {x1, half}}) {
    // y - z = -2 dz moves the vertex on screen; y + z stays yz.
    const double y = yz / 2 - dz, z = yz / 2 + dz;
    g.Vertices.push_back(GeometryVertex{{x, y, z}, {0, 1, 0}, colour});
  }
  for (std::uint32_t k : {0u, 1u, 2u, 1u, 3u, 2u}) g.Indices.push_back(base + k);
}

// A zero-area triangle that fixes the depth interval of a geometry draw to 0..65535: depth
// codes then equal c (y + z) in world units.
void pinDepthRange(Geometry& g) {
  const auto base = static_cast<std::uint32_t>(g.Vertices.size());
  // All three vertices share x = 0 and y = z, so they project to one point and colour nothing
  // while still widening the interval to 0..65535.
  for (double d : {0.0, 65535.0, 0.0}) g.Vertices.push_back(GeometryVertex{{0, d / c45 / 2, d / c45 / 2}, {0, 1, 0}, {}});
  for (std::uint32_t k : {0u, 1u, 2u}) g.Indices.push_back(base + k);
}

TEST_F(SurfaceTest, NearerTrianglesWinWhateverTheOrder) {
  auto l = load(testing::minimalMesh(), testing::solidPNG(2, 2, 9, 9, 9));
  ASSERT_TRUE(l.actor);
  auto s = Surface::NewSurface(*l.actor, world::Rect{-20, -20, 20, 20}, 1);
  ASSERT_TRUE(s.has_value());
  // Drawing in both orders shows that the result comes from depth, not from draw order.
  for (bool nearFirst : {false, true}) {
    Geometry g;
    const std::array<float, 3> red{0.8f, 0.05f, 0.05f}, green{0.05f, 0.8f, 0.05f};
    if (nearFirst) addGeometryQuad(g, -10, 10, 40, red);
    addGeometryQuad(g, -10, 10, -40, green);
    if (!nearFirst) addGeometryQuad(g, -10, 10, 40, red);
    const engine::Image* img = s->DrawGeometry(*l.actor, g);
    const Color centre = pixelAt(*img, 20, 20);
    EXPECT_EQ(centre.a, 255);
    // Red at depth 40 is nearer than green at −40, because the larger depth wins.
    EXPECT_GT(centre.r, centre.g) << "near drawn " << (nearFirst ? "first" : "last");
  }
  Geometry empty;
  // An empty geometry bounds nothing, so DrawGeometry returns the cleared image.
  const engine::Image* img = s->DrawGeometry(*l.actor, empty);
  for (Color px : engine::testing::allPixels(*img)) EXPECT_EQ(px, (Color{0, 0, 0, 0}));
}

TEST_F(SurfaceTest, OneStepAcrossAHighByteBoundaryStillColours) {
  auto l = load(testing::minimalMesh(), testing::solidPNG(2, 2, 9, 9, 9));
  ASSERT_TRUE(l.actor);
  auto s = Surface::NewSurface(*l.actor, world::Rect{-20, -20, 20, 20}, 1);
  ASSERT_TRUE(s.has_value());
  const std::array<float, 3> red{0.8f, 0.05f, 0.05f}, green{0.05f, 0.8f, 0.05f}, blue{0.05f, 0.05f, 0.8f};
  auto draw = [&](double later, std::array<float, 3> colour) {
    Geometry g;
    pinDepthRange(g);
    addGeometryQuad(g, -10, 10, 512, red);  // the nearest: high byte 2, low byte 0
    addGeometryQuad(g, -10, 10, later, colour);
    return pixelAt(*s->DrawGeometry(*l.actor, g), 20, 20);
  };
  // The colour pass must accept a fragment one code below the nearest, even when that step crosses
  // a high-byte boundary.
  const Color oneBelow = draw(511, green);  // high byte 1, low byte 255
  EXPECT_GT(oneBelow.g, oneBelow.r) << "one step below, drawn later: coloured";
  // 510 is two codes below 512, so blue must stay hidden behind red.
  const Color twoBelow = draw(510, blue);
  EXPECT_GT(twoBelow.r, twoBelow.b) << "two steps below: hidden";
}

TEST_F(SurfaceTest, CutoutHolesShowWhatIsBehind) {
  mesh m = emptyMesh();
  m.Cutout = true;
  m.Exposure = -2;
  // The texture: texel 0 opaque orange, texel 1 grey at alpha 0.4.
  std::vector<std::uint8_t> px = {230, 120, 20, 255, 40, 40, 40, 102};
  const std::string png = *engine::encodePng(2, 1, px);
  // Texel 0 lies at u 0.25 and texel 1 at u 0.75 of the two-texel texture.
  addQuad(m, -1, 1, -1, 0.2, -0.5, 0.25, 0.5, 8, vec3{0.1, 0.7, 0.1});  // behind: opaque texel, own green
  addQuad(m, -1, 0, 0.2, 0.8, 0.5, 0.25, 0.5, -1);                       // in front, left: opaque
  // With Cutout set, the depth passes test texture alpha, so this quad leaves no depth where its
  // texel is translucent.
  addQuad(m, 0, 1, 0.2, 0.8, 0.5, 0.75, 0.5, -1);                        // in front, right: a hole
  auto l = load(m, png);
  ASSERT_TRUE(l.actor);
  auto s = Surface::NewSurface(*l.actor, l.actor->Bounds, 3);
  ASSERT_TRUE(s.has_value());
  // Twenty-four numbers of 0.5 give every palette colour the same middle value.
  auto img = s->Draw(*l.actor, "idle", 0, 0, std::vector<float>(24, 0.5f));
  ASSERT_TRUE(img.has_value());
  auto [lx, ly] = pixelOf(*s, -0.5, 0.5, 0.5);
  auto [rx, ry] = pixelOf(*s, 0.5, 0.5, 0.5);
  const Color left = pixelAt(**img, lx, ly), right = pixelAt(**img, rx, ry);
  EXPECT_GT(left.r, left.g) << "the opaque texel in front";
  EXPECT_GT(right.g, right.r) << "through the hole, the green quad behind";
  // The hole shows the opaque quad behind it, so the pixel stays fully opaque.
  EXPECT_EQ(right.a, 255);
}

TEST_F(SurfaceTest, MinifiedTexturesSampleTheirMipLevels) {
  // A quad eight pixels wide and about six high shows all of a 64-texel texture: a
  // one-texel checkerboard must look like its average in linear light (the texture of that
  // grey), evenly, instead of the aliased mix of black and white the base level gives.
  auto drawQuad = [](const std::string& png) {
    mesh m = emptyMesh();
    m.Exposure = -2;  // keeps the lit grey in the middle of the range
    for (auto [x, z] : {std::pair{-0.5, 0.0}, {0.5, 0.0}, {-0.5, 1.0}, {0.5, 1.0}}) {
      // u runs 0..1 with x and v runs 1 down to 0 with z, so the whole texture covers the 1-foot
      // quad, which is 8 pixels wide and 16 × c45 × 0.5 ≈ 5.7 pixels high at scale 0.5.
      m.Vertices.push_back({x, 0, z, 0, 1, 0, x + 0.5, 1 - z});
      m.Animation->Skin.push_back({{0, 1}});
    }
    m.Indices = {0, 1, 2, 1, 3, 2};
    auto l = load(m, png);
    std::vector<Color> inside;
    if (!l.actor) return inside;
    auto s = Surface::NewSurface(*l.actor, l.actor->Bounds, 0.5);
    EXPECT_TRUE(s.has_value());
    if (!s) return inside;
    auto img = s->Draw(*l.actor, "idle", 0, 0, {});
    EXPECT_TRUE(img.has_value());
    if (!img) return inside;
    // Only the inner part is sampled, x −0.3..0.3 and z 0.2..0.8, away from the quad's edges.
    auto [x0, y0] = pixelOf(*s, -0.3, 0, 0.8);
    auto [x1, y1] = pixelOf(*s, 0.3, 0, 0.2);
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) inside.push_back(pixelAt(**img, x, y));
    }
    return inside;
  };
  std::vector<std::uint8_t> checker(64 * 64 * 4, 255);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      std::uint8_t* p = &checker[static_cast<std::size_t>((y * 64 + x) * 4)];
      // Black where x + y is even and white elsewhere, with every texel fully opaque.
      if ((x + y) % 2 == 0) p[0] = p[1] = p[2] = 0;
    }
  }
  const std::vector<Color> mixed = drawQuad(*engine::encodePng(64, 64, checker));
  const std::vector<Color> grey = drawQuad(testing::solidPNG(64, 64, 188, 188, 188));  // linear 0.5
  ASSERT_EQ(mixed.size(), grey.size());
  ASSERT_GE(mixed.size(), 12u);
  EXPECT_TRUE(engine::testing::near(grey[0], Color{150, 140, 120, 255}, 40)) << ::testing::PrintToString(grey[0]);
  for (std::size_t i = 0; i < mixed.size(); ++i) {
    EXPECT_TRUE(engine::testing::near(mixed[i], grey[i], 6)) << i << ": " << ::testing::PrintToString(mixed[i])
                                                             << " against " << ::testing::PrintToString(grey[i]);
  }
}

TEST_F(SurfaceTest, ClosingOneSiblingLeavesTheOtherWorking) {
  mesh m = emptyMesh();
  addQuad(m, -1, 1, 0, 1, 0, 0.5, 0.5, 8, vec3{0.6, 0.6, 0.6});
  auto l = load(m, testing::solidPNG(4, 4, 200, 200, 200));
  ASSERT_TRUE(l.actor);
  auto first = Surface::NewSurface(*l.actor, l.actor->Bounds, 1);
  ASSERT_TRUE(first.has_value());
  // The sibling shares the shader and textures but has its own scale of 2 and its own images.
  auto second = first->Sibling(l.actor->Bounds, 2);
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(second->UsesMaterial(*l.actor));
  const int live = engine::liveGpuObjects();
  first->Close();
  // A second Close on the same surface must do nothing.
  first->Close();
  EXPECT_EQ(engine::liveGpuObjects(), live - 3) << "its target and depth images only";
  auto img = second->Draw(*l.actor, "idle", 0, 0, {});
  ASSERT_TRUE(img.has_value());
  auto [x, y] = pixelOf(*second, 0, 0, 0.5);
  EXPECT_EQ(pixelAt(**img, x, y).a, 255) << "the shared shader and texture still draw";
  // Clip selection fails before anything is drawn, naming the clips that exist.
  EXPECT_EQ(second->Draw(*l.actor, "swim", 0, 0, {}).error().text(), "unknown clip \"swim\" (use idle, walk, or run)");
  second->Close();
  EXPECT_EQ(engine::liveGpuObjects(), live - 9) << "the last sibling releases the shader and texture";
}

// The covered share of a long line, summed over the image per pixel of length.
double lineCoverage(Surface& s, const Actor& actor, double angleDegrees, double radiusPixels) {
  const double a = angleDegrees * M_PI / 180, len = 60, scale = s.Scale();
  Geometry g;
  GeometryLine line;
  // y is divided by c45 to undo the pitch, so the line is 60 pixels long on screen at the given
  // angle.
  line.Start = {-std::cos(a) * len / 2 / scale, -std::sin(a) * len / 2 / scale / c45, 0};
  line.End = {std::cos(a) * len / 2 / scale, std::sin(a) * len / 2 / scale / c45, 0};
  // The radius in pixels is divided by the scale to give world units, because drawLines multiplies
  // by the scale again.
  line.Radius = radiusPixels / scale;
  line.Color = {0.5f, 0.5f, 0.5f};
  g.Lines.push_back(line);
  double sum = 0;
  // Summed alpha is the covered area in pixels; dividing by the length gives the mean width, 2 ×
  // radius plus the caps' π r² / 60.
  for (Color px : engine::testing::allPixels(*s.DrawGeometry(actor, g))) sum += px.a / 255.0;
  return sum / len;
}

TEST_F(SurfaceTest, CapsuleLinesCoverTheirWidthAtAnyAngle) {
  auto l = load(testing::minimalMesh(), testing::solidPNG(2, 2, 9, 9, 9));
  ASSERT_TRUE(l.actor);
  auto s = Surface::NewSurface(*l.actor, world::Rect{-40, -40, 40, 40}, 1);
  ASSERT_TRUE(s.has_value());
  for (double angle : {0.0, 10.0, 22.5, 30.0, 45.0, 60.0, 77.0, 90.0, 135.0}) {
    // Radius 0.1 gives width 0.2; the caps add π × 0.01 / 60 ≈ 0.0005, well within the tolerance.
    EXPECT_NEAR(lineCoverage(*s, *l.actor, angle, 0.1), 0.2, 0.01) << angle << " degrees";
  }
  // Radius 0.5 gives width 1 plus π × 0.25 / 60 ≈ 0.013 from the two round ends.
  EXPECT_NEAR(lineCoverage(*s, *l.actor, 45, 0.5), 1.0 + M_PI * 0.25 / 60, 0.01) << "with its round ends";

  // Centred on a pixel row with a radius of half a pixel, a horizontal line fills that row.
  Geometry g;
  // The screen y is 10.5 + 40 = 50.5, the middle of row 50; x −20..20 covers columns 20..60, and
  // the checks use columns 30..49, away from the ends.
  g.Lines.push_back(GeometryLine{{-20, 10.5 / c45, 0}, {20, 10.5 / c45, 0}, 0.5, {0.5f, 0.5f, 0.5f}});
  // These two lines fail valid() and must add neither coverage nor any widening of the depth
  // interval.
  g.Lines.push_back(GeometryLine{{0, 0, 0}, {1, 0, 0}, 0, {1, 1, 1}});               // radius 0
  g.Lines.push_back(GeometryLine{{0, 0, 0}, {NAN, 0, 0}, 3, {1, 1, 1}});             // not finite
  const engine::Image* img = s->DrawGeometry(*l.actor, g);
  for (int x = 30; x < 50; ++x) {
    EXPECT_EQ(pixelAt(*img, x, 50).a, 255) << x;
    EXPECT_EQ(pixelAt(*img, x, 49).a, 0) << x;
    EXPECT_EQ(pixelAt(*img, x, 51).a, 0) << x;
  }
}

TEST_F(SurfaceTest, LinesHideBehindTheBody) {
  mesh m = emptyMesh();
  addQuad(m, -0.5, 0.5, 0, 1, 0, 0.5, 0.5, 8, vec3{0.2, 0.2, 0.6});
  auto l = load(m, testing::solidPNG(2, 2, 9, 9, 9));
  ASSERT_TRUE(l.actor);
  auto s = Surface::NewSurface(*l.actor, l.actor->Bounds, 2);
  ASSERT_TRUE(s.has_value());
  // A bright line one foot behind the quad and wider than it, crossing it on the screen.
  Geometry g;
  // In feet this runs from x −1 to 1 at y −1, z −0.5, so on screen it crosses the quad's middle,
  // but at depth −24c, below the quad's 0 to 16c.
  g.Lines.push_back(GeometryLine{{-16, -16, -8}, {16, -16, -8}, 1, {1, 1, 0}});
  const Geometry* held[] = {&g};
  // The held line widens Draw's depth interval beyond the actor's own, so its tube gets valid
  // depth codes.
  auto img = s->Draw(*l.actor, "idle", 0, 0, {}, held);
  ASSERT_TRUE(img.has_value());
  auto [bx, by] = pixelOf(*s, 0, -1, -0.5);
  auto [sx, sy] = pixelOf(*s, 0.8, -1, -0.5);
  const Color behind = pixelAt(**img, bx, by), beside = pixelAt(**img, sx, sy);
  // The quad's colour has more blue than green, while the yellow line has no blue at all.
  EXPECT_GT(behind.b, behind.g) << "the quad covers the line";
  // At x 0.8 feet the line lies beyond the quad, which ends at 0.5.
  EXPECT_GT(beside.g, beside.b) << "the line shows beside the quad";
  EXPECT_GT(beside.a, 200);
}

}  // namespace
}  // namespace character3d
