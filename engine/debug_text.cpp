/*
 * Draws debug text with one built-in face, parsed once on first use; each call draws the text
 * twice, a 75%-alpha black shadow one pixel down and right, then unscaled colour at (x, y).
 */
#include "engine/debug_text.h"

#include <cmath>
#include <memory>

#include "engine/fonts.h"
#include "engine/text.h"

namespace engine {

namespace {

const TextFace& debugFace() {
  static const TextFace face = [] {
    auto source = FaceSource::parse(regularFontData());
    return TextFace{source ? *source : nullptr, debugTextSize};
  }();
  return face;
}

}  // namespace

void debugPrintAt(Image& target, std::string_view text, int x, int y) {
  const TextFace& face = debugFace();
  const FaceMetrics m = face.metrics();
  DrawTextOptions op;
  op.layout.lineSpacing = std::ceil(m.hAscent + m.hDescent);
  op.image.geo.translate(x + 1, y + 1);
  op.image.colorScale = ColorScale{0, 0, 0, 0.75f};
  drawText(target, text, face, op);
  // Assigned afresh, so the shadow's one-pixel offset is not carried into the main draw.
  op.image.geo = Affine{}.translate(x, y);
  op.image.colorScale = ColorScale{};
  drawText(target, text, face, op);
}

}  // namespace engine
