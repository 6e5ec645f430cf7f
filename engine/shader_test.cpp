/*
 * Checks custom fragment shaders on the GPU. Each test compiles source that defines fragment() and
 * draws rectangles or triangle lists with it. Read-back pixels are compared with values traced by
 * hand from the shader's arithmetic. The ShaderTest fixture wraps Shader::compile so that a failed
 * compile reports its log without stopping the test. Other checks cover how draws batch, how
 * several passes over one triangle list compare with separate draws, what compile errors report,
 * and Uniforms on its own without a GPU.
 */
#include "engine/shader.h"

#include <gtest/gtest.h>

#include "engine/window_testing.h"

namespace engine {
namespace {

using testing::allPixels;
using testing::GpuTest;
using testing::makeImage;
using testing::near;
using testing::pixelAt;
using testing::solid;

class ShaderTest : public GpuTest {
 protected:
  // Returns the compiled shader; after a failure it records a non-fatal failure with the
  // compiler's log and returns a default-constructed Shader, so the rest of the test still runs.
  Shader compile(std::string_view src) {
    auto s = Shader::compile(src);
    EXPECT_TRUE(s.has_value()) << (s ? "" : s.error().text());
    return s ? std::move(*s) : Shader();
  }
};

TEST_F(ShaderTest, ReadsTwoImagesAndUniforms) {
  Shader sh = compile(R"(
uniform vec2 Gain;
uniform float Weights[3];
vec4 fragment(vec2 dstPos, vec2 srcPos, vec4 color, vec4 custom) {
  vec4 a = imageSrc0At(srcPos);
  vec4 b = imageSrc1At(srcPos);
  return a * Gain.x + b * Gain.y + vec4(0.0, 0.0, Weights[2], 0.0);
}
)");
  Image a = testing::solid(2, 2, Color{200, 0, 0, 255});
  Image b = testing::solid(2, 2, Color{0, 100, 0, 255});
  Image dst = makeImage(2, 2, ImageKind::Unmanaged);
  DrawRectShaderOptions op;
  op.images = {&a, &b};
  op.uniforms.set("Gain", {0.5f, 0.5f});
  op.uniforms.set("Weights", {0.0f, 0.0f, 0.2f});
  // The shader does not declare this uniform; the expected pixels show that setting it does not
  // stop the draw.
  op.uniforms.set("NotInTheShader", 3.0f);
  op.blend = Blend::Copy;
  dst.drawRectShader(2, 2, sh, op);
  // Expected pixel: 200*0.5 + 0 = 100 red, 100*0.5 = 50 green, Weights[2] 0.2*255 = 51 blue, and
  // 255*0.5 + 255*0.5 = 255 alpha.
  for (Color c : allPixels(dst)) EXPECT_TRUE(near(c, Color{100, 50, 51, 255})) << int(c.r) << "," << int(c.g);
}

TEST_F(ShaderTest, CustomVertexFloatsAndColourScaleReachTheShaderUnchanged) {
  Shader sh = compile(R"(
uniform float UseColor;
vec4 fragment(vec2 dstPos, vec2 srcPos, vec4 color, vec4 custom) {
  if (UseColor > 0.5) return color;
  return vec4(custom.x, custom.y, custom.z, custom.w);
}
)");
  Image dst = makeImage(4, 2, ImageKind::Unmanaged);
  Vertex v[4];
  const float xs[2] = {0, 2}, ys[2] = {0, 2};
  // Corner i takes x from bit 0 and y from bit 1, giving (0,0), (2,0), (0,2) and (2,2); the
  // indices 0,1,2 and 1,3,2 split the 2x2 square into two triangles.
  for (int i = 0; i < 4; ++i) {
    v[i].dstX = xs[i & 1];
    v[i].dstY = ys[i >> 1];
    v[i].custom0 = 0.2f;
    v[i].custom1 = 0.4f;
    v[i].custom2 = 0.6f;
    v[i].custom3 = 1.0f;
  }
  const std::uint32_t idx[6] = {0, 1, 2, 1, 3, 2};
  DrawTrianglesShaderOptions top;
  top.blend = Blend::Copy;
  // Left half: the custom floats 0.2, 0.4, 0.6 and 1.0 come back as 51, 102, 153 and 255 at pixel
  // (1, 1).
  dst.drawTrianglesShader(v, idx, sh, top);
  DrawRectShaderOptions rop;
  rop.geo.translate(2, 0);
  rop.colorScale = ColorScale{0.2f, 0.4f, 0.6f, 0.8f};
  rop.uniforms.set("UseColor", 1.0f);
  rop.blend = Blend::Copy;
  // Right half, moved to x 2..4: with UseColor set the shader returns color, which the check at
  // (3, 1) expects to equal the colour scale, 0.2, 0.4, 0.6 and 0.8 giving 51, 102, 153 and 204.
  dst.drawRectShader(2, 2, sh, rop);
  EXPECT_EQ(pixelAt(dst, 1, 1), (Color{51, 102, 153, 255}));
  EXPECT_EQ(pixelAt(dst, 3, 1), (Color{51, 102, 153, 204}));
}

TEST_F(ShaderTest, PositionsInTargetAndSourcePixels) {
  // dstPos in the target's coordinates (a view keeps its parent's), srcPos in the source
  // view's own pixels from (0, 0), sizes and the target rectangle as the helpers give them.
  Shader sh = compile(R"(
vec4 fragment(vec2 dstPos, vec2 srcPos, vec4 color, vec4 custom) {
  vec2 local = dstPos - imageDstOrigin();
  return vec4(dstPos / 255.0, (srcPos.x - imageSrc0Origin().x) / 255.0, imageSrc0Size().x / 255.0 + imageDstSize().x / 255.0);
}
)");
  Image parent = makeImage(8, 8, ImageKind::Unmanaged);
  Image view = parent.subImage(Rect{4, 2, 8, 6});
  Image src = makeImage(10, 10);
  Image srcView = src.subImage(Rect{3, 3, 6, 8});  // 3 x 5
  DrawRectShaderOptions op;
  op.geo.translate(4, 2);
  op.images = {&srcView};
  op.blend = Blend::Copy;
  view.drawRectShader(4, 4, sh, op);
  // Pixel (5, 3): centre (5.5, 3.5); the rectangle starts at (4, 2), so srcPos.x = 1.5.
  const Color c = pixelAt(parent, 5, 3);
  // Alpha is imageSrc0Size().x 3 plus imageDstSize().x 4, which is 7; red and green are the centre
  // 5.5 and 3.5, and blue is 1.5, each compared with near.
  EXPECT_TRUE(near(c, Color{6, 4, 2, 7})) << int(c.r) << " " << int(c.g) << " " << int(c.b) << " " << int(c.a);
}

TEST_F(ShaderTest, SourceReadsStayInsideViewsAndDiscardWorks) {
  Shader sh = compile(R"(
vec4 fragment(vec2 dstPos, vec2 srcPos, vec4 color, vec4 custom) {
  if (srcPos.x > 3.0) discard;
  if (srcPos.x > 2.0) return imageSrc0UnsafeAt(srcPos);
  return imageSrc0At(srcPos);
}
)");
  Image src = makeImage(4, 1);
  // Four source pixels: red, green, blue and (9, 9, 9); the view keeps only the middle two, at
  // view x 0 and 1.
  ASSERT_TRUE(src.writePixels(std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255})
                  .has_value());
  Image view = src.subImage(Rect{1, 0, 3, 1});  // green, blue
  Image dst = solid(4, 1, Color{1, 1, 1, 1}, ImageKind::Unmanaged);
  DrawRectShaderOptions op;
  op.images = {&view};
  op.blend = Blend::Copy;
  // Pixel centres give srcPos.x of 0.5, 1.5, 2.5 and 3.5. The first two read green and blue. At
  // 2.5 the unsafe read still gets blue, not the (9, 9, 9) beyond the view. At 3.5 the fragment is
  // discarded, so dst keeps (1, 1, 1, 1).
  dst.drawRectShader(4, 1, sh, op);
  EXPECT_EQ(pixelAt(dst, 0, 0), (Color{0, 255, 0, 255}));
  EXPECT_EQ(pixelAt(dst, 1, 0), (Color{0, 0, 255, 255}));
  EXPECT_EQ(pixelAt(dst, 2, 0), (Color{0, 0, 255, 255})) << "clamped to the view's edge";
  EXPECT_EQ(pixelAt(dst, 3, 0), (Color{1, 1, 1, 1})) << "discarded";
}

TEST_F(ShaderTest, MaxBlendKeepsTheLargestValuePerChannel) {
  // The depth trick of the 3D characters: two overlapping draws into one image with maximum
  // blending keep the larger value per channel.
  Shader sh = compile(R"(
vec4 fragment(vec2 dstPos, vec2 srcPos, vec4 color, vec4 custom) { return vec4(custom.x, 1.0 - custom.x, 0.0, 1.0); }
)");
  Image depth = makeImage(1, 1, ImageKind::Unmanaged);
  for (float d : {0.2f, 0.6f, 0.4f}) {
    // The oversized triangle covers the whole 1x1 target, so each of the three draws reaches pixel
    // (0, 0).
    Vertex v[3] = {{-1, -1}, {3, -1}, {-1, 3}};
    for (Vertex& x : v) x.custom0 = d;
    // 16-bit indices here, where the other tests use 32-bit ones.
    const std::uint16_t idx[3] = {0, 1, 2};
    DrawTrianglesShaderOptions op;
    op.blend = Blend::Max;
    depth.drawTrianglesShader(v, idx, sh, op);
  }
  // Red keeps max(0.2, 0.6, 0.4) = 0.6, which is 153; green keeps max(0.8, 0.4, 0.6) = 0.8, which
  // is 204; the later 0.4 lowers neither.
  EXPECT_TRUE(near(pixelAt(depth, 0, 0), Color{153, 204, 0, 255}));
}

TEST_F(ShaderTest, DrawsWithEqualUniformsBatchAndDifferentOnesDoNot) {
  Shader sh = compile(R"(
uniform float Level;
vec4 fragment(vec2 dstPos, vec2 srcPos, vec4 color, vec4 custom) { return vec4(Level); }
)");
  Image dst = makeImage(8, 1, ImageKind::Unmanaged);
  // The reads before and after bracket the eight rectangles, so the difference in drawCalls counts
  // only theirs.
  ASSERT_TRUE(dst.readPixels().has_value());
  const auto before = gpuStats().drawCalls;
  DrawRectShaderOptions op;
  op.uniforms.set("Level", 0.2f);
  for (int x = 0; x < 4; ++x) {
    // Resetting geo is needed because translate adds to tx, so each rectangle would otherwise move
    // by the sum of all earlier offsets.
    op.geo = Affine{};
    op.geo.translate(x, 0);
    dst.drawRectShader(1, 1, sh, op);
  }
  op.uniforms.set("Level", 0.4f);
  for (int x = 4; x < 8; ++x) {
    op.geo = Affine{};
    op.geo.translate(x, 0);
    dst.drawRectShader(1, 1, sh, op);
  }
  ASSERT_TRUE(dst.readPixels().has_value());
  // Four draws at Level 0.2 and four at 0.4 must give two draw calls, one for each run of equal
  // uniforms.
  EXPECT_EQ(gpuStats().drawCalls - before, 2u);
  // The shader returns vec4(Level) in every channel: 0.2*255 = 51 and 0.4*255 = 102.
  EXPECT_EQ(pixelAt(dst, 3, 0), (Color{51, 51, 51, 51}));
  EXPECT_EQ(pixelAt(dst, 4, 0), (Color{102, 102, 102, 102}));
}

TEST_F(ShaderTest, PassesOverOneTriangleListDrawAsSeparateDrawsWould) {
  // A depth-like first pass, a second that reads it, a third that reads both; then one more
  // draw with the third pass's state, recorded after the shared list. The
  // managed targets sit in atlas pages (the first away from the page's corner, the second
  // moved out of the page it shares with the first: the batch is sent between the passes).
  Shader sh = compile(R"(
uniform float Pass;
vec4 fragment(vec2 dstPos, vec2 srcPos, vec4 color, vec4 custom) {
  vec2 p = dstPos - imageDstOrigin();
  if (Pass < 0.5) return vec4(custom.x, 0.0, 0.0, 1.0);
  if (Pass < 1.5) return vec4(imageSrc0At(p).r, custom.x * 0.5, 0.0, 1.0);
  return imageSrc0At(p) * 0.5 + imageSrc1At(p) * 0.5 + vec4(0.0, 0.0, custom.y, 0.0);
}
)");
  // Appends a rectangle as four vertices in the same corner order as above, plus six indices
  // offset by the vertices already present, so several quads share one list.
  auto quad = [](std::vector<Vertex>& v, std::vector<std::uint32_t>& idx, float x0, float y0, float x1, float y1,
                 float c0, float c1) {
    const auto first = static_cast<std::uint32_t>(v.size());
    for (int i = 0; i < 4; ++i) {
      Vertex x{};
      x.dstX = i & 1 ? x1 : x0;
      x.dstY = i >> 1 ? y1 : y0;
      x.custom0 = c0;
      x.custom1 = c1;
      v.push_back(x);
    }
    for (std::uint32_t k : {0u, 1u, 2u, 1u, 3u, 2u}) idx.push_back(first + k);
  };
  std::vector<Vertex> v, extra;
  std::vector<std::uint32_t> idx, extraIdx;
  quad(v, idx, 0, 0, 4, 4, 0.25f, 0);
  quad(v, idx, 4, 0, 8, 3, 0.75f, 0);
  // The extra quad is the row y 3..4, below the second quad's y 0..3, with custom0 0 and custom1 1
  // for the blue term.
  quad(extra, extraIdx, 0, 3, 8, 4, 0, 1);

  std::array<DrawTrianglesShaderOptions, 3> op;
  // The Pass uniform 0, 1 or 2 picks the shader's branch; the first two passes blend by maximum,
  // the last copies.
  for (std::size_t pass = 0; pass < 3; ++pass) op[pass].uniforms.set("Pass", static_cast<float>(pass));
  op[0].blend = op[1].blend = Blend::Max;
  op[2].blend = Blend::Copy;
  struct targets {
    Image filler, a, b, c;
  };
  auto draw = [&](bool together) {
    // Braced initialisation creates the members in order, so filler is made before a and b.
    targets t{makeImage(5, 5), makeImage(8, 4), makeImage(8, 4), makeImage(8, 4, ImageKind::Unmanaged)};
    op[1].images = {&t.a};
    op[2].images = {&t.a, &t.b};
    if (together) {
      const ShaderPass passes[] = {{&t.a, &op[0]}, {nullptr, &op[0]}, {&t.b, &op[1]}, {&t.c, &op[2]}};
      drawTrianglesShaderPasses(v, idx, sh, passes);
    } else {
      t.a.drawTrianglesShader(v, idx, sh, op[0]);
      t.b.drawTrianglesShader(v, idx, sh, op[1]);
      t.c.drawTrianglesShader(v, idx, sh, op[2]);
    }
    t.c.drawTrianglesShader(extra, extraIdx, sh, op[2]);
    return t;
  };
  // Each call builds fresh targets, so the two runs share only the vertex lists and the options.
  const targets separate = draw(false), together = draw(true);
  EXPECT_EQ(allPixels(together.a), allPixels(separate.a));
  EXPECT_EQ(allPixels(together.b), allPixels(separate.b));
  EXPECT_EQ(allPixels(together.c), allPixels(separate.c));
  // At (1, 1), pass 0 writes 0.25 (64 red) into a, pass 1 writes b = (64, 32, 0, 255), and pass 2
  // averages them into (64, 16, 0, 255).
  EXPECT_TRUE(near(pixelAt(together.c, 1, 1), Color{64, 16, 0, 255}));
  // At (6, 1), under the second quad, 0.75 gives 191 red and 0.375 gives 96 green in b, halved to
  // 48 in c.
  EXPECT_TRUE(near(pixelAt(together.c, 6, 1), Color{191, 48, 0, 255}));
  // Row 3 at x 6 lies outside both quads of the list, so a and b contribute nothing there; the
  // extra draw adds only custom.y as blue and copies alpha 0 as is.
  EXPECT_TRUE(near(pixelAt(together.c, 6, 3), Color{0, 0, 255, 0})) << "the draw after the passes";
}

TEST_F(ShaderTest, CompileErrorsCarryTheCompilerLog) {
  struct Case {
    const char* name;
    const char* source;
    const char* mention;
  } cases[] = {
      {"syntax", "vec4 fragment(vec2 a, vec2 b, vec4 c, vec4 d) { return oops; }\n", "oops"},
      {"no fragment function", "float helper() { return 1.0; }\n", "shader: link"},
      {"unsupported uniform",
       "uniform mat2 M;\nvec4 fragment(vec2 a, vec2 b, vec4 c, vec4 d) { return vec4(M[0], 0, 0); }\n", "uniform M"},
  };
  for (const Case& c : cases) {
    auto s = Shader::compile(c.source);
    ASSERT_FALSE(s.has_value()) << c.name;
    // Each failure's log text must contain the case's token.
    EXPECT_NE(s.error().text().find(c.mention), std::string::npos) << c.name << ": " << s.error().text();
  }
  // The bad statement is on the third line of this source, so the log must contain a 3.
  auto s = Shader::compile("vec4 fragment(vec2 a, vec2 b, vec4 c, vec4 d) {\n  return c;\n  nope;\n}\n");
  ASSERT_FALSE(s.has_value());
  EXPECT_NE(s.error().text().find("3"), std::string::npos)
      << "lines count from the caller's first line: " << s.error().text();
  // The failed compiles above must leave no live shader.
  EXPECT_EQ(gpuStats().shaders, 0);
}

// Runs without the GPU fixture; Uniforms keeps a list of floats for each name.
TEST(Uniforms, SetReplacesAndKeepsOtherValues) {
  Uniforms u;
  u.set("A", {1, 2});
  u.set("B", 3.0f);
  // Setting A again replaces its two values with three instead of merging them, and B's second set
  // replaces 3.0.
  u.set("A", {4, 5, 6});
  u.set("B", 7.0f);
  ASSERT_EQ(u.get("A").size(), 3u);
  EXPECT_EQ(u.get("A")[2], 6.0f);
  ASSERT_EQ(u.get("B").size(), 1u);
  EXPECT_EQ(u.get("B")[0], 7.0f);
  // An unknown name gives an empty result, and so does every name after clear().
  EXPECT_TRUE(u.get("C").empty());
  u.clear();
  EXPECT_TRUE(u.get("A").empty());
}

}  // namespace
}  // namespace engine
