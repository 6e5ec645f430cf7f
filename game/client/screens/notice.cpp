/*
 * Draws a framed notice over the middle of a screen image. The text is wrapped with the regular
 * face at 32, then its lines are joined with newlines and measured at the same 40-unit line
 * spacing used to draw it. The box is the measured size plus 28 units on each side and 18 above
 * and below. noticeFace reads its font source from the toolkit context, so the notice depends on
 * that context.
 */
#include "game/client/screens/notice.h"

#include <algorithm>

#include "engine/text.h"
#include "engine/vector.h"
#include "vorn/state.h"
#include "vorn/vorn.h"

namespace client {

namespace {

inline constexpr engine::Color noticeFill{17, 22, 22, 255};
inline constexpr engine::Color noticeOutline{150, 131, 99, 255};
inline constexpr engine::Color noticeText{240, 230, 205, 255};

}  // namespace

vorn::Face noticeFace(double size) { return vorn::Face{vorn::ctx().regularFaceSource, size}; }

void drawArtworkNotice(engine::Image& screen, std::string_view text) {
  const double W = screen.width(), H = screen.height();
  const vorn::Face face = noticeFace(32);
  // The wrap width never drops below 300: on a 400-wide screen, 400 - 120 gives 280, so the lines
  // wrap at 300 and may run past the screen's edges.
  const auto [widest, lines] = vorn::WrapText(text, face, std::max(W - 120, 300.0));
  std::string joined;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k > 0) joined += '\n';
    joined += lines[k];
  }
  const engine::TextSize size = vorn::measureText(joined, face, 40);
  const double x = (W - size.width) / 2, y = (H - size.height) / 2;
  const auto bx = static_cast<float>(x - 28), by = static_cast<float>(y - 18);
  const auto bw = static_cast<float>(size.width + 56), bh = static_cast<float>(size.height + 36);
  engine::drawFilledRect(screen, bx, by, bw, bh, noticeFill, false);
  engine::strokeRect(screen, bx, by, bw, bh, 1, noticeOutline, false);
  engine::DrawTextOptions op;
  op.image.geo.translate(x, y);
  op.image.colorScale = engine::ColorScale::of(noticeText);
  op.layout.lineSpacing = 40;
  engine::drawText(screen, joined, face.Library(), op);
}

}  // namespace client
