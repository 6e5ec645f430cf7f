// Text that must fit a width: `WrapText`, wrapped labels that re-wrap when their width or
// face changes, and tooltips (normalised, shortened, wrapped, measured) with the place of
// their indicator.

#include <algorithm>
#include <climits>
#include <cmath>
#include <tuple>

#include "internal/base/text.h"
#include "vorn/internal.h"

namespace vorn {

namespace {

std::string join(const std::vector<std::string>& lines, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The separator goes only between lines. An empty list gives "".
    if (i > 0) out += sep;
    out += lines[i];
  }
  return out;
}

// The code points of a text as byte lengths, in order.
std::vector<std::string_view> codePoints(std::string_view s) {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = 0;
    base::decodeRune(s.substr(i), n);
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

// The first n code points of s.
std::string_view prefixCodePoints(std::string_view s, std::int64_t n) { return s.substr(0, codePointOffset(s, n)); }

}  // namespace

// ---- WrapText -------------------------------------------------------------------------

std::pair<int, std::vector<std::string>> WrapText(std::string_view text, const Face& face, double width) {
  std::vector<std::string> lines;
  double widest = 0;
  for (const std::string_view paragraph : splitLines(text)) {
    std::string line;
    double c = 0;
    // Records the line's width for the widest measure before handing the line over and starting a
    // fresh one.
    auto emit = [&] {
      widest = std::max(widest, c);
      lines.push_back(std::move(line));
      line.clear();
      c = 0;
    };
    // Words end after each space, so every word keeps its trailing space.
    for (std::size_t start = 0; start < paragraph.size();) {
      const std::size_t space = paragraph.find(' ', start);
      const std::size_t end = space == std::string_view::npos ? paragraph.size() : space + 1;
      const std::string_view word = paragraph.substr(start, end - start);
      start = end;
      const double w = face.Advance(word);
      // The width includes trailing spaces, so "hello " at 5 pixels a character counts as 30.
      if (c + w <= width) {
        line += word;
        c += w;
        continue;
      }
      // Before a word that does not fit, the current line is closed, unless it is still empty.
      if (!line.empty()) emit();
      if (w <= width) {
        line = std::string(word);
        c = w;
        continue;
      }
      // A word wider than the whole width is split by code point. A character always goes onto an
      // empty line, even when it alone is over the width, so "ab" at width 3 gives "a" and "b".
      for (const std::string_view ch : codePoints(word)) {
        const double cw = face.Advance(ch);
        if (!line.empty() && c + cw > width) emit();
        line += ch;
        c += cw;
      }
    }
    // Runs even for an empty paragraph, so an empty text returns one empty line.
    emit();
  }
  const double rounded = std::ceil(widest);
  // The ceiling is capped at INT_MAX. NaN or a non-positive widest gives 0.
  const int w = rounded >= static_cast<double>(INT_MAX) ? INT_MAX : rounded > 0 ? static_cast<int>(rounded) : 0;
  return {w, std::move(lines)};
}

// ---- wrapped labels -------------------------------------------------------------------

void layoutWrappedLabel(itemData* item) {
  // Only text items with a wrapped layout and a positive width are wrapped. Any other item is left
  // untouched.
  if (item == nullptr || item->ItemType != ItemText || !item->wrappedLabel || !(item->Size.X > 0)) return;
  const float s = ctx().uiScale;
  textWindowWrapConfig config;
  config.width = static_cast<double>(item->Size.X * s);
  // With no font size, 12 is used. At scale 1 the face is 12 + 2 = 14.
  config.faceSize = static_cast<double>((item->FontSize > 0 ? item->FontSize : 12.0f) * s + 2);
  config.source = ctx().regularFaceSource;
  // An unchanged width, face size and font source skips the wrap. A repeated measure then neither
  // rewrites Text nor marks the item dirty.
  if (config == item->wrappedLabel->config) return;
  const FacePtr face = textFace(config.faceSize);
  auto [_, lines] = WrapText(item->wrappedLabel->raw, *face, config.width);
  item->Text = join(lines, "\n");
  // The configuration is stored only after a successful wrap, so the next call compares against
  // what was actually laid out.
  item->wrappedLabel->config = config;
  item->Dirty = true;
}

void itemData::SetWrappedText(std::string_view text) {
  // A fresh layout object replaces any earlier one, so the new raw text is wrapped at once.
  wrappedLabel = std::make_shared<wrappedLabelLayout>();
  wrappedLabel->raw = std::string(text);
  layoutWrappedLabel(this);
  markDirty(this);
}

ItemRef NewWrappedLabel(std::string_view text, float width) {
  auto item = NewLabel("");
  // The width is set before layout, because layoutWrappedLabel returns without wrapping when
  // Size.X is not positive.
  item->Size.X = width;
  item->wrappedLabel = std::make_shared<wrappedLabelLayout>();
  item->wrappedLabel->raw = std::string(text);
  layoutWrappedLabel(item.get());
  return item;
}

// ---- tooltips -------------------------------------------------------------------------

std::string truncateTooltip(std::string_view text) {
  std::string joined;
  // Runs of whitespace, line feeds included, collapse to single spaces. Leading and trailing
  // whitespace disappear.
  for (const std::string_view field : splitFields(text)) {
    if (!joined.empty()) joined += ' ';
    joined += field;
  }
  // The limit counts code points, not bytes.
  if (codePointCount(joined) <= 256) return joined;
  // Cutting at 252 code points leaves room for the four of " ...", so the result is at most 256
  // code points.
  std::string cut(base::trimUnicodeSpace(prefixCodePoints(joined, 252)));
  // The cut backs up to the last space only when that space lies beyond byte 125. A space at byte
  // 100 would throw away too much and is ignored.
  if (const std::size_t space = cut.rfind(' '); space != std::string::npos && space > 125) {
    cut = std::string(base::trimUnicodeSpace(std::string_view(cut).substr(0, space)));
  }
  return cut + " ...";
}

void itemData::SetTooltip(std::string_view text) {
  tooltipRaw = truncateTooltip(text);
  updateTooltipBounds(this);
}

float tooltipWrapWidth() {
  const float s = ctx().uiScale;
  // Takes 340 × scale, or the screen width less 8 × scale when that is smaller, but never less
  // than one scale unit. At scale 1 a width of 58 gives 50, 4 gives 1 and 1024 gives 340.
  return std::min(340 * s, std::max(s, static_cast<float>(ctx().screenWidth) - 8 * s));
}

float tooltipLineSpacing(const Face& face) {
  const auto m = face.Metrics();
  // With a 12-pixel face at scale 1 this is ceil(12 + 2) = 14.
  return static_cast<float>(std::ceil(m.hAscent + m.hDescent + 2 * static_cast<double>(ctx().uiScale)));
}

std::pair<std::string, std::string> tooltipWordChunk(std::string_view word, const Face& face, double width) {
  if (word.empty()) return {std::string(word), ""};
  std::size_t take = 0;
  for (std::size_t i = 0; i < word.size();) {
    std::size_t n = 0;
    base::decodeRune(word.substr(i), n);
    // The first code point is always taken, even if wider than the width, so a chunk is never
    // empty and the loop in wrapTooltip always advances.
    if (take > 0 && face.Advance(word.substr(0, i + n)) > width) break;
    i += n;
    take = i;
  }
  return {std::string(word.substr(0, take)), std::string(word.substr(take))};
}

std::string wrapTooltip(std::string_view text, const Face& face, double width) {
  const auto words = splitFields(text);
  // !(width > 0) also rejects NaN.
  if (words.empty() || !(width > 0)) return "";
  std::vector<std::string> lines;
  std::string line;
  for (const std::string_view word : words) {
    // Words are rejoined with single spaces. The line grows while the joined text still fits the
    // width.
    std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
    if (face.Advance(candidate) <= width) {
      line = std::move(candidate);
      continue;
    }
    if (!line.empty()) lines.push_back(std::move(line));
    // A word that does not fit even alone is cut into chunks. Each full chunk becomes its own
    // line, and the remainder starts the next line.
    auto [head, rest] = tooltipWordChunk(word, face, width);
    while (!rest.empty()) {
      lines.push_back(std::move(head));
      std::tie(head, rest) = tooltipWordChunk(rest, face, width);
    }
    line = std::move(head);
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return join(lines, "\n");
}

void updateTooltipBounds(itemData* item) {
  if (item == nullptr) return;
  // An empty raw text clears the wrapped tooltip and its size, so the item shows no tooltip.
  if (item->tooltipRaw.empty()) {
    item->Tooltip.clear();
    item->tooltipW = item->tooltipH = 0;
    return;
  }
  // The face is 12 × uiScale, the size that tooltipLineSpacing and the wrap width are worked out
  // for.
  const FacePtr face = textFace(12 * ctx().uiScale);
  item->Tooltip = wrapTooltip(item->tooltipRaw, *face, tooltipWrapWidth());
  const auto size = measureText(item->Tooltip, *face, tooltipLineSpacing(*face));
  item->tooltipW = static_cast<float>(size.width);
  item->tooltipH = static_cast<float>(size.height);
}

rect tooltipIndicatorRect(itemData* item, float x, float y, float w, float h) {
  // Colour swatches, items without a tooltip, windows without indicators and unlabelled sliders
  // get an empty rect.
  if (item == nullptr || item->ColorSwatch || item->Tooltip.empty()) return {};
  const auto window = item->ParentWindow.lock();
  if (!window || !window->ShowTooltipIndicators) return {};
  if (item->ItemType == ItemSlider && item->Label.empty()) return {};
  const float s = ctx().uiScale;
  const float f = s * item->FontSize + 2;
  FacePtr face = itemFace(item, f);
  std::string_view text = item->Text;
  float start = x, refHeight = h;
  // The marker follows the label when there is one and is centred on the label's face height.
  if (!item->Label.empty()) {
    text = item->Label;
    refHeight = f;
  } else if (item->ItemType == ItemCheckbox || item->ItemType == ItemRadio) {
    start = x + item->AuxSize.X * s + item->AuxSpace;
    refHeight = item->AuxSize.Y * s;
  } else if (item->ItemType == ItemText) {
    refHeight = f;
  } else if (window->DefaultButton.get() == item && !item->Face) {
    face = boldFace(f);
  }
  // Too narrow or too short a place gets no marker.
  if (w < 24 * s || refHeight < 12 * s) return {};
  double widest = 0;
  for (const auto line : splitLines(text)) widest = std::max(widest, face->Advance(line));
  const auto width = static_cast<float>(widest);
  // An unlabelled button centres its caption 9 × scale left of the middle. With w = 100 and "OK"
  // 14 wide, start = 50 − 9 − 7 = 34.
  if (item->ItemType == ItemButton && item->Label.empty()) start = x + w / 2 - 9 * s - width / 2;
  // The marker sits 6 × scale after the text but no closer than 2 × scale to the right edge. For
  // the button above that is min(54, 86) = 54, and at w = 30 it is min(19, 16) = 16.
  const float left = std::min(start + width + 6 * s, x + w - 12 * s - 2 * s);
  // The 12 × scale square is centred on the reference height: (24 − 12) / 2 = 6.
  const float top = y + (refHeight - 12 * s) / 2;
  return {left, top, left + 12 * s, top + 12 * s};
}

}  // namespace vorn
