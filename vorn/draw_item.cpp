// Item drawing: one item that is not a flow, clipped to the visible rectangle it is given,
// recorded where it was drawn (`DrawRect`, which every hit test uses), and painted by kind
// with the state colours of its theme template.
//
// Index: helpers · drawItem and its common frame · check boxes and radios · buttons · inputs ·
// sliders · dropdown controls · colour wheels · images · progress bars.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <tuple>

#include <fmt/core.h>

#include "engine/vector.h"
#include "internal/base/distance.h"
#include "vorn/draw_internal.h"
#include "vorn/edit.h"

namespace vorn {

namespace {

// ---- helpers --------------------------------------------------------------------------


void fillRound(engine::Image& target, Color color, float x, float y, float w, float h, float radius) {
  // A filled rounded rectangle. The options go in field order (width, height, left, top, radius),
  // then a stroke width of 0 and filled set, so only the fill is drawn.
  drawRoundRect(target, {w, h, x, y, radius, 0, true, libraryColor(color)});
}

// The same rectangle as an outline only: filled is false and the stroke is the given width. A
// width that rounds to 0 draws nothing.
void outlineRound(engine::Image& target, Color color, float x, float y, float w, float h, float radius,
                  float strokeWidth) {
  drawRoundRect(target, {w, h, x, y, radius, strokeWidth, false, libraryColor(color)});
}

// The largest advance among the text's lines. `firstLineExtra` is added to the first line only, so
// a trailing prediction counts where it is drawn. Example: lines of 20 and 40 with an extra of 15
// give 35 and 40, so the result is 40. The result is 0 when `splitLines` yields no lines.
double widestLine(std::string_view text, const Face& face, std::string_view firstLineExtra = {}) {
  double widest = 0;
  bool first = true;
  for (const auto line : splitLines(text)) {
    double w = face.Advance(line);
    if (first && !firstLineExtra.empty()) w += face.Advance(firstLineExtra);
    first = false;
    widest = std::max(widest, w);
  }
  return widest;
}

// A view of the target cut at the right at x (never beyond the view's own right edge).
engine::Image cutAtRight(const engine::Image& view, int x) {
  // Only the right edge moves, and `std::min` keeps it from growing past the view. A marker at x =
  // 64 on a view ending at 90 leaves 64.
  engine::Rect b = view.bounds();
  b.x1 = std::min(b.x1, x);
  return view.subImage(b);
}

// What one kind's painter gets.
struct paintContext {
  // Built once per item in `drawItemInternal`, after any label has moved y and shrunk h. It is
  // handed to exactly one painter.
  itemData* item;
  const itemData& look;
  engine::Image& sub;       // the item's clip
  engine::Image* caption;   // where captions go (cut before the tooltip marker)
  float x, y, w, h;
  rect visible;
  float fs;                 // the item's face size
  FacePtr face;
  // A reference to `drawItemInternal`'s local, so a move made here is where the indicator is drawn
  // at the end.
  rect& marker;             // the tooltip marker (a button moves it beside its caption)
  // Also owned by `drawItemInternal`, so a view cut here stays alive after the painter returns,
  // until it is disposed before the marker is drawn.
  engine::Image& buttonCaption;  // a button's own cut caption target, kept until the marker is drawn
};

// ---- check boxes and radios -----------------------------------------------------------

void paintCheck(paintContext& c, bool radio) {
  itemData* item = c.item;
  const float u = ctx().uiScale;
  // The box size is `AuxSize` scaled by uiScale. The caption starts after the box plus `AuxSpace`,
  // which is not scaled.
  const float bw = u * item->AuxSize.X, bh = u * item->AuxSize.Y;
  Color fill, edge;
  // A checked box fills with the click colour. A check box's edge takes the base colour, while a
  // radio keeps the outline colour.
  if (item->Checked) {
    fill = c.look.ClickColor;
    edge = radio ? c.look.OutlineColor : c.look.Color;
  } else {
    fill = item->Hovered ? c.look.HoverColor : c.look.Color;
    edge = c.look.OutlineColor;
  }
  // Half the width as radius makes a radio round when the box is square.
  const float radius = radio ? bw / 2 : item->Fillet;
  if (item->Filled) fillRound(c.sub, fill, c.x, c.y, bw, bh, radius);
  outlineRound(c.sub, edge, c.x, c.y, bw, bh, radius, u * item->Border);
  if (item->Checked) {
    // The mark's colour comes from `surfaceTextColor` against the fill, so it contrasts with the
    // surface it sits on.
    const Color mark = surfaceTextColor(item, c.look.TextColor, fill, item->Filled);
    if (radio) {
      // The dot's diameter is bw / 2.5, centred. Example: bw = 20 gives d = 8 at an offset of (20
      // − 8) / 2 = 6.
      const float d = bw / 2.5f;
      fillRound(c.sub, mark, c.x + (bw - d) / 2, c.y + (bh - d) / 2, d, d, d / 2);
    } else {
      // Three points as fractions of the box; the last two y values use bw. For a 20 × 20 box at
      // (0, 0) the points are (5, 11), (9, 15) and (15, 5), with a stroke of 2u.
      drawCheckmark(c.sub, libraryColor(mark), c.x + 0.25f * bw, c.y + 0.55f * bh, c.x + 0.45f * bw,
                    c.y + bh - 0.25f * bw, c.x + bw - 0.25f * bw, c.y + 0.25f * bw, 2 * u);
    }
  }
  // Centred vertically on the box with lines spaced 1.2 × the face size. It goes to the caption
  // target, so it stops before any tooltip marker.
  drawCachedUIText(*c.caption, item->Text, *c.face,
                   textOptions(c.x + bw + item->AuxSpace, c.y + bh / 2, c.look.TextColor, engine::Align::Start,
                          engine::Align::Center, 1.2 * c.fs));
}

// ---- buttons --------------------------------------------------------------------------

void paintButton(paintContext& c) {
  itemData* item = c.item;
  const itemData& look = c.look;
  const float u = ctx().uiScale, x = c.x, y = c.y, w = c.w, h = c.h;
  // Split buttons widen the surface past their own rectangle; see `buttonSurfaceGeometry`.
  const auto [sx, sw] = buttonSurfaceGeometry(item, x, w);

  // A press within the flash window wins over hover.
  Color surface = inPressFlash(item->Clicked) ? look.ClickColor : item->Hovered ? look.HoverColor : look.Color;
  // A swatch shows `WheelColor` premultiplied by its alpha. ch·257·A/255/256 is about ch·A/255,
  // e.g. ch 255 with A 128 gives 8388480 / 255 / 256 = 128, well inside 32 bits.
  if (item->ColorSwatch) {
    const Color wc = item->WheelColor;
    auto pm = [&](std::uint8_t ch) {
      return static_cast<std::uint8_t>(std::uint32_t{ch} * 257u * wc.A / 255u / 256u);
    };
    surface = Color{pm(wc.R), pm(wc.G), pm(wc.B), wc.A};
  }
  // A swatch always draws its surface. Otherwise the surface is drawn only when Filled and not
  // NoSurface.
  const bool drawn = item->ColorSwatch || (item->Filled && !item->NoSurface);
  if (drawn) fillRound(c.sub, surface, sx, y, sw, h, item->Fillet);

  Color text;
  // For a disabled swatch, the flag is cleared around the call so the text colour is chosen as for
  // an enabled item on the swatch colour, then restored.
  if (item->Disabled && item->ColorSwatch) {
    item->Disabled = false;
    text = surfaceTextColor(item, look.TextColor, surface, true);
    item->Disabled = true;
  } else {
    text = surfaceTextColor(item, look.TextColor, surface, drawn);
  }
  // Drawn over the surface in the click colour, clipped as tab indicators are.
  if (item->SelectionIndicator) drawRoundedSurfaceIndicator(c.sub, look.ClickColor, x, y, w, h, item->Fillet);

  const auto window = item->ParentWindow.lock();
  // The window's default button uses a bold face unless the item sets its own face.
  const FacePtr face =
      window && window->DefaultButton.get() == item && !item->Face ? boldFace(c.fs) : itemFace(item, c.fs);
  // cx is the caption's centre. With no label and a tooltip marker present, 18u is reserved on the
  // right and the centre shifts left by half of it.
  float cx = x + w / 2;
  const float t = item->Label.empty() && c.marker.X1 > c.marker.X0 ? 18 * u : 0;
  cx -= t / 2;

  // The image fits the button inset by 3u on each side, less the reserved width, and s is the
  // smaller ratio. Example: w 100, h 30, u 1, a 48 × 48 image gives s = min(94/48, 24/48) = 0.5
  // and ix = (100 − 24) / 2 = 38.
  if (item->Image && item->Image->width() > 0 && item->Image->height() > 0) {
    const auto iw = static_cast<float>(item->Image->width()), ih = static_cast<float>(item->Image->height());
    const float aw = w - 6 * u - t, ah = h - 6 * u;
    float s = std::min(aw / iw, ah / ih);
    float ix = x + (w - t - s * iw) / 2;
    // With text, the image shrinks so image, a 3u gap and the widest line fit, and the group is
    // centred. Example continued with text 40 wide: s stays 0.5, ix = (100 − 67) / 2 = 16.5, cx =
    // 16.5 + 24 + 3 + 20 = 63.5. If s reaches 0, the image is skipped and the text stays centred.
    if (s > 0 && !item->Text.empty()) {
      const auto tw = static_cast<float>(widestLine(item->Text, *face));
      s = std::min(s, std::max(0.0f, aw - tw - 3 * u) / iw);
      if (s > 0) {
        ix = x + ((w - t) - (3 * u + s * iw + tw)) / 2;
        cx = ix + s * iw + 3 * u + tw / 2;
      }
    }
    if (s > 0) {
      engine::DrawImageOptions op;
      // Scaled first, then moved to (ix, y + (h − ih·s) / 2) in target pixels, which centres it
      // vertically.
      op.geo.scale(s, s).translate(ix, y + (h - ih * s) / 2);
      op.filter = item->SmoothImage ? engine::Filter::Linear : engine::Filter::Nearest;
      op.mipmaps = item->SmoothImage;
      // A tinted image takes the caption's colour as its colour scale.
      if (item->TintImage) op.colorScale = engine::ColorScale::of(libraryColor(text));
      c.sub.drawImage(*item->Image, op);
    }
  }

  const Face& f = *face;
  // The width includes the prediction on the first line, so the marker lands after everything
  // drawn.
  const auto lw = static_cast<float>(widestLine(item->Text, f, item->Prediction));
  engine::Image* target = c.caption;
  if (t > 0) {
    // The marker sits 6u past the caption's right end, but never closer than 14u to the button's
    // right edge, and is 12u wide. Example: cx 41, lw 40, w 100 gives X0 = min(67, 86) = 67. The
    // caption is then cut at 64. The view is stored in the context so `target` stays valid.
    c.marker.X0 = std::min(cx + lw / 2 + 6 * u, x + w - 14 * u);
    c.marker.X1 = c.marker.X0 + 12 * u;
    c.buttonCaption = cutAtRight(c.sub, saturateInt(c.marker.X0 - 3 * u));
    target = &c.buttonCaption;
  }

  const auto m = f.Metrics();
  // The line height sums the ceiled ascent, descent and gap.
  const auto lh = static_cast<float>(std::ceil(m.hAscent) + std::ceil(m.hDescent) + std::ceil(m.hLineGap));
  const auto lines = splitLines(item->Text);
  // Moves the first line up so the block is centred. Example: 3 lines with lh 16 start 16 above
  // the middle.
  const float y0 = y + h / 2 - lh * static_cast<float>(lines.size() - 1) / 2;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const float ly = y0 + static_cast<float>(i) * lh;
    if (i == 0 && !item->Prediction.empty()) {
      const auto pw = static_cast<float>(f.Advance(item->Prediction));
      const auto lw0 = static_cast<float>(f.Advance(lines[0]));
      drawCachedUIText(*target, lines[0], f,
                       textOptions(cx - pw / 2, ly, text, engine::Align::Center, engine::Align::Center, 0));
      drawCachedUIText(*target, item->Prediction, f,
                       textOptions(cx - pw / 2 + lw0 / 2, ly, disabledTextColor(look), engine::Align::Start,
                              engine::Align::Center, 0));
      continue;
    }
    drawCachedUIText(*target, lines[i], f, textOptions(cx, ly, text, engine::Align::Center, engine::Align::Center, 0));
  }
}

// ---- inputs ---------------------------------------------------------------------------

void paintEditable(paintContext& c) {
  itemData* item = c.item;
  const itemData& look = c.look;
  // An unset item colour falls back to the template's base colour.
  Color surface = item->Color.isZero() ? look.Color : item->Color;
  // Only single-line inputs change surface for focus, which wins over hover. A focused multiline
  // input instead gets a click-colour frame at least 1 px wide.
  if (!item->Multiline) {
    if (item->Focused) {
      surface = look.ClickColor;
    } else if (item->Hovered) {
      surface = look.HoverColor;
    }
  }
  const Color text = surfaceTextColor(item, look.TextColor, surface, item->Filled);
  if (item->Filled) fillRound(c.sub, surface, c.x, c.y, c.w, c.h, item->Fillet);
  // The accent is whichever of the base and click colours differs from the surface; it is passed
  // to the editor's text drawing.
  const Color accent = surface == look.Color ? look.ClickColor : look.Color;
  if (item->Multiline && item->Focused) {
    strokeRect(c.sub, look.ClickColor, false, c.x, c.y, c.w, c.h, std::max(1.0f, ctx().uiScale));
  }
  drawEditableText(item, c.sub, text, c.x, c.y, c.w, c.h, c.visible, accent);
}

// ---- sliders --------------------------------------------------------------------------

void paintSlider(paintContext& c) {
  itemData* item = c.item;
  const itemData& look = c.look;
  const float u = ctx().uiScale, x = c.x, y = c.y, w = c.w, h = c.h;
  const Color track = item->Hovered ? look.HoverColor : look.Color;
  const Color knob = item->SliderKnobColor.isZero() ? look.Color : item->SliderKnobColor;
  // The knob's size is `AuxSize` scaled by uiScale.
  const float kw = u * item->AuxSize.X, kh = u * item->AuxSize.Y;
  float r = 0;
  // The value as a 0–1 fraction, or 0 for an empty or inverted range.
  if (item->MaxValue > item->MinValue) r = std::clamp((item->Value - item->MinValue) / (item->MaxValue - item->MinValue), 0.0f, 1.0f);
  // `std::clamp` passes NaN through unchanged, so NaN is replaced here.
  if (std::isnan(r)) r = 0;

  if (item->Vertical) {
    // The track's length leaves half a knob at each end so the knob stays inside the item. The
    // value grows upward from yb, and ky is the knob's centre.
    const float L = h - kh, yt = y + kh / 2, yb = yt + L, xm = x + w / 2;
    const float ky = yb - r * L;
    strokeLine(c.sub, look.SelectedColor, true, xm, yb, xm, ky, 2 * u);
    strokeLine(c.sub, track, true, xm, ky, xm, yt, 2 * u);
    fillRound(c.sub, knob, x + (w - kw) / 2, ky - kh / 2, kw, kh, item->Fillet);
    outlineRound(c.sub, look.OutlineColor, x + (w - kw) / 2, ky - kh / 2, kw, kh, item->Fillet, u * item->Border);
    return;
  }

  // The space reserved for the value is fixed at the advance of "100.00", whatever text is shown.
  const std::string value = sliderValueText(item);
  float vw = 0, gap = 0;
  if (!item->HideValue) {
    vw = static_cast<float>(c.face->Advance("100.00"));
    gap = ctx().currentStyle->SliderValueGap;
  }
  float L = w - kw - gap - vw;
  bool showValue = !item->HideValue;
  // When the knob no longer fits the leftover track, the value is hidden and the track takes the
  // full width. Example: w 70, kw 20, gap 8, vw 50 gives L = −8, so L becomes 50.
  if (kw > L) {
    L = std::max(0.0f, w - kw);
    showValue = false;
  }
  // x0 is the knob's centre at the minimum and kx its centre at the value.
  const float x0 = x + kw / 2, ym = y + h / 2, kx = x0 + r * L;
  const float span = item->MaxValue - item->MinValue;
  // Each range becomes a 6u band on the track, at least u wide. Example: min 0, max 10, range 2–5,
  // L 100 gives a band from x0 + 20 that is 30 wide. A zero span makes a and b both 0, so nothing
  // is drawn.
  for (const SliderRange& range : item->Ranges) {
    float a = span != 0 ? (range.Start - item->MinValue) / span : 0;
    float b = span != 0 ? (range.End - item->MinValue) / span : 0;
    if (!std::isfinite(a) || !std::isfinite(b)) continue;
    a = std::clamp(a, 0.0f, 1.0f), b = std::clamp(b, 0.0f, 1.0f);
    if (a < b) drawFilledRect(c.sub, range.Color, false, x0 + a * L, ym - 3 * u, std::max(u, (b - a) * L), 6 * u);
  }
  strokeLine(c.sub, look.SelectedColor, true, x0, ym, kx, ym, 2 * u);
  strokeLine(c.sub, track, true, kx, ym, x0 + L, ym, 2 * u);
  fillRound(c.sub, knob, kx - kw / 2, y + (h - kh) / 2, kw, kh, item->Fillet);
  outlineRound(c.sub, look.OutlineColor, kx - kw / 2, y + (h - kh) / 2, kw, kh, item->Fillet, u * item->Border);
  // The value text starts at the track's end plus the gap.
  if (showValue) {
    drawCachedUIText(c.sub, value, *c.face,
                     textOptions(x0 + L + gap, ym, look.TextColor, engine::Align::Start, engine::Align::Center, 1.2 * c.fs));
  }
}

// ---- dropdown controls ----------------------------------------------------------------

void paintDropdown(paintContext& c) {
  itemData* item = c.item;
  const itemData& look = c.look;
  // An open dropdown wins over hover.
  const Color surface = item->Open ? look.SelectedColor : item->Hovered ? look.HoverColor : look.Color;
  const Color text = surfaceTextColor(item, look.TextColor, surface, item->Filled);
  if (item->Filled) fillRound(c.sub, surface, c.x, c.y, c.w, c.h, item->Fillet);
  // An index out of range, such as −1, shows the item's own Text instead of an option.
  const bool chosen = item->Selected >= 0 && item->Selected < static_cast<std::int64_t>(item->Options.size());
  const std::string& shown = chosen ? item->Options[static_cast<std::size_t>(item->Selected)] : item->Text;
  // `BorderPad` and `Padding` are added unscaled, while `TextPadding` is scaled by uiScale.
  drawCachedUIText(c.sub, shown, *c.face,
                   textOptions(c.x + item->BorderPad + item->Padding + ctx().uiScale * ctx().currentStyle->TextPadding,
                               c.y + c.h / 2, text, engine::Align::Start, engine::Align::Center, 0));
  // The arrow's side is 0.4 of the height, centred vertically and inset from the right.
  const float a = 0.4f * c.h;
  drawTriangle(c.sub, libraryColor(text),
               c.x + c.w - a - item->BorderPad - item->Padding - ctx().currentStyle->DropdownArrowPad,
               c.y + (c.h - a) / 2, a);
}

// ---- colour wheels --------------------------------------------------------------------

void paintColorWheel(paintContext& c) {
  itemData* item = c.item;
  const float u = ctx().uiScale;
  const float d = std::min(c.w, c.h);
  // The wheel is square, with the smaller of w and h as its side. Its image is remade only when
  // missing or of another width, and the old one is released first.
  const int side = saturateInt(d);
  if (!item->Image || item->Image->width() != side) {
    releaseUIRenderTarget(item->Image);
    item->Image = colorWheelImage(side);
  }
  engine::DrawImageOptions op;
  op.geo.translate(c.x, c.y);
  c.sub.drawImage(*item->Image, op);

  // The marker sits at the hue's angle and at value × radius from the centre, as the wheel's
  // pixels are laid out. Example: d 100, hue 90, value 0.5 gives (x + 50, y + 75), since y grows
  // downward.
  const auto hsva = item->WheelColor.HSVA();
  const double theta = hsva[0] * std::numbers::pi / 180;
  const double r = d / 2.0;
  const auto mx = static_cast<float>(c.x + r + std::cos(theta) * r * hsva[2]);
  const auto my = static_cast<float>(c.y + r + std::sin(theta) * r * hsva[2]);
  engine::drawFilledCircle(c.sub, mx, my, 4 * u, engine::Color{0, 0, 0, 255}, true);
  engine::drawFilledCircle(c.sub, mx, my, 2 * u, engine::Color{255, 255, 255, 255}, true);

  // The swatch is at least 10u or d/5 on a side, placed 4u right of the wheel and 4u above the
  // bottom.
  const float q = std::max(10 * u, d / 5);
  const float sx = c.x + d + 4 * u, sy = c.y + c.h - q - 4 * u;
  drawFilledRect(c.sub, item->WheelColor, true, sx, sy, q, q);
  strokeRect(c.sub, Color{0, 0, 0, 255}, true, sx, sy, q, q, 1);
}

// ---- images ---------------------------------------------------------------------------

void paintImage(paintContext& c, engine::Filter filter) {
  itemData* item = c.item;
  // No image or an empty one draws nothing.
  if (!item->Image || item->Image->width() <= 0 || item->Image->height() <= 0) return;
  const auto iw = static_cast<float>(item->Image->width()), ih = static_cast<float>(item->Image->height());
  // Fits the whole image inside the item, keeping its aspect ratio, and centres it.
  const float s = std::min(c.w / iw, c.h / ih);
  // Rejects a zero, negative, NaN or infinite scale, e.g. when w or h is 0.
  if (!(s > 0) || !std::isfinite(s)) return;
  engine::DrawImageOptions op;
  op.geo.scale(s, s).translate(c.x + (c.w - iw * s) / 2, c.y + (c.h - ih * s) / 2);
  op.filter = filter;
  // A disabled image is darkened to 35% in colour with its alpha kept.
  if (item->Disabled) op.colorScale = {0.35f, 0.35f, 0.35f, 1};
  c.sub.drawImage(*item->Image, op);
}

// ---- progress bars --------------------------------------------------------------------

void paintProgress(paintContext& c) {
  itemData* item = c.item;
  const itemData& look = c.look;
  const float x = c.x, y = c.y, w = c.w, h = c.h;
  if (item->Filled) fillRound(c.sub, look.Color, x, y, w, h, item->Fillet);
  if (!item->Indeterminate) {
    float r = 0;
    if (item->MaxValue > item->MinValue) {
      r = std::clamp((item->Value - item->MinValue) / (item->MaxValue - item->MinValue), 0.0f, 1.0f);
    }
    if (std::isnan(r)) r = 0;
    // The bar is r·w wide and is skipped at zero width.
    if (r * w > 0) fillRound(c.sub, look.SelectedColor, x, y, r * w, h, item->Fillet);
    return;
  }
  fillRound(c.sub, look.HoverColor, x, y, w, h, item->Fillet);
  const float s = 8 * ctx().uiScale;
  // The milliseconds of the frame time within its second move the stripes by 0 to 2s. That is one
  // full stripe period, so the pattern loops once a second without a jump.
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(ctx().frameTime.time_since_epoch()).count() % 1000;
  const float phase = static_cast<float>(ms) / 1000 * 2 * s;
  // An infinite bound would keep the loop below from ending.
  if (!std::isfinite(x) || !std::isfinite(w) || !std::isfinite(h) || !(s > 0)) return;
  // Starting at x − h covers the left edge under the skew. Stripes past the item are cut by the
  // clip.
  for (float t = x - h; t < x + w + h; t += 2 * s) {
    drawParallelogram(c.sub, libraryColor(look.SelectedColor), t + phase, y, s, h, s);
  }
}

}  // namespace

// ---- drawItem and its common frame ----------------------------------------------------

std::string sliderValueText(const itemData* item) {
  // IntOnly truncates toward zero and right-aligns in six columns, so 42.7 shows as "    42".
  if (item->IntOnly) return fmt::format("{:6d}", saturateInt(item->Value));
  return fmt::format("{:.2f}", static_cast<double>(item->Value));
}

std::pair<float, float> buttonSurfaceGeometry(const itemData* item, float x, float w) {
  // k is the largest of 1, the fillet and the scaled border. Example: x 10, w 80, fillet 4, u 1,
  // border 1 gives k 4. A leading split makes x 6 and w 84, and a trailing split adds 4 more. The
  // widened corners fall outside the item's clip.
  const float k = std::max({1.0f, item->Fillet, ctx().uiScale * item->Border});
  if (item->splitLeading) {
    x -= k;
    w += k;
  }
  if (item->splitTrailing) w += k;
  return {x, w};
}

void drawItem(itemData* item, itemData* container, engine::Image& target, std::vector<openDropdown>& dropdowns,
              float x, float y, float ox, float oy, float cx0, float cy0, float cx1, float cy1) {
  if (item == nullptr) return;
  // A hidden item keeps its previous `DrawRect`.
  if (item->Invisible) {
    clearHiddenState(item);
    return;
  }
  if (ctx().showRenderCounts) ++item->RenderCount;
  const float u = ctx().uiScale;
  point size = item->GetSize();
  float w = size.X, h = size.Y;
  itemData* holder = container != nullptr ? container : item;
  // An item larger than its holder on an axis takes the holder's size on that axis.
  if (holder != item && (item->Size.X > holder->Size.X || item->Size.Y > holder->Size.Y)) {
    const point outer = holder->GetSize();
    if (item->Size.X > holder->Size.X) w = outer.X;
    if (item->Size.Y > holder->Size.Y) h = outer.Y;
  }
  // The text origin is in screen pixels. A label pushes it down by 2 + scaled font size + scaled
  // `TextPadding`, the same shift `drawItemInternal` applies.
  item->textDrawOrigin = {x + ox, y + oy};
  item->textDrawSize = {w, h};
  if (!item->Label.empty()) {
    const float lh = 2 + u * item->FontSize + u * ctx().currentStyle->TextPadding;
    item->textDrawOrigin.Y += lh;
    item->textDrawSize.Y = std::max(0.0f, h - lh);
  }
  const rect v = intersectRect({x, y, x + w, y + h}, {cx0, cy0, cx1, cy1});
  const float vx0 = v.X0, vy0 = v.Y0, vx1 = v.X1, vy1 = v.Y1;
  // `DrawRect` is still set to the empty intersection, so it never keeps an earlier frame's
  // rectangle.
  if (vx0 >= vx1 || vy0 >= vy1) {
    item->DrawRect = {vx0 + ox, vy0 + oy, vx1 + ox, vy1 + oy};
    return;
  }
  // A prerendered image replaces painting. The visible part is cut at offsets from the item's
  // origin (item at x 100, visible from 120, gives source offset 20) and drawn at the visible
  // corner.
  if (item->Render && item->Render->valid()) {
    const engine::Rect b = item->Render->bounds();
    const engine::Image part =
        item->Render->subImage({b.x0 + saturateInt(vx0 - x), b.y0 + saturateInt(vy0 - y), b.x0 + saturateInt(vx1 - x),
                                b.y0 + saturateInt(vy1 - y)});
    engine::DrawImageOptions op;
    op.geo.translate(vx0, vy0);
    target.drawImage(part, op);
  } else {
    drawItemInternal(item, target, x, y, ox, oy, w, h, vx0, vy0, vx1, vy1);
  }
  // Open dropdowns are collected with their screen origin for the caller's list.
  if (item->ItemType == ItemDropdown && item->Open) dropdowns.push_back({item->shared_from_this(), {x + ox, y + oy}});
  if (ctx().debugOutlines) strokeRect(target, Color{128, 0, 0, 0}, false, vx0, vy0, vx1 - vx0, vy1 - vy0, 1);
  if (ctx().showRenderCounts) printRenderCount(target, item->RenderCount, saturateInt(vx0), saturateInt(vy0));
  // The final rectangle is in screen pixels, offset by (ox, oy).
  item->DrawRect = {vx0 + ox, vy0 + oy, vx1 + ox, vy1 + oy};
}

void drawItemInternal(itemData* item, engine::Image& target, float x, float y, float ox, float oy, float w, float h,
                      float vx0, float vy0, float vx1, float vy1) {
  // The unoffset rectangle is set first because the debug outline below strokes it on `target`; it
  // is replaced with screen coordinates afterwards.
  item->DrawRect = {vx0, vy0, vx1, vy1};
  const rect visible{vx0, vy0, vx1, vy1};
  // Everything the painters draw goes to this view, so it is clipped to the visible part.
  engine::Image sub = target.subImage(toLibraryRect(visible));
  const float u = ctx().uiScale;

  // A disabled item uses the disabled variant of its style. With no style, the empty template is
  // used.
  auto style = themeStyle(item);
  if (style && item->Disabled) style = disabledStyle(style);
  const itemData& look = style ? *style : emptyLook();

  // Captions are cut 3u before the marker so text never runs under it.
  rect marker = tooltipIndicatorRect(item, x, y, w, h);
  const Color markerColor = style ? look.TextColor : item->TextColor;
  engine::Image cut;
  engine::Image* caption = &sub;
  if (marker.X1 > marker.X0) {
    cut = cutAtRight(sub, saturateInt(marker.X0 - 3 * u));
    caption = &cut;
  }

  // The face size is the scaled font size plus 2.
  const float fs = u * item->FontSize + 2;
  const FacePtr face = itemFace(item, fs);
  // The label sits in its own line at the top, white when there is no style. The content then
  // moves below it, and captions return to the uncut view.
  if (!item->Label.empty()) {
    drawCachedUIText(*caption, item->Label, *face,
                     textOptions(x, y + fs / 2, style ? look.TextColor : Color{255, 255, 255, 255}, engine::Align::Start,
                            engine::Align::Center, 0));
    y += fs + u * ctx().currentStyle->TextPadding;
    h = std::max(0.0f, h - (fs + u * ctx().currentStyle->TextPadding));
    caption = &sub;
  }

  // Owned here so the view `paintButton` cuts stays valid until it is disposed below.
  engine::Image buttonCaption;
  paintContext c{item, look, sub, caption, x, y, w, h, visible, fs, face, marker, buttonCaption};
  switch (item->ItemType) {
    case ItemCheckbox: paintCheck(c, false); break;
    case ItemRadio: paintCheck(c, true); break;
    case ItemButton: paintButton(c); break;
    case ItemInput: paintEditable(c); break;
    case ItemText:
      // Only an enabled, internally edited text item is drawn as an input. Others go to
      // `drawTextItem` with a null template when there is no style.
      if (item->EditableText && !item->Disabled && !item->ExternalTextEditing) {
        paintEditable(c);
      } else {
        drawTextItem(item, style.get(), *caption, sub, x, y, w, h, visible);
      }
      break;
    case ItemSlider: paintSlider(c); break;
    case ItemDropdown: paintDropdown(c); break;
    case ItemColorWheel: paintColorWheel(c); break;
    case ItemImage: paintImage(c, engine::Filter::Linear); break;
    case ItemImageNearest: paintImage(c, engine::Filter::Nearest); break;
    case ItemProgress: paintProgress(c); break;
    default: break;
  }

  // The outline, outside a label.
  if (!item->NoSurface && item->Outlined && item->Border > 0 && style && look.Border > 0 &&
      item->ItemType != ItemCheckbox && item->ItemType != ItemRadio) {
    // A button's outline follows its widened surface. Check boxes and radios are excluded because
    // they outline their own box.
    float ox0 = x, ow = w;
    if (item->ItemType == ItemButton) std::tie(ox0, ow) = buttonSurfaceGeometry(item, x, w);
    const Color edge = item->OutlineColor.isZero() ? look.OutlineColor : item->OutlineColor;
    outlineRound(sub, edge, ox0, y, ow, h, item->Fillet, u * item->Border);
  }
  // A leading split draws a separator at the left edge, inset 2u top and bottom. A template
  // without a border uses the text colour at alpha 100.
  if (item->ItemType == ItemButton && item->splitLeading) {
    Color sep = look.OutlineColor;
    if (look.Border == 0) {
      sep = look.TextColor;
      sep.A = 100;
    }
    strokeLine(sub, sep, false, x + 0.5f * u, y + 2 * u, x + 0.5f * u, y + h - 2 * u, std::max(1.0f, u));
  }
  if (ctx().debugOutlines) {
    const rect& d = item->DrawRect;
    strokeRect(target, Color{128, 0, 0, 0}, false, d.X0, d.Y0, d.X1 - d.X0, d.Y1 - d.Y0, 1);
  }
  item->DrawRect = {vx0 + ox, vy0 + oy, vx1 + ox, vy1 + oy};
  // The button's caption view is released before the marker is drawn.
  buttonCaption.dispose();
  // The marker goes on the uncut view so it is not clipped by the caption cut.
  if (marker.X1 > marker.X0) drawTooltipIndicator(sub, markerColor, marker);
}

void drawRoundedSurfaceIndicator(engine::Image& target, Color color, float x, float y, float w, float h,
                                 float radius) {
  // The fill is clipped to the indicator's clip rectangle before drawing.
  engine::Image clip = target.subImage(toLibraryRect(tabIndicatorClip(x, y, w, h)));
  fillRound(clip, color, x, y, w, h, radius);
}

// ---- the colour wheel's image ---------------------------------------------------------

std::vector<std::uint8_t> colorWheelPixels(int d) {
  // d × d × 4 zeroed bytes, none for d < 1, so pixels outside the circle stay transparent.
  std::vector<std::uint8_t> px(static_cast<std::size_t>(std::max(d, 0)) * static_cast<std::size_t>(std::max(d, 0)) * 4);
  if (d < 1) return px;
  const double r = d / 2.0;
  // Each pixel averages a 4 × 4 grid of samples. Samples outside the circle add nothing, which
  // softens the edge; the hue is the angle, and the value grows from the centre outward.
  constexpr double offsets[4] = {0.125, 0.375, 0.625, 0.875};
  for (int py = 0; py < d; ++py) {
    for (int pxl = 0; pxl < d; ++pxl) {
      double sum[4] = {0, 0, 0, 0};
      bool any = false;
      for (double oy : offsets) {
        for (double ox : offsets) {
          const double dx = pxl + ox - r, dy = py + oy - r;
          const double q = base::hypot(dx, dy);
          if (q > r) continue;
          double hue = std::atan2(dy, dx) * 180 / std::numbers::pi;
          if (hue < 0) hue += 360;
          const Color c = hsvaToRGBA(hue, 1, std::clamp(q / r, 0.0, 1.0), 1);
          sum[0] += c.R, sum[1] += c.G, sum[2] += c.B, sum[3] += c.A;
          any = true;
        }
      }
      // A pixel with no sample inside stays zero.
      if (!any) continue;
      std::uint8_t* p = px.data() + (static_cast<std::size_t>(py) * static_cast<std::size_t>(d) + static_cast<std::size_t>(pxl)) * 4;
      // Each channel is the sum over 16 samples. Example: 8 inside samples at alpha 255 give 127,
      // so colours stay premultiplied by coverage.
      for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(sum[k] * (1.0 / 16));
    }
  }
  return px;
}

ImageRef colorWheelImage(int d) {
  // A size below 1 gives a 1 × 1 target with nothing written.
  if (d < 1) return acquireRenderTarget(1, 1);
  ImageRef img = acquireRenderTarget(d, d);
  // The pixels are written only into a valid target, and the write's result is not checked.
  if (img->valid()) (void)img->writePixels(img->bounds(), colorWheelPixels(d));
  return img;
}

}  // namespace vorn
