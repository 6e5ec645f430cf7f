// Speech bubbles: short-lived rounded balloons of text over a speaking player or resident,
// drawn last over the world view. One bubble per speaker; a new line replaces it in place.
// A bubble's text is wrapped and measured once and kept in the record until the UI scale
// changes or it no longer fits the view.

#include <algorithm>
#include <cmath>

#include "engine/text.h"
#include "engine/vector.h"
#include "game/client/core/game.h"
#include "game/client/screens/screens.h"
#include "internal/base/text.h"
#include "vorn/vorn.h"

namespace client {

namespace {

// 96 world units of height seen from the camera's 45 degrees.
constexpr double speakerHeight = 67.88225099390857;
constexpr double cameraSlant = 0.7071067811865476;

// The text with invalid bytes read as U+FFFD, cut to at most `limit` code points; also
// gives the number of code points kept.
std::pair<std::string, std::size_t> cutCodePoints(std::string_view text, std::size_t limit) {
  std::string out;
  std::size_t count = 0, i = 0;
  // Stops at the end of the text or after `limit` code points. Each step appends the decoded code
  // point re-encoded and advances by its byte length, so the count equals the code points in
  // `out`; "héllo" with limit 3 gives "hél" and 3.
  while (i < text.size() && count < limit) {
    std::size_t len = 0;
    const char32_t c = base::decodeRune(text.substr(i), len);
    base::appendUTF8(out, c);
    i += len;
    ++count;
  }
  return {out, count};
}

// Each colour channel is scaled by alpha/255, rounded to nearest: 240 at alpha 128 gives (30720 +
// 127) / 255 = 120.
engine::Color premultiplied(engine::Color c) {
  const auto scale = [&](std::uint8_t v) { return static_cast<std::uint8_t>((v * c.a + 127) / 255); };
  return {scale(c.r), scale(c.g), scale(c.b), c.a};
}

}  // namespace

double speechSeconds(std::size_t codePoints) {
  // Examples: 30 code points give 2 + 2 = 4 seconds, 120 give 10, and anything from 150 up is held
  // at 12.
  return std::clamp(2 + static_cast<double>(codePoints) / 15, 4.0, 12.0);
}

speechColors speechColorsFor(bool light, double remaining) {
  // Alpha stays full until the last half second, then fades linearly: at 0.25 s left f is 0.5 and
  // the fill's alpha is 122; a negative time clamps to 0.
  const double f = std::min(1.0, 2 * remaining);
  const auto alpha = [&](double full) { return static_cast<std::uint8_t>(std::clamp(full * f, 0.0, 255.0)); };
  if (light) return {{239, 232, 211, alpha(245)}, {59, 51, 37, alpha(255)}, {38, 33, 24, alpha(255)}};
  return {{23, 29, 29, alpha(245)}, {129, 137, 125, alpha(255)}, {240, 230, 205, alpha(255)}};
}

speechPlacement placeSpeech(double px, double py, double w, double h, double W, double H, double e) {
  speechPlacement p;
  // Example with e = 1, a 200-wide bubble and the tip at x = 100 in a 1280 view: 100 - 100 = 0 is
  // raised to 8, and the tail stays at x = 100, between 18 and 198.
  p.left = std::max(8 * e, std::min(W - w - 8 * e, px - w / 2));
  p.top = std::max(8 * e, std::min(H - h - 8 * e, py - h - 10 * e));
  p.tailX = std::max(p.left + 10 * e, std::min(p.left + w - 10 * e, px));
  // When the body is pushed down by the view's edge, the tip is drawn at the body's bottom so the
  // tail never points up.
  p.tipY = std::max(p.top + h, py);
  return p;
}

engine::Path speechBody(float left, float top, float width, float height, float radius) {
  // The path runs clockwise from the end of the top-left corner, and each quadTo uses the
  // rectangle's corner as its control point.
  const float r = std::min(radius, std::min(width, height) / 2);
  engine::Path p;
  p.moveTo(left + r, top);
  p.lineTo(left + width - r, top);
  p.quadTo(left + width, top, left + width, top + r);
  p.lineTo(left + width, top + height - r);
  p.quadTo(left + width, top + height, left + width - r, top + height);
  p.lineTo(left + r, top + height);
  p.quadTo(left, top + height, left, top + height - r);
  p.lineTo(left, top + r);
  p.quadTo(left, top, left + r, top);
  p.close();
  return p;
}

// ---- the list ------------------------------------------------------------------------------

void Game::addSpeech(speechBubble bubble) {
  const std::string_view trimmed = base::trimUnicodeSpace(bubble.value);
  // Whitespace-only lines, and lines with neither a player id nor a resident id, make no bubble.
  if (trimmed.empty() || (bubble.player == 0 && bubble.resident.empty())) return;
  auto [value, count] = cutCodePoints(trimmed, maxSpeechCodePoints);
  bubble.value = std::move(value);
  bubble.remaining = speechSeconds(count);
  // A speaker's new line replaces its old bubble at the same index, so the drawing order is kept
  // and the timer restarts.
  auto same = std::ranges::find_if(
      speech, [&](const speechBubble& b) { return b.player == bubble.player && b.resident == bubble.resident; });
  if (same != speech.end()) {
    *same = std::move(bubble);
    return;
  }
  // At capacity the front bubble goes first. It is the earliest added still alive, because
  // replacements keep their index.
  if (speech.size() >= maxSpeechBubbles) speech.erase(speech.begin());
  speech.push_back(std::move(bubble));
}

void Game::sayPlayer(std::uint64_t id, std::string_view text) {
  addSpeech(speechBubble{.player = id, .value = std::string(text)});
}

void Game::sayResident(std::string_view id, std::string_view text) {
  addSpeech(speechBubble{.resident = std::string(id), .value = std::string(text)});
}

void Game::advanceSpeech(double dt) {
  for (speechBubble& b : speech) b.remaining -= dt;
  // Only bubbles with time left remain, so a drawn bubble always has remaining above 0.
  std::erase_if(speech, [](const speechBubble& b) { return b.remaining <= 0; });
}

std::optional<position> Game::speechPosition(const speechBubble& bubble) const {
  if (!bubble.resident.empty()) {
    if (!area) return std::nullopt;
    for (const world::Resident& r : area->Residents) {
      if (r.ID == bubble.resident) return position{r.X, r.Y};
    }
    return std::nullopt;
  }
  for (const protocol::Entity& e : online.entities) {
    if (e.ID != bubble.player) continue;
    // In the preview with no connection, the entity's own position is used. Otherwise only a
    // position recorded in `shown.positions` counts.
    if (options.Preview && !connection) return position{e.X, e.Y};
    if (auto it = shown.positions.find(e.ID); it != shown.positions.end()) return it->second;
    return std::nullopt;
  }
  return std::nullopt;
}

// ---- drawing -------------------------------------------------------------------------------

void Game::drawSpeech(engine::Image& view) {
  if (speech.empty()) return;
  const double s = renderScale();
  const double e = vorn::ctx().uiScale;
  const double W = view.width(), H = view.height();
  const vorn::Face face{vorn::ctx().regularFaceSource, 14 * e};
  // The wrap width leaves 16 × e of margin each side in narrow views. `widest` adds the body's 10
  // × e padding on both sides. Example with W = 300 and e = 1: a wrap width of 268 and a widest of
  // 288.
  const double wrapWidth = std::min(280 * e, W - 32 * e);
  const double widest = 20 * e + wrapWidth;
  const bool light = preferences.LightSpeechBubbles;

  for (speechBubble& b : speech) {
    const std::optional<position> at = speechPosition(b);
    if (!at) continue;
    const double px = (at->X - camera.X) * s;
    const double py = (at->Y - camera.Y) * s * cameraSlant - speakerHeight * s - 24 * e;
    // The tip point, 24 × e above the speaker's head, must lie inside the view, or the bubble is
    // skipped this frame.
    if (px < 0 || px > W || py < 0 || py > H) continue;

    // The cached lines are rebuilt when they are missing, when the UI scale changed, or when the
    // cached width no longer fits the current view.
    if (b.lines.empty() || b.uiScale != e || b.width > widest) {
      const auto wrapped = vorn::WrapText(b.value, face, wrapWidth).second;
      b.lines.clear();
      for (std::size_t k = 0; k < wrapped.size(); ++k) {
        if (k > 0) b.lines += '\n';
        b.lines += wrapped[k];
      }
      const engine::TextSize size = vorn::measureText(b.lines, face, 18 * e);
      // The padding of 10 × e at the sides and 8 × e at the top and bottom matches the text's
      // offset when it is drawn.
      b.width = size.width + 20 * e;
      b.height = size.height + 16 * e;
      b.uiScale = e;
    }

    const speechColors colors = speechColorsFor(light, b.remaining);
    const engine::Color fill = premultiplied(colors.fill), outline = premultiplied(colors.outline);
    const double w = b.width, h = b.height;
    const speechPlacement place = placeSpeech(px, py, w, h, W, H, e);
    const double L = place.left, T = place.top, bx = place.tailX;

    engine::StrokeOptions stroke;
    stroke.width = static_cast<float>(e);
    engine::Path tail;
    // The tail's base sits one pixel inside the body's bottom edge. The tail is drawn before the
    // body, so the body's fill covers that base.
    tail.moveTo(static_cast<float>(bx - 5 * e), static_cast<float>(T + h - 1));
    tail.lineTo(static_cast<float>(px), static_cast<float>(place.tipY));
    tail.lineTo(static_cast<float>(bx + 5 * e), static_cast<float>(T + h - 1));
    tail.close();
    engine::drawFilledPath(view, tail, fill, true);
    engine::strokePath(view, tail, outline, true, stroke);

    const engine::Path body = speechBody(static_cast<float>(L), static_cast<float>(T), static_cast<float>(w),
                                         static_cast<float>(h), static_cast<float>(7 * e));
    engine::drawFilledPath(view, body, fill, true);
    engine::strokePath(view, body, outline, true, stroke);

    engine::DrawTextOptions op;
    op.image.geo.translate(L + 10 * e, T + 8 * e);
    // The text's colour is premultiplied like the fill and outline, so it fades with the same
    // alpha.
    op.image.colorScale = engine::ColorScale::of(premultiplied(colors.text));
    op.layout.lineSpacing = 18 * e;
    engine::drawText(view, b.lines, face.Library(), op);
  }
}

}  // namespace client
