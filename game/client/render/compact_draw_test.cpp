// The GPU decoder of compact textures against the processor's, through the compact sprite
// program and the library it joins.

#include <gtest/gtest.h>

#include "engine/window_testing.h"
#include "game/client/render/render_testing.h"
#include "game/client/render/renderer.h"
#include "game/client/render/texture_upload.h"

namespace client {
namespace {

using engine::testing::GpuTest;

class CompactDraw : public GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    if (IsSkipped()) return;
    auto shader = newCompactSpriteShader();
    ASSERT_TRUE(shader) << shader.error().text();
    renderer.compactShader = std::move(*shader);
  }
  void TearDown() override {
    renderer.close();
    textures.clear();
    GpuTest::TearDown();
  }

  // A compact sprite of the picture, whole; its texture lives as long as the test.
  scenery compactSprite(const compacttex::Source& source) {
    scenery s;
    s.image = keep(uploadColorTexture(source.Pixels, true, true).value());
    s.compact = true;
    s.logicalBounds = base::Rectangle{0, 0, source.Rect.dx(), source.Rect.dy()};
    return s;
  }
  const engine::Image* keep(engine::Image image) {
    textures.push_back(std::make_unique<engine::Image>(std::move(image)));
    return textures.back().get();
  }

  // Draws the sprite with the options into a cleared target of w by h and reads it back.
  std::vector<engine::Color> drawn(const scenery& s, int w, int h, const engine::DrawImageOptions& options = {}) {
    engine::Image target = engine::testing::makeImage(w, h, engine::ImageKind::Unmanaged);
    renderer.drawSprite(target, options, s);
    return engine::testing::allPixels(target);
  }

  terrainRenderer renderer;
  std::vector<std::unique_ptr<engine::Image>> textures;
};

// The processor decoder's pixel, premultiplied.
engine::Color cpuPixel(const compacttex::Source& s, int x, int y) {
  const base::Color c = s.NRGBAAt(x, y).convert(base::Model::RGBA);
  return {c.r, c.g, c.b, c.a};
}

TEST_F(CompactDraw, OneToOneEqualsTheProcessorDecoder) {
  // Odd sizes, a single pixel and a single column: every edge texel and every alpha level.
  for (auto [w, h] : {std::pair{7, 5}, {33, 17}, {1, 1}, {2, 9}, {16, 12}}) {
    const compacttex::Source source = compacttex::Encode(testing::picture(w, h, 3, true));
    const scenery s = compactSprite(source);
    const std::vector<engine::Color> got = drawn(s, w, h);
    int opaque = 0, off = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const engine::Color want = cpuPixel(source, x, y);
        const engine::Color g = got[static_cast<std::size_t>(y * w + x)];
        EXPECT_TRUE(engine::testing::near(g, want)) << w << "x" << h << " at " << x << "," << y << ": "
                                                    << ::testing::PrintToString(g) << " want "
                                                    << ::testing::PrintToString(want);
        // Premultiplying rounds on the GPU and truncates on the processor; opaque pixels
        // have nothing to premultiply and agree but for a rare float rounding at a half.
        if (want.a == 255) {
          ++opaque;
          off += g != want;
        }
      }
    }
    EXPECT_LE(off, opaque / 50) << "the decoders disagree too often at " << w << "x" << h;
  }
}

TEST_F(CompactDraw, TransparentNibbleIsTransparentBlack) {
  // One 2 by 2 block: bright luma and strong chroma, alpha nibbles 15, 0 / 0, 15.
  base::RGBA storage(base::Rectangle{0, 0, 2, 1});
  const std::uint8_t cells[8] = {200, 210, 220, 230, 40, 220, 0xF0, 0x0F};
  std::copy(std::begin(cells), std::end(cells), storage.Pix.begin());
  const compacttex::Source source(storage, base::Rectangle{0, 0, 2, 2});
  const std::vector<engine::Color> got = drawn(compactSprite(source), 2, 2);
  EXPECT_EQ(got[1], (engine::Color{0, 0, 0, 0}));
  EXPECT_EQ(got[2], (engine::Color{0, 0, 0, 0}));
  EXPECT_TRUE(engine::testing::near(got[0], cpuPixel(source, 0, 0)));
  EXPECT_EQ(got[0].a, 255);
}

TEST_F(CompactDraw, AtlasRegionEdgesNeverReadTheNeighbour) {
  // Two atlases share the left region and differ in its neighbours (right and below). The
  // region drawn magnified, where every fragment filters across its edge, must not tell them apart.
  const base::NRGBA sprite = testing::picture(10, 8, 5);
  auto atlasWith = [&](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    base::NRGBA atlas = testing::flat(24, 12, r, g, b);
    for (int y = 0; y < 8; ++y) {
      std::copy_n(&sprite.Pix[sprite.PixOffset(0, y)], 40, &atlas.Pix[atlas.PixOffset(0, y)]);
    }
    return compacttex::Encode(atlas);
  };
  engine::DrawImageOptions magnified;
  magnified.geo.scale(3, 3);
  std::vector<std::vector<engine::Color>> results;
  for (auto [r, g, b] : {std::tuple{255, 0, 255}, {0, 255, 0}}) {
    scenery s = compactSprite(atlasWith(r, g, b));
    s.logicalBounds = base::Rectangle{0, 0, 10, 8};
    results.push_back(drawn(s, 30, 24, magnified));
  }
  EXPECT_EQ(results[0], results[1]);
  // The magnified edge pixel is the region's own edge texel.
  const compacttex::Source alone = compacttex::Encode(sprite);
  EXPECT_TRUE(engine::testing::near(results[0][static_cast<std::size_t>(23 * 30 + 29)], cpuPixel(alone, 9, 7), 2));
}

TEST_F(CompactDraw, CompactAndPlainSpritesCoverTheSameRectangle) {
  const base::NRGBA img = testing::picture(12, 10, 9);
  const compacttex::Source source = compacttex::Encode(img);
  scenery compact = compactSprite(source);
  scenery plain;
  base::RGBA premultiplied(img.Rect);
  for (std::size_t i = 0; i < img.Pix.size(); ++i) premultiplied.Pix[i] = img.Pix[i];  // opaque: the same bytes
  plain.image = keep(uploadColorTexture(premultiplied, false, false).value());
  engine::DrawImageOptions options;
  options.geo.scale(2, 2).translate(5, 3);
  options.filter = engine::Filter::Linear;
  auto covered = [](const std::vector<engine::Color>& px) {
    std::vector<bool> out;
    for (const engine::Color& c : px) out.push_back(c.a > 0);
    return out;
  };
  const std::vector<engine::Color> a = drawn(compact, 40, 30, options), b = drawn(plain, 40, 30, options);
  const std::vector<bool> area = covered(a);
  EXPECT_EQ(area, covered(b));
  EXPECT_EQ(std::count(area.begin(), area.end(), true), 24 * 20);
  EXPECT_EQ(a[static_cast<std::size_t>(3 * 40 + 5)].a, 255);  // top-left corner at (5, 3)
}

TEST_F(CompactDraw, AtlasSpriteVerticesAreLogicalPixels) {
  scenery s;
  s.compact = true;
  s.logicalBounds = base::Rectangle{100, 40, 164, 104};
  engine::Affine geo;
  geo.translate(10, 20);
  const auto v = spriteVertices(geo, engine::ColorScale{0.5f, 0.5f, 0.5f, 0.5f}, s);
  const float want[4][4] = {{10, 20, 100, 40}, {74, 20, 164, 40}, {10, 84, 100, 104}, {74, 84, 164, 104}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(v[k].dstX, want[k][0]);
    EXPECT_EQ(v[k].dstY, want[k][1]);
    EXPECT_EQ(v[k].srcX, want[k][2]);
    EXPECT_EQ(v[k].srcY, want[k][3]);
    EXPECT_EQ(v[k].a, 0.5f);
    EXPECT_EQ(v[k].custom0, 0.0f);
  }
  EXPECT_EQ(textureRegion(s.logicalBounds), (std::array<float, 4>{100, 40, 64, 64}));

  // Drawn from an atlas, the region at (100, 40) shows exactly that part of the atlas, as
  // the part alone decodes (its blocks are the atlas's; chroma stops at its edge).
  const base::NRGBA atlasPicture = testing::picture(200, 120, 4);
  const compacttex::Source atlas = compacttex::Encode(atlasPicture);
  base::NRGBA part(base::Rectangle{0, 0, 64, 64});
  for (int y = 0; y < 64; ++y) std::copy_n(&atlasPicture.Pix[atlasPicture.PixOffset(100, 40 + y)], 256, &part.Pix[part.PixOffset(0, y)]);
  const compacttex::Source alone = compacttex::Encode(part);
  s.image = keep(uploadColorTexture(atlas.Pixels, true, true).value());
  const std::vector<engine::Color> got = drawn(s, 64, 64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      EXPECT_TRUE(engine::testing::near(got[static_cast<std::size_t>(y * 64 + x)], cpuPixel(alone, x, y))) << x << "," << y;
    }
  }
}

// The library's wrapping against its own clamping and against the region's far side, with
// a shader of the test's own: a terrain layer repeats without a seam.
TEST_F(CompactDraw, WrappedTexelsRepeatTheRegion) {
  auto shader = newTextureShader(R"(
vec4 fragment(vec2 dstPos, vec2 srcPos, vec4 color, vec4 custom) {
  // 24 by 20 pixels over a 8 by 6 region at (2, 4): offsets -8 .. 15 and -7 .. 12.
  ivec2 p = ivec2(floor(dstPos)) - ivec2(8, 7) + ivec2(2, 4);
  return compactSample(vec2(p) + 0.5, vec4(2.0, 4.0, 8.0, 6.0), 0, true);
}
)");
  ASSERT_TRUE(shader) << shader.error().text();
  const compacttex::Source source = compacttex::Encode(testing::picture(12, 12, 8));
  engine::Image img = uploadColorTexture(source.Pixels, true, true).value();
  engine::Image target = engine::testing::makeImage(24, 20, engine::ImageKind::Unmanaged);
  engine::DrawRectShaderOptions options;
  options.images[0] = &img;
  target.drawRectShader(24, 20, *shader, options);
  const std::vector<engine::Color> got = engine::testing::allPixels(target);
  auto at = [&](int ox, int oy) { return got[static_cast<std::size_t>((oy + 7) * 24 + ox + 8)]; };
  for (int oy = -7; oy < 13; ++oy) {
    for (int ox = -8; ox < 16; ++ox) {
      const int wx = ((ox % 8) + 8) % 8, wy = ((oy % 6) + 6) % 6;
      EXPECT_EQ(at(ox, oy), at(wx, wy)) << ox << "," << oy;
    }
  }
  // Inside the region, away from its edges, wrapping changes nothing: the picture itself
  // (the region is taken as its own canvas, so it is compared with a decoder of its crop).
  EXPECT_TRUE(engine::testing::near(at(3, 2), cpuPixel(source, 5, 6), 2));
  shader->dispose();
}

}  // namespace
}  // namespace client
