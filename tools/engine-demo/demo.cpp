// The engine demo scene: one function per feature, drawn in this order every frame.

#include "tools/engine-demo/demo.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/fonts.h"
#include "engine/text.h"
#include "engine/vector.h"
#include "internal/flags/flags.h"
#include "internal/base/log.h"

namespace engine_demo {

using engine::Affine;
using engine::Blend;
using engine::Color;
using engine::ColorScale;
using engine::DrawImageOptions;
using engine::Filter;
using engine::Image;
using engine::ImageKind;
using engine::Rect;
using engine::Vertex;

namespace {

// These colours are shared by the drawing functions and probeTable; changing one changes what a
// probe expects.
constexpr Color background{24, 28, 32, 255};
constexpr Color brick{200, 40, 40, 255};
constexpr Color gold{240, 200, 60, 255};
constexpr Color sky{40, 120, 220, 255};
constexpr Color moss{60, 160, 90, 255};
constexpr Color chalk{230, 230, 230, 255};
constexpr Color deepBlue{0, 0, 120, 255};

// Used only for i from 0 to 63, so i * 4 stays within 0 to 252 and 255 - i * 4 within 3 to 255.
// Example: spriteColor(33) = {132, 123, 128, 255}.
constexpr Color spriteColor(int i) {
  return Color{static_cast<std::uint8_t>(i * 4), static_cast<std::uint8_t>(255 - i * 4), 128, 255};
}

// Each probe is a screen pixel, the colour the scene should leave there, and what it checks.
// Several are worked out from the drawing: colour scale, white times (0.2, 0.4, 0.6) = (51, 102,
// 153); source-over of the (0, 50, 0, 50) tint on brick, src + dst * 205/255 = (161, 82, 32);
// maximum, per channel (200, 50, 40); the two-image mix at 0.5, (100, 50, 100); the straight pixel
// (255, 128, 0, 128) premultiplied to (128, 64, 0) over the background, about (140, 78, 16).
constexpr Probe probeTable[] = {
    {25, 25, brick, "solid fill"},
    {51, 11, gold, "managed image, nearest, first checker cell"},
    {55, 11, sky, "managed image, nearest, second checker cell"},
    {170, 10, Color{0, 255, 0, 255}, "view as a source: top-left corner, linear"},
    {180, 20, Color{0, 255, 0, 255}, "view as a source: middle"},
    {189, 29, Color{0, 255, 0, 255}, "view as a source: bottom-right corner, no bleeding"},
    {225, 45, moss, "view as a target: clipped fill"},
    {250, 20, chalk, "nested view: intersection filled"},
    {250, 35, moss, "nested view: outside the inner view"},
    {265, 20, background, "view as a target: nothing outside it"},
    {288, 18, Color{51, 102, 153, 255}, "colour scale"},
    {20, 70, Color{161, 82, 32, 255}, "blend: source-over"},
    {50, 70, Color{200, 50, 40, 255}, "blend: maximum"},
    {80, 70, deepBlue, "blend: copy"},
    {150, 80, Color{51, 102, 153, 255}, "custom vertex floats through a shader"},
    {220, 70, Color{100, 50, 100, 255}, "shader reading two images with a uniform"},
    {256, 66, Color{140, 78, 16, 255}, "unmanaged image, straight pixels premultiplied on upload"},
    {330, 70, Color{255, 220, 0, 255}, "alpha mask tinted by a colour scale"},
    {12, 122, spriteColor(0), "sprite batch: image 0"},
    {26, 136, spriteColor(33), "sprite batch: image 33"},
    {270, 160, moss, "vector: whole-pixel rectangle (plain quad)"},
    {315, 160, gold, "vector: circle filled without anti-aliasing"},
    {350, 160, sky, "vector: anti-aliased circle, interior"},
    {420, 165, deepBlue, "vector: rounded rectangle of quadratic curves"},
    {300, 250, brick, "vector: line stroked without anti-aliasing"},
    {408, 98, Color{0, 0, 0, 255}, "half-size checkerboard without mipmaps: aliased"},
    {448, 98, Color{128, 128, 128, 255}, "half-size checkerboard with mipmaps: grey"},
    {356, 8, Color{255, 255, 255, 255}, "debug text: the stem of its first letter"},
    {357, 6, Color{18, 19, 20, 255}, "debug text: the shadow beside it"},
};

// Shader of the custom-vertex quad: the vertex floats are the colour.
constexpr std::string_view customShaderSource = R"(
vec4 fragment(vec2 dstPos, vec2 srcPos, vec4 color, vec4 custom) {
  return vec4(custom.xyz, 1.0) * color.a;
}
)";

// Shader mixing two images by a uniform.
constexpr std::string_view mixShaderSource = R"(
uniform float Mix;
vec4 fragment(vec2 dstPos, vec2 srcPos, vec4 color, vec4 custom) {
  return mix(imageSrc0At(srcPos), imageSrc1At(srcPos), Mix);
}
)";

// Builds w * h straight RGBA pixels of one colour. The kind defaults to Managed, and every call in
// this file keeps that default.
base::Result<Image> solidImage(int w, int h, Color c, ImageKind kind = ImageKind::Managed) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) {
    px[i] = c.r;
    px[i + 1] = c.g;
    px[i + 2] = c.b;
    px[i + 3] = c.a;
  }
  return Image::fromPixels(w, h, px, kind);
}

}  // namespace

// Exposes the table as a span, so the entries stay in the order above.
std::span<const Probe> probes() { return probeTable; }

// Everything the scene draws from, made once.
struct Demo::Assets {
  // Sampled by drawManagedImage and drawTransformed.
  Image checker;               // 4x4 managed, two colours
  // drawViewSource draws only its top-right quadrant, the green one.
  Image quadrants;             // 4x4: red, green / blue, white
  Image white;                 // 16x16
  // Premultiplied, so its colour is already scaled by its alpha 50; the blend probes assume this.
  Image tint;                  // 20x20, (0, 50, 0, 50) premultiplied
  Image opaqueBlue;            // 20x20
  Image mixA;                  // 20x20
  Image mixB;                  // 20x20
  // Filled with straight alpha through writeStraightPixels rather than fromPixels.
  Image straight;              // 8x8 unmanaged, straight upload
  Image mask;                  // 24x24 alpha mask of a disc
  Image board;                 // 32x32 one-pixel checkerboard of black and white
  // Each is a 4x4 of spriteColor(i) and is drawn as its own image in drawSpriteBatch.
  std::vector<Image> sprites;  // 64 small managed images
  engine::Shader customShader;
  engine::Shader mixShader;
  engine::TextFace regular;  // DejaVu Sans, 13 px
  engine::TextFace bold;     // DejaVu Sans Bold, 13 px
};

// Builds every asset up front and returns the first error. On an early return the partly filled
// Assets is freed by its unique_ptr.
base::Result<std::unique_ptr<Demo>> Demo::create(const Options& options) {
  auto a = std::make_unique<Assets>();
  // Moves a successful image into its slot, or hands back the error for the caller to return.
  auto take = [](base::Result<Image> r, Image& into) -> base::Status {
    if (!r) return std::unexpected(r.error());
    into = std::move(*r);
    return base::ok();
  };
  {
    std::vector<std::uint8_t> px;
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        // (x + y) even gives gold: the cells at (0,0) and (1,0) are gold and sky, which the two
        // checker probes read after 4x scaling at 50,10.
        const Color c = (x + y) % 2 == 0 ? gold : sky;
        px.insert(px.end(), {c.r, c.g, c.b, c.a});
      }
    }
    if (auto st = take(Image::fromPixels(4, 4, px), a->checker); !st) return std::unexpected(st.error());
    px.clear();
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        // Top-left red, top-right green, bottom-left blue, bottom-right white, one 2x2 block each.
        const Color c = y < 2 ? (x < 2 ? Color{255, 0, 0, 255} : Color{0, 255, 0, 255})
                              : (x < 2 ? Color{0, 0, 255, 255} : Color{255, 255, 255, 255});
        px.insert(px.end(), {c.r, c.g, c.b, c.a});
      }
    }
    if (auto st = take(Image::fromPixels(4, 4, px), a->quadrants); !st) return std::unexpected(st.error());
  }
  // Each tuple is a destination slot, a size and a fill colour, so all five solid images go
  // through solidImage and take.
  for (auto [img, w, h, c] :
       {std::tuple{&a->white, 16, 16, Color{255, 255, 255, 255}}, std::tuple{&a->tint, 20, 20, Color{0, 50, 0, 50}},
        std::tuple{&a->opaqueBlue, 20, 20, deepBlue}, std::tuple{&a->mixA, 20, 20, Color{200, 0, 0, 255}},
        std::tuple{&a->mixB, 20, 20, Color{0, 100, 200, 255}}}) {
    if (auto st = take(solidImage(w, h, c), *img); !st) return std::unexpected(st.error());
  }
  {
    auto img = Image::create(8, 8, ImageKind::Unmanaged);
    if (!img) return std::unexpected(img.error());
    std::vector<std::uint8_t> px;
    // 64 pixels, one per pixel of the 8x8 image, each straight (255, 128, 0) at half alpha.
    for (int i = 0; i < 64; ++i) px.insert(px.end(), {255, 128, 0, 128});
    if (auto st = img->writeStraightPixels(Rect{0, 0, 8, 8}, px); !st) return std::unexpected(st.error());
    a->straight = std::move(*img);
  }
  {
    auto img = Image::create(24, 24);
    if (!img) return std::unexpected(img.error());
    std::vector<std::uint8_t> alpha(24 * 24);
    for (int y = 0; y < 24; ++y) {
      for (int x = 0; x < 24; ++x) {
        // Distance from the pixel centre to the image centre (12, 12). The alpha is 255 out to d =
        // 10, ramps down to 0 at d = 11 and is 0 beyond, a disc about 22 px across with a
        // one-pixel soft edge.
        const double d = std::hypot(x + 0.5 - 12, y + 0.5 - 12);
        alpha[static_cast<std::size_t>(y * 24 + x)] =
            static_cast<std::uint8_t>(std::lround(std::clamp(11.0 - d, 0.0, 1.0) * 255));
      }
    }
    if (auto st = img->writeAlphaMask(Rect{0, 0, 24, 24}, alpha); !st) return std::unexpected(st.error());
    a->mask = std::move(*img);
  }
  {
    std::vector<std::uint8_t> px;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        // Neighbouring pixels alternate between black and white, which is the pattern drawMipmaps
        // needs to show aliasing.
        const std::uint8_t v = (x + y) % 2 ? 255 : 0;
        px.insert(px.end(), {v, v, v, 255});
      }
    }
    if (auto st = take(Image::fromPixels(32, 32, px), a->board); !st) return std::unexpected(st.error());
  }
  for (int i = 0; i < 64; ++i) {
    auto img = solidImage(4, 4, spriteColor(i));
    if (!img) return std::unexpected(img.error());
    a->sprites.push_back(std::move(*img));
  }
  auto custom = engine::Shader::compile(customShaderSource);
  if (!custom) return std::unexpected(custom.error());
  a->customShader = std::move(*custom);
  auto mixer = engine::Shader::compile(mixShaderSource);
  if (!mixer) return std::unexpected(mixer.error());
  a->mixShader = std::move(*mixer);
  auto regular = engine::FaceSource::parse(engine::regularFontData());
  if (!regular) return std::unexpected(regular.error());
  auto bold = engine::FaceSource::parse(engine::boldFontData());
  if (!bold) return std::unexpected(bold.error());
  a->regular = engine::TextFace{*regular, 13};
  a->bold = engine::TextFace{*bold, 13};
  // The Assets are only moved into the Demo once every step above has succeeded.
  return std::unique_ptr<Demo>(new Demo(options, std::move(a)));
}

Demo::Demo(const Options& options, std::unique_ptr<Assets> assets) : options_(options), assets_(std::move(assets)) {}
Demo::~Demo() = default;

// Whatever size the outside reports, the scene is laid out at the fixed screenWidth x
// screenHeight; run opens the window at twice that size.
engine::Size Demo::layout(int, int) { return engine::Size{screenWidth, screenHeight}; }

base::Status Demo::update(const engine::Input& input) {
  // Counted before anything else, so the first draw after the first update sees ticks_ == 1 and
  // can take the screenshot.
  ++ticks_;
  // Checked before any input: once the screenshot is written, the next update ends the run,
  // wrapping a save error under "screenshot" and otherwise asking the engine to terminate.
  if (screenshotDone_) {
    if (!screenshotResult_) return base::fail(base::Error::wrap("screenshot", screenshotResult_.error()));
    return base::fail(engine::termination());
  }
  if (input.keyJustPressed(engine::Key::Escape)) return base::fail(engine::termination());
  if (input.keyJustPressed(engine::Key::V)) engine::setVsync(!engine::vsync());
  cursor_ = input.cursor();
  // This box holds the two rows of sprites: 32 sprites 14 px apart starting at x 10 end at 456,
  // and the two rows run from y 120 to 146.
  const bool overSprites = cursor_.x >= 10 && cursor_.x < 458 && cursor_.y >= 120 && cursor_.y < 146;
  engine::setCursorShape(overSprites ? engine::CursorShape::Pointer : engine::CursorShape::Default);
  return base::ok();
}

// ---- One function per feature -------------------------------------------------------------

namespace {

void drawFills(Image& screen) {
  screen.fill(background);
  // Fills x 10 to 40 and y 10 to 40 in brick, where the "solid fill" probe reads (25, 25).
  screen.fillRect(10, 10, 30, 30, brick);
}

void drawManagedImage(Image& screen, const Image& checker) {
  DrawImageOptions op;
  // Scales the 4x4 checker 4x to 16x16 at 50,10, so each checker cell is a 4x4 block.
  op.geo.scale(4, 4).translate(50, 10);
  screen.drawImage(checker, op);
}

void drawTransformed(Image& screen, const Image& checker, std::uint64_t ticks) {
  DrawImageOptions op;
  // translate(-2, -2) puts the checker's centre on the origin so that the scale and rotation turn
  // it around its centre before it moves to 130,30. The angle steps 0.01 radian per tick and wraps
  // after 628 ticks, about one full turn.
  op.geo.translate(-2, -2).scale(5, 5).rotate(0.5 + static_cast<double>(ticks % 628) * 0.01).translate(130, 30);
  op.filter = Filter::Linear;
  screen.drawImage(checker, op);
}

void drawViewSource(Image& screen, const Image& quadrants) {
  // A 2x2 view of the green quadrant; the probes check that linear filtering at 10x scale does not
  // blend in the neighbouring red or white, even at the corners.
  const Image green = quadrants.subImage(Rect{2, 0, 4, 2});
  DrawImageOptions op;
  op.geo.scale(10, 10).translate(170, 10);
  op.filter = Filter::Linear;
  screen.drawImage(green, op);
}

void drawViewTarget(Image& screen) {
  // A 40x40 view from 220,10 to 260,50, drawn into like a target of its own.
  Image view = screen.subImage(Rect{220, 10, 260, 50});
  // The rectangle covers the whole screen size, yet only the view changes, as the probe at 265,20
  // checks by reading the background there.
  view.fillRect(0, 0, screenWidth, screenHeight, moss);
  // The rectangle is given in screen coordinates and reaches past the view; the probes expect only
  // the overlap, x 240 to 260 by y 10 to 30, to turn chalk.
  Image inner = view.subImage(Rect{240, 0, 300, 30});
  inner.fill(chalk);
}

void drawColorScale(Image& screen, const Image& white) {
  DrawImageOptions op;
  op.geo.translate(280, 10);
  op.colorScale = ColorScale{0.2f, 0.4f, 0.6f, 1.0f};
  screen.drawImage(white, op);
}

void drawBlendModes(Image& screen, const Image& tint, const Image& opaqueBlue) {
  // The three modes sit side by side at x 10, 40 and 70, each over a freshly filled brick square.
  const Blend modes[3] = {Blend::SourceOver, Blend::Max, Blend::Copy};
  for (int i = 0; i < 3; ++i) {
    const float x = 10.0f + 30.0f * static_cast<float>(i);
    screen.fillRect(x, 60, 20, 20, brick);
    DrawImageOptions op;
    op.geo.translate(x, 60);
    op.blend = modes[i];
    // Copy draws the opaque blue, so the probe shows the destination replaced; the other two modes
    // draw the translucent tint over the brick.
    screen.drawImage(modes[i] == Blend::Copy ? opaqueBlue : tint, op);
  }
}

void drawCustomVertexShader(Image& screen, const engine::Shader& shader) {
  // A constant quad whose vertex floats are its colour, and beside it a gradient.
  Vertex v[8];
  const float xs[2] = {110, 190}, ys[2] = {60, 100};
  // i & 1 picks the x and i >> 1 the y: v0 (110, 60), v1 (190, 60), v2 (110, 100), v3 (190, 100).
  for (int i = 0; i < 4; ++i) {
    v[i].dstX = xs[i & 1];
    v[i].dstY = ys[i >> 1];
    v[i].custom0 = 0.2f;
    v[i].custom1 = 0.4f;
    v[i].custom2 = 0.6f;
  }
  // The second quad spans y 102 to 114, with custom0 1 and custom2 0 on its right edge and the
  // reverse on its left, so the colour ramps from blue on the left to red on the right.
  for (int i = 4; i < 8; ++i) {
    v[i].dstX = 110 + 80.0f * static_cast<float>(i & 1);
    v[i].dstY = 102 + 12.0f * static_cast<float>((i - 4) >> 1);
    v[i].custom0 = static_cast<float>(i & 1);
    v[i].custom1 = 0.3f;
    v[i].custom2 = 1.0f - static_cast<float>(i & 1);
  }
  // Two triangles per quad: 0,1,2 and 1,3,2, then the same pattern offset by 4.
  const std::uint16_t idx[12] = {0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6};
  engine::DrawTrianglesShaderOptions op;
  screen.drawTrianglesShader(v, idx, shader, op);
}

void drawTwoImageShader(Image& screen, const engine::Shader& shader, const Image& a, const Image& b) {
  engine::DrawRectShaderOptions op;
  op.geo.translate(210, 60);
  op.images = {&a, &b};
  // The name must match the `uniform float Mix` declared in mixShaderSource.
  op.uniforms.set("Mix", 0.5f);
  screen.drawRectShader(20, 20, shader, op);
}

void drawStraightUpload(Image& screen, const Image& straight) {
  DrawImageOptions op;
  // Scaled 2x to 16x16 at 250,60, so the probe at 256,66 falls inside it.
  op.geo.scale(2, 2).translate(250, 60);
  screen.drawImage(straight, op);
}

void drawMask(Image& screen, const Image& mask) {
  DrawImageOptions op;
  // Places the disc's centre (12, 12) at 330,70, where its probe reads the full tint colour.
  op.geo.translate(318, 58);
  op.colorScale = ColorScale::of(Color{255, 220, 0, 255});
  screen.drawImage(mask, op);
}

void drawSpriteBatch(Image& screen, const std::vector<Image>& sprites) {
  for (int i = 0; i < 64; ++i) {
    DrawImageOptions op;
    // Example: i = 33 gives column 1 and row 1, so x = 24 and y = 134; at 3x scale it covers 24 to
    // 36 by 134 to 146, holding the probe at 26,136.
    op.geo.scale(3, 3).translate(10 + (i % 32) * 14, 120 + (i / 32) * 14);
    screen.drawImage(sprites[static_cast<std::size_t>(i)], op);
  }
}

// Text in both built-in fonts, and the three alignments along both axes around marked
// anchors.
void drawTextFaces(Image& screen, const engine::TextFace& regular, const engine::TextFace& bold) {
  auto text = [&](std::string_view s, const engine::TextFace& face, double x, double y, engine::Align h,
                  engine::Align v, Color c) {
    engine::DrawTextOptions op;
    op.image.geo.translate(x, y);
    op.image.colorScale = ColorScale::of(c);
    op.layout = {16, h, v};
    engine::drawText(screen, s, face, op);
  };
  text("DejaVu Sans: the quick brown fox", regular, 10, 152, engine::Align::Start, engine::Align::Start, chalk);
  text("DejaVu Sans Bold: AV Wolf 1234", bold, 10, 170, engine::Align::Start, engine::Align::Start, gold);
  const engine::Align aligns[3] = {engine::Align::Start, engine::Align::Center, engine::Align::End};
  const char* names[3] = {"Start", "Centre", "End"};
  for (int i = 0; i < 3; ++i) {
    const double x = 30 + 95 * i, y = 215;
    // A 7-pixel red cross whose centre marks the anchor at x, y, so the alignment of each label
    // can be seen against it.
    screen.fillRect(static_cast<float>(x) - 3, static_cast<float>(y), 7, 1, brick);
    screen.fillRect(static_cast<float>(x), static_cast<float>(y) - 3, 1, 7, brick);
    text(std::string(names[i]) + "\nboth ways", i == 1 ? bold : regular, x, y, aligns[i], aligns[i], sky);
  }
}

// Vector shapes: fills with and without anti-aliasing, strokes with the three joins, a
// rounded rectangle of quadratic curves, lines and circles.
void drawVectorShapes(Image& screen) {
  // The boolean picks anti-aliasing; a rectangle on whole pixels should come out as a plain quad,
  // as its probe says.
  engine::drawFilledRect(screen, 260, 150, 30, 20, moss, true);
  engine::drawFilledCircle(screen, 315, 160, 10, gold, false);
  engine::drawFilledCircle(screen, 350, 160, 10, sky, true);
  engine::strokeCircle(screen, 350, 160, 13, 1.5f, chalk, true);
  engine::Path round;
  round.addRoundRect(380, 150, 80, 30, 8);
  engine::drawFilledPath(screen, round, deepBlue, true);
  engine::strokePath(screen, round, chalk, true, {2});
  const engine::LineJoin joins[3] = {engine::LineJoin::Miter, engine::LineJoin::Bevel, engine::LineJoin::Round};
  for (int i = 0; i < 3; ++i) {
    engine::Path zig;
    const float x0 = 270 + 65 * static_cast<float>(i);
    zig.moveTo(x0, 235);
    zig.lineTo(x0 + 20, 200);
    zig.lineTo(x0 + 40, 235);
    engine::strokePath(screen, zig, gold, true, {7, joins[i], engine::LineCap::Butt, 10});
  }
  // At y 250.5 with width 3 the line covers 249 to 252, so the probe at 300,250 reads solid brick
  // even without anti-aliasing.
  engine::strokeLine(screen, 260, 250.5f, 470, 250.5f, 3, brick, false);
  engine::strokeLine(screen, 260, 262, 470, 256, 1, chalk, true);
  // Half-pixel coordinates put a one-pixel outline on pixel centres, framing the vector area.
  engine::strokeRect(screen, 256.5f, 146.5f, 217, 119, 1, moss, false);
}

// A one-pixel checkerboard drawn at half size a quarter pixel off, with linear filtering:
// without mipmaps it aliases to one of its colours, with them it averages to grey.
void drawMipmaps(Image& screen, const Image& board) {
  DrawImageOptions op;
  op.filter = engine::Filter::Linear;
  // The second draw keeps this transform and adds translate(40, 0), so it lands at 440.25 with the
  // same quarter-pixel offset.
  op.geo.scale(0.5, 0.5).translate(400.25, 90.25);
  screen.drawImage(board, op);
  op.mipmaps = true;
  op.geo.translate(40, 0);
  screen.drawImage(board, op);
}

// A statistics line as an overlay would print it.
void drawDebugText(Image& screen) { engine::debugPrintAt(screen, "debug text: 480 x 270", 340, 3); }

void drawCursor(Image& screen, engine::Point at) {
  const float x = static_cast<float>(at.x), y = static_cast<float>(at.y);
  // A 9-pixel cross centred on the pointer.
  screen.fillRect(x - 4, y, 9, 1, Color{255, 255, 255, 255});
  screen.fillRect(x, y - 4, 1, 9, Color{255, 255, 255, 255});
}

}  // namespace

void Demo::draw(Image& screen) {
  const Assets& a = *assets_;
  drawFills(screen);
  drawManagedImage(screen, a.checker);
  drawTransformed(screen, a.checker, ticks_);
  drawViewSource(screen, a.quadrants);
  drawViewTarget(screen);
  drawColorScale(screen, a.white);
  drawBlendModes(screen, a.tint, a.opaqueBlue);
  drawCustomVertexShader(screen, a.customShader);
  drawTwoImageShader(screen, a.mixShader, a.mixA, a.mixB);
  drawStraightUpload(screen, a.straight);
  drawMask(screen, a.mask);
  drawSpriteBatch(screen, a.sprites);
  drawTextFaces(screen, a.regular, a.bold);
  drawVectorShapes(screen);
  drawMipmaps(screen, a.board);
  drawDebugText(screen);
  // Screenshots leave out the cursor, so the saved frame does not depend on where the pointer is.
  if (!options_.screenshot) drawCursor(screen, cursor_);
  // ticks_ >= 1 waits for a frame drawn after at least one update. screenshotDone_ makes the save
  // happen once; update then ends the run.
  if (options_.screenshot && !screenshotDone_ && ticks_ >= 1) {
    screenshotResult_ = engine::savePng(screen, *options_.screenshot);
    screenshotDone_ = true;
  }
}

// ---- The program --------------------------------------------------------------------------

namespace {

constexpr const char* usage = R"(usage: engine-demo [-screenshot FILE]

Draws a test scene through the features of the engine (images and views, blend modes,
triangles, shaders, text and vector shapes) in a window; the pointer moves a cursor, V
switches vsync, Escape or closing the window ends it.

  -screenshot FILE    write the first frame as a PNG file and exit
)";

}  // namespace

int run(int argc, char** argv) {
  Options options;
  std::string screenshot;
  // The usage text above documents the options; the flag set only parses them.
  flags::FlagSet f("engine-demo");
  // Both outputs are switched off so that only the usage text below is printed for help and
  // errors.
  f.setOutput(nullptr, nullptr);
  f.String("screenshot", screenshot, "", "");
  // The argc > 0 check keeps the start within argv when no program name is given.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string reason;
  if (auto s = f.Parse(args); !s) {
    if (flags::isHelpRequest(s.error())) {
      std::fputs(usage, stdout);
      return 0;
    }
    reason = s.error().text();
  } else if (!f.args().empty()) {
    reason = "unexpected argument " + f.args().front();
  }
  if (!reason.empty()) {
    std::fprintf(stderr, "engine-demo: %s\n\n%s", reason.c_str(), usage);
    return usageStatus;
  }
  // given() is used rather than the value, so the option is set whenever the flag appears, even
  // with an empty file name.
  if (f.given("screenshot")) options.screenshot = screenshot;
  auto window = engine::Window::open(engine::WindowOptions{.title = "engine-demo",
                                                           .width = screenWidth * 2,
                                                           .height = screenHeight * 2,
                                                           .minWidth = screenWidth,
                                                           .minHeight = screenHeight,
                                                           .hidden = options.screenshot.has_value()});
  if (!window) {
    base::logf("engine-demo: {}", window.error().text());
    return noWindowStatus;
  }
  auto demo = Demo::create(options);
  if (!demo) {
    base::logf("engine-demo: {}", demo.error().text());
    return 1;
  }
  base::Status st = window->run(**demo);
  // The Demo, with its images and shaders, is destroyed before the window closes.
  demo->reset();
  window->close();
  if (!st) {
    base::logf("engine-demo: {}", st.error().text());
    return 1;
  }
  return 0;
}

}  // namespace engine_demo
