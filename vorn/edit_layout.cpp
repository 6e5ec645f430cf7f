// Edit text layout: visual lines with tabs expanded to four columns and display bytes
// mapped back to code points, soft wrapping by galloping and bisection over caret stops,
// the caret's place, hit testing and vertical moves; then the viewport, the places of the
// edit scroll bars, following the caret, scroll clamping, the word wrap switch and the
// wheel (scrolling, or zoom with Shortcut).
//
// A layout is kept until the text, face or wrap width changes. When an edit changed the
// text, the next layout starts from the previous one and lays out again only the logical
// lines the edit touched (found by comparing the old and new text from both ends); every
// other line is kept and only renumbered.
//
// Index: lines · wrapping · building and re-laying out · caret and hits · viewport ·
// scrolling and the wheel.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "internal/base/text.h"
#include "vorn/edit.h"

namespace vorn {

namespace {

// An index into n lines for a coordinate already divided by the line height.
std::int64_t clampLineIndex(double v, std::size_t n) {
  if (n == 0 || !(v > 0)) return 0;
  if (v >= static_cast<double>(n - 1)) return static_cast<std::int64_t>(n - 1);
  return static_cast<std::int64_t>(v);
}

float faceAdvance(const Face& face, std::string_view s) { return static_cast<float>(face.Advance(s)); }

bool sameFace(const FacePtr& a, const FacePtr& b) {
  return a == b || (a && b && a->source == b->source && a->size == b->size);
}

}  // namespace

// ---- lines -----------------------------------------------------------------------------------

float editTextLine::advance(const Face& face, std::int64_t k) const {
  k = std::clamp<std::int64_t>(k, 0, length);
  if (k == 0) return 0;
  if (k == length) return width;
  return faceAdvance(face, std::string_view(display).substr(0, static_cast<std::size_t>(bytes[static_cast<std::size_t>(k)])));
}

std::int64_t editTextLine::nearest(const Face& face, float x) const {
  // Advances grow with the stop, so the closest stop is the first at or past x or the one
  // before it (the earlier on a tie).
  std::size_t lo = 0, hi = stops.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (advance(face, stops[mid]) < x) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo >= stops.size()) return start + stops.back();
  if (lo == 0) return start + stops[0];
  const float after = advance(face, stops[lo]) - x;
  const float before = x - advance(face, stops[lo - 1]);
  return start + (before <= after ? stops[lo - 1] : stops[lo]);
}

std::int64_t editTextLine::sourceRuneAtDisplayByte(std::int64_t byte) const {
  const auto k = std::upper_bound(bytes.begin(), bytes.end(), byte) - bytes.begin() - 1;
  return start + std::clamp<std::int64_t>(k, 0, length);
}

namespace {

// One logical line laid out as a single visual line: display text with tabs expanded, the
// byte of each code point, caret stops (the secret's for a hidden item) and the advance.
editTextLine layoutLogicalLine(std::string_view text, std::int64_t start, const Face& face,
                               const std::vector<std::int64_t>* hiddenStops) {
  editTextLine line;
  line.start = start;
  line.display.reserve(text.size());
  line.bytes.reserve(text.size() + 1);
  line.bytes.push_back(0);
  std::int64_t column = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 == '\t') {
      const std::int64_t spaces = 4 - column % 4;
      line.display.append(static_cast<std::size_t>(spaces), ' ');
      column += spaces;
      ++i;
    } else if (b0 < 0x80) {
      line.display.push_back(static_cast<char>(b0));
      ++column;
      ++i;
    } else {
      std::size_t n = 0;
      const char32_t c = base::decodeRune(text.substr(i), n);
      if (c == base::runeError && n == 1) {
        line.display += "\xEF\xBF\xBD";  // an invalid byte shows as U+FFFD
      } else {
        line.display.append(text.substr(i, n));
      }
      ++column;
      i += n;
    }
    line.bytes.push_back(static_cast<std::int32_t>(line.display.size()));
  }
  line.length = static_cast<std::int64_t>(line.bytes.size()) - 1;
  if (hiddenStops == nullptr) {
    for (const std::int64_t s : graphemeStops(text)) line.stops.push_back(static_cast<std::int32_t>(s));
  } else {
    for (const std::int64_t s : *hiddenStops) {
      if (s < line.length) line.stops.push_back(static_cast<std::int32_t>(s));
    }
    if (line.stops.empty() || line.stops[0] != 0) line.stops.insert(line.stops.begin(), 0);
    if (line.stops.back() != line.length) line.stops.push_back(static_cast<std::int32_t>(line.length));
  }
  line.width = faceAdvance(face, line.display);
  return line;
}

}  // namespace

// ---- wrapping ----------------------------------------------------------------------------------

void wrapEditLine(std::vector<editTextLine>& out, const Face& face, float w, editTextLine line) {
  if (w >= line.width || line.length == 0) {
    out.push_back(std::move(line));
    return;
  }
  const std::string_view display = line.display;
  const auto& stops = line.stops;
  const auto& bytes = line.bytes;
  auto byteAt = [&](std::size_t stop) { return static_cast<std::size_t>(bytes[static_cast<std::size_t>(stops[stop])]); };
  const std::size_t last = stops.size() - 1;
  std::size_t i = 0;
  while (i < last) {
    auto fits = [&](std::size_t k) { return faceAdvance(face, display.substr(byteAt(i), byteAt(k) - byteAt(i))) <= w; };
    // Gallop: a visual line takes at least one grapheme; probes 2, 4, 8, ... stops ahead.
    std::size_t e = i + 1, f = i + 2;
    while (f < stops.size() && fits(f)) {
      e = f;
      f = 2 * f - i;
    }
    f = std::min(f, last);
    while (e < f) {
      const std::size_t m = (e + f + 1) / 2;
      if (fits(m)) {
        e = m;
      } else {
        f = m - 1;
      }
    }
    // Break after the last white space that fits, when there is one.
    if (e < last) {
      for (std::size_t j = e; j > i; --j) {
        std::size_t len = 0;
        const std::size_t before = static_cast<std::size_t>(bytes[static_cast<std::size_t>(stops[j]) - 1]);
        if (base::isUnicodeSpace(runeAfter(display, before, len))) {
          e = j;
          break;
        }
      }
    }
    const auto from = static_cast<std::size_t>(stops[i]), to = static_cast<std::size_t>(stops[e]);
    editTextLine part;
    part.start = line.start + static_cast<std::int64_t>(from);
    part.length = static_cast<std::int64_t>(to - from);
    part.display = std::string(display.substr(bytes[from], static_cast<std::size_t>(bytes[to] - bytes[from])));
    part.bytes.reserve(to - from + 1);
    for (std::size_t k = from; k <= to; ++k) part.bytes.push_back(bytes[k] - bytes[from]);
    part.stops.reserve(e - i + 1);
    for (std::size_t k = i; k <= e; ++k) part.stops.push_back(stops[k] - stops[i]);
    part.width = faceAdvance(face, part.display);
    part.softBreak = static_cast<std::int64_t>(to) < line.length;
    out.push_back(std::move(part));
    i = e;
  }
}

// ---- building and re-laying out ----------------------------------------------------------------

namespace {

// The length of the common start of two texts.
std::size_t commonPrefix(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i + 256 <= n && std::memcmp(a.data() + i, b.data() + i, 256) == 0) i += 256;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// The length of the common end of two texts.
std::size_t commonSuffix(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i + 256 <= n && std::memcmp(a.data() + a.size() - i - 256, b.data() + b.size() - i - 256, 256) == 0) i += 256;
  while (i < n && a[a.size() - i - 1] == b[b.size() - i - 1]) ++i;
  return i;
}

// Lays out the logical lines of text[from, to) (starting at code point `start`), appending
// visual lines and each logical line's byte offset (+ byteBase) and first visual line.
// Returns the code point index after the last line's end plus its line feed.
std::int64_t layoutLines(editTextLayout& out, std::vector<editTextLine>& lines, std::string_view text, std::size_t from,
                         std::size_t to, std::int64_t start, std::size_t firstVisual,
                         std::vector<std::int64_t>& logicalBytes, std::vector<std::int64_t>& logicalFirst,
                         const std::vector<std::int64_t>* hiddenStops) {
  const Face& face = *out.face;
  for (std::size_t at = from;;) {
    const void* nl = std::memchr(text.data() + at, '\n', to - at);
    const std::size_t end = nl == nullptr ? to : static_cast<std::size_t>(static_cast<const char*>(nl) - text.data());
    logicalBytes.push_back(static_cast<std::int64_t>(at));
    logicalFirst.push_back(static_cast<std::int64_t>(firstVisual + lines.size()));
    editTextLine line = layoutLogicalLine(text.substr(at, end - at), start, face, hiddenStops);
    start += line.length + 1;
    if (out.wrapWidth > 0) {
      wrapEditLine(lines, face, out.wrapWidth, std::move(line));
    } else {
      lines.push_back(std::move(line));
    }
    if (nl == nullptr) return start;
    at = end + 1;
  }
}

void measureLayoutWidth(editTextLayout& layout) {
  layout.width = 0;
  for (const auto& line : layout.lines) layout.width = std::max(layout.width, line.width);
}

// A layout of the whole text.
void buildLayout(editTextLayout& layout, const itemData* item) {
  std::vector<std::int64_t> hidden;
  if (item->HideText) hidden = graphemeStops(item->SecretText);
  layoutLines(layout, layout.lines, layout.value, 0, layout.value.size(), 0, 0, layout.logicalBytes, layout.logicalFirst,
              item->HideText ? &hidden : nullptr);
  measureLayoutWidth(layout);
}

// Turns a layout of an older text into the layout of `text`, laying out again only the
// logical lines that differ: those the one recorded change touched, else those between the
// texts' common start and end.
void relayout(editTextLayout& layout, std::string_view text, const textEditState::byteChange& change) {
  const std::string_view before = layout.value, after = text;
  std::size_t prefix = 0, suffix = 0;
  if (change.valid) {
    prefix = change.from;
    suffix = before.size() - change.oldTo;
  } else {
    prefix = commonPrefix(before, after);
    suffix = commonSuffix(before.substr(prefix), after.substr(prefix));
  }
  const auto lineOf = [&](std::size_t byte) {
    return static_cast<std::size_t>(
        std::upper_bound(layout.logicalBytes.begin(), layout.logicalBytes.end(), static_cast<std::int64_t>(byte)) -
        layout.logicalBytes.begin() - 1);
  };
  const std::size_t la = lineOf(prefix), lb = lineOf(before.size() - suffix);
  const std::size_t logicalCount = layout.logicalBytes.size();
  const bool tail = lb + 1 < logicalCount;
  // The old region: logical lines la..lb, bytes [from, oldTo), visual lines [va, vb).
  const auto from = static_cast<std::size_t>(layout.logicalBytes[la]);
  const std::size_t oldTo = tail ? static_cast<std::size_t>(layout.logicalBytes[lb + 1]) - 1 : before.size();
  const auto va = static_cast<std::size_t>(layout.logicalFirst[la]);
  const std::size_t vb = tail ? static_cast<std::size_t>(layout.logicalFirst[lb + 1]) : layout.lines.size();
  const std::int64_t start = layout.lines[va].start;
  const std::int64_t oldNext = tail ? layout.lines[vb].start : 0;
  const auto byteDelta = static_cast<std::int64_t>(after.size()) - static_cast<std::int64_t>(before.size());
  const std::size_t newTo = static_cast<std::size_t>(static_cast<std::int64_t>(oldTo) + byteDelta);

  std::vector<editTextLine> fresh;
  std::vector<std::int64_t> freshBytes, freshFirst;
  const std::int64_t newNext =
      layoutLines(layout, fresh, after, from, newTo, start, va, freshBytes, freshFirst, nullptr);
  // The widest line stays known without a walk over every line, unless the widest one
  // was replaced by narrower lines.
  float removedWidth = 0, freshWidth = 0;
  for (std::size_t i = va; i < vb; ++i) removedWidth = std::max(removedWidth, layout.lines[i].width);
  for (const auto& line : fresh) freshWidth = std::max(freshWidth, line.width);
  const bool widthKnown = freshWidth >= layout.width || removedWidth < layout.width;
  const float width = std::max(layout.width, freshWidth);

  // Splice the visual lines; move the following ones by the change in code points.
  const auto visualDelta = static_cast<std::int64_t>(fresh.size()) - static_cast<std::int64_t>(vb - va);
  if (visualDelta == 0) {
    std::move(fresh.begin(), fresh.end(), layout.lines.begin() + static_cast<std::ptrdiff_t>(va));
  } else {
    layout.lines.erase(layout.lines.begin() + static_cast<std::ptrdiff_t>(va),
                       layout.lines.begin() + static_cast<std::ptrdiff_t>(vb));
    layout.lines.insert(layout.lines.begin() + static_cast<std::ptrdiff_t>(va), std::make_move_iterator(fresh.begin()),
                        std::make_move_iterator(fresh.end()));
  }
  if (const std::int64_t runeDelta = newNext - oldNext; tail && runeDelta != 0) {
    for (std::size_t i = va + fresh.size(); i < layout.lines.size(); ++i) layout.lines[i].start += runeDelta;
  }
  // The same for the logical lines.
  auto spliceIndex = [&](std::vector<std::int64_t>& v, std::vector<std::int64_t>& with, std::int64_t shift) {
    const auto at = v.begin() + static_cast<std::ptrdiff_t>(la);
    const auto count = static_cast<std::ptrdiff_t>(lb - la + 1);
    if (static_cast<std::size_t>(count) == with.size()) {
      std::copy(with.begin(), with.end(), at);
    } else {
      v.erase(at, at + count);
      v.insert(v.begin() + static_cast<std::ptrdiff_t>(la), with.begin(), with.end());
    }
    if (shift != 0) {
      for (std::size_t i = la + with.size(); i < v.size(); ++i) v[i] += shift;
    }
  };
  spliceIndex(layout.logicalBytes, freshBytes, byteDelta);
  spliceIndex(layout.logicalFirst, freshFirst, visualDelta);
  if (change.valid) {
    layout.value.replace(change.from, change.oldTo - change.from, after.substr(change.from, change.newTo - change.from));
  } else {
    layout.value.assign(after);
  }
  if (widthKnown) {
    layout.width = width;
  } else {
    measureLayoutWidth(layout);
  }
}

}  // namespace

FacePtr editFace(const itemData* item) { return itemFace(item, item->FontSize * ctx().uiScale + 2); }

float editLineHeight(const Face& face) {
  const auto m = face.Metrics();
  return static_cast<float>(std::ceil(m.hAscent + m.hDescent + 2));
}

const editTextLayout& editLayout(itemData* item) {
  textEditState& st = editor(item);
  const FacePtr face = editFace(item);
  const float lineHeight = editLineHeight(*face);
  float wrap = 0;
  if (item->Multiline && item->WordWrap) {
    const rect area = editDrawGeometry(item);
    const editBaseView base = editBaseViewport(item, area.X0, area.Y0, area.X1 - area.X0, area.Y1 - area.Y0, lineHeight);
    wrap = std::max(1.0f, base.view.X1 - base.view.X0 - base.scrollbar - 2);
  }
  // A kept layout always belongs to the current text: the editor drops it on every change
  // and resets the whole state when the text changed from outside. A hidden item's
  // asterisks are compared, since its state follows the secret.
  if (st.layout && sameFace(st.layout->face, face) && st.layout->wrapWidth == wrap &&
      (!item->HideText || st.layout->value == item->Text)) {
    return *st.layout;
  }
  if (st.layout) {
    st.followCaret = true;
    st.hasPreferredX = false;
  }
  const bool current = st.layout != nullptr;
  std::shared_ptr<editTextLayout> basis = current ? std::move(st.layout) : std::move(st.staleLayout);
  const textEditState::byteChange change = current ? textEditState::byteChange{} : st.staleChange;
  st.layout = nullptr;
  st.staleLayout = nullptr;
  st.staleChange.valid = false;
  if (basis && !item->HideText && sameFace(basis->face, face) && basis->wrapWidth == wrap && !basis->lines.empty() &&
      basis.use_count() == 1) {
    relayout(*basis, item->Text, change);
    st.layout = std::move(basis);
    return *st.layout;
  }
  auto layout = std::make_shared<editTextLayout>();
  layout->value = item->Text;
  layout->face = face;
  layout->lineHeight = lineHeight;
  layout->wrapWidth = wrap;
  buildLayout(*layout, item);
  st.layout = std::move(layout);
  return *st.layout;
}

// ---- caret and hits ------------------------------------------------------------------------------

std::pair<std::int64_t, float> editTextLayout::caretAt(std::int64_t pos, bool upstream) const {
  if (lines.empty()) return {0, 0};
  // Line ends grow strictly, so the caret's line is the first whose end is not below pos,
  // or the next one when pos is a soft break drawn downstream.
  auto it = std::lower_bound(lines.begin(), lines.end(), pos,
                             [](const editTextLine& l, std::int64_t p) { return l.start + l.length < p; });
  if (it == lines.end()) {
    it = lines.end() - 1;
  } else if (it->start + it->length == pos && it->softBreak && !upstream && it + 1 != lines.end()) {
    ++it;
  }
  return {it - lines.begin(), it->advance(*face, pos - it->start)};
}

std::pair<std::int64_t, float> editCaret(itemData* item) {
  const editTextLayout& layout = editLayout(item);
  return layout.caretAt(item->CursorPos, item->textEdit->caretUpstream);
}

std::pair<std::int64_t, bool> editHit(itemData* item, point p) {
  const editView g = editGeometry(item);
  const editTextLayout& layout = editLayout(item);
  if (layout.lines.empty()) return {0, false};
  const std::int64_t index =
      clampLineIndex(std::floor(static_cast<double>(p.Y - g.origin.Y) / layout.lineHeight), layout.lines.size());
  const editTextLine& line = layout.lines[static_cast<std::size_t>(index)];
  const std::int64_t pos = line.nearest(*layout.face, p.X - g.origin.X);
  return {pos, line.softBreak && pos == line.start + line.length};
}

std::int64_t editCursorAt(itemData* item, point p) {
  const bool edited = item->ItemType == ItemInput ||
                      (item->ItemType == ItemText && !item->Disabled && item->EditableText && !item->ExternalTextEditing);
  if (!edited) return -1;
  return editHit(item, p).first;
}

void editVertical(itemData* item, int dir, bool page, bool extend) {
  textEditState& st = editor(item);
  const auto [line, x] = editCaret(item);
  if (!st.hasPreferredX) {
    st.preferredX = x;
    st.hasPreferredX = true;
  }
  const editTextLayout& layout = editLayout(item);
  std::int64_t step = 1;
  if (page) {
    const rect view = editGeometry(item).view;
    const double lines = std::floor(static_cast<double>(view.Y1 - view.Y0) / layout.lineHeight);
    step = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::clamp(lines, 0.0, 1e9)) - 1);
  }
  const auto last = static_cast<std::int64_t>(layout.lines.size()) - 1;
  const std::int64_t target = std::clamp<std::int64_t>(line + dir * step, 0, std::max<std::int64_t>(last, 0));
  const editTextLine& to = layout.lines[static_cast<std::size_t>(target)];
  const std::int64_t pos = to.nearest(*layout.face, st.preferredX);
  const bool upstream = to.softBreak && pos == to.start + to.length;
  editMove(item, pos, extend);
  st.caretUpstream = upstream;
}

// ---- viewport ------------------------------------------------------------------------------------

rect editDrawGeometry(const itemData* item) {
  if (item->textDrawSize.X > 0 && item->textDrawSize.Y > 0) {
    return {item->textDrawOrigin.X, item->textDrawOrigin.Y, item->textDrawOrigin.X + item->textDrawSize.X,
            item->textDrawOrigin.Y + item->textDrawSize.Y};
  }
  return item->DrawRect;
}

editBaseView editBaseViewport(const itemData* item, float x, float y, float w, float h, float lineHeight) {
  const float p = ctx().uiScale * (item->Padding + item->BorderPad + ctx().currentStyle->TextPadding);
  const float v = std::min(p, std::max(0.0f, (h - lineHeight) / 2));
  editBaseView out;
  out.view.X0 = x + p;
  out.view.Y0 = y + v;
  out.view.X1 = std::max(x + w - p, out.view.X0 + 1);
  out.view.Y1 = std::max(y + h - v, out.view.Y0 + 1);
  out.scrollbar = std::min({std::max(10 * ctx().uiScale, 2 * ctx().currentStyle->BorderPad.Slider),
                            (out.view.X1 - out.view.X0) / 2, (out.view.Y1 - out.view.Y0) / 2});
  return out;
}

editScrollView editScrollGeometry(itemData* item, float x, float y, float w, float h) {
  const editTextLayout& layout = editLayout(item);
  const editBaseView base = editBaseViewport(item, x, y, w, h, layout.lineHeight);
  editScrollView out;
  out.view = base.view;
  if (!item->Multiline) return out;
  rect& view = out.view;
  const float sb = base.scrollbar;
  const float contentHeight = static_cast<float>(layout.lines.size()) * layout.lineHeight;
  bool vertical = false, horizontal = false;
  if (item->WordWrap) {
    view.X1 -= sb;
    vertical = contentHeight > view.Y1 - view.Y0;
  } else {
    for (int pass = 0; pass < 2; ++pass) {
      if (!vertical && contentHeight > view.Y1 - view.Y0) {
        vertical = true;
        view.X1 -= sb;
      }
      if (!horizontal && layout.width + 2 > view.X1 - view.X0) {
        horizontal = true;
        view.Y1 -= sb;
      }
    }
  }
  if (vertical) out.vertical = {view.X1, view.Y0, view.X1 + sb, view.Y1};
  if (horizontal) out.horizontal = {view.X0, view.Y1, view.X1, view.Y1 + sb};
  return out;
}

point editViewport(itemData* item, const rect& view) {
  const textEditState& st = editor(item);
  point origin{view.X0 - st.scroll.X, view.Y0 - st.scroll.Y};
  if (!item->Multiline) origin.Y += std::max(0.0f, (view.Y1 - view.Y0 - editLayout(item).lineHeight) / 2);
  return origin;
}

editView editGeometry(itemData* item) {
  const rect area = editDrawGeometry(item);
  const rect view = editScrollGeometry(item, area.X0, area.Y0, area.X1 - area.X0, area.Y1 - area.Y0).view;
  return {view, editViewport(item, view)};
}

// ---- scrolling and the wheel -------------------------------------------------------------------------

void clampEditScroll(itemData* item, const rect& view) {
  const editTextLayout& layout = editLayout(item);
  textEditState& st = *item->textEdit;
  st.scroll.X = std::max(0.0f, std::min(st.scroll.X, layout.width + 2 - (view.X1 - view.X0)));
  st.scroll.Y = std::max(
      0.0f, std::min(st.scroll.Y, static_cast<float>(layout.lines.size()) * layout.lineHeight - (view.Y1 - view.Y0)));
  if (item->Multiline && item->WordWrap) st.scroll.X = 0;
  if (!item->Multiline) st.scroll.Y = 0;
}

void followEditCaret(itemData* item, const rect& view) {
  const editTextLayout& layout = editLayout(item);
  textEditState& st = *item->textEdit;
  if (st.followCaret) {
    const auto [line, x] = layout.caretAt(item->CursorPos, st.caretUpstream);
    const float viewWidth = view.X1 - view.X0;
    if (x < st.scroll.X) st.scroll.X = x;
    if (x + 2 > viewWidth + st.scroll.X) st.scroll.X = x + 2 - viewWidth;
    if (item->SelectStart != item->SelectEnd) {
      const auto [anchorLine, anchorX] = layout.caretAt(item->SelectStart, false);
      if (anchorLine == line && anchorX <= x && viewWidth >= x - anchorX + 2 && anchorX < st.scroll.X) {
        st.scroll.X = anchorX;
      }
    }
    const float viewHeight = view.Y1 - view.Y0;
    const float top = static_cast<float>(line) * layout.lineHeight;
    if (top < st.scroll.Y) st.scroll.Y = top;
    if (top + layout.lineHeight > viewHeight + st.scroll.Y) st.scroll.Y = top + layout.lineHeight - viewHeight;
    st.followCaret = false;
  }
  clampEditScroll(item, view);
}

void itemData::SetWordWrap(bool on) {
  if (WordWrap == on) return;
  WordWrap = on;
  textEditState& st = editor(this);
  st.layout = nullptr;
  st.staleLayout = nullptr;
  st.scroll.X = 0;
  st.caretUpstream = false;
  st.hasPreferredX = false;
  resetCaret(this);
}

bool editZoomWheel(itemData* item, const inputkeys::Modifiers& mods, float wheelX, float wheelY) {
  textEditState& st = editor(item);
  if (!item->OnTextZoom || !mods.Shortcut()) {
    st.zoomWheel = 0;
    return false;
  }
  if (wheelY == 0 || !std::isfinite(wheelY)) return false;
  if ((st.zoomWheel < 0 && wheelY > 0) || (st.zoomWheel > 0 && wheelY < 0)) st.zoomWheel = 0;
  st.zoomWheel += wheelY;
  const float whole = std::trunc(st.zoomWheel);
  if (whole == 0) return true;
  st.zoomWheel -= whole;
  const auto zoom = item->OnTextZoom;
  zoom(static_cast<int>(std::clamp(whole, -1e6f, 1e6f)));
  distrustEdits();
  return true;
}

bool scrollEditable(const std::vector<ItemRef>& items, const inputkeys::Modifiers& mods, point p, float dx, float dy) {
  for (const auto& ref : std::vector<ItemRef>(items)) {
    itemData* item = ref.get();
    if (item == nullptr || isInvisible(item) || !item->DrawRect.containsPoint(p)) continue;
    if (itemHandlesTextEditing(item)) {
      if (!ctx().inputSuppressed && editZoomWheel(item, mods, dx, dy)) return true;
      textEditState& st = editor(item);
      const float lineHeight = editLayout(item).lineHeight;
      if (!item->Multiline || ctx().shiftKeyHeld) {
        st.scroll.X += -(dy * lineHeight * 3);
      } else {
        st.scroll.Y += -(dy * lineHeight * 3);
      }
      st.scroll.X += -(dx * lineHeight * 3);
      if (!std::isfinite(st.scroll.X)) st.scroll.X = 0;
      if (!std::isfinite(st.scroll.Y)) st.scroll.Y = 0;
      st.followCaret = false;
      clampEditScroll(item, editGeometry(item).view);
      markDirty(item);
      return true;
    }
    const std::vector<ItemRef>* children = &item->Contents;
    if (!item->Tabs.empty() && item->ActiveTab >= 0 && static_cast<std::size_t>(item->ActiveTab) < item->Tabs.size() &&
        item->Tabs[static_cast<std::size_t>(item->ActiveTab)]) {
      children = &item->Tabs[static_cast<std::size_t>(item->ActiveTab)]->Contents;
    }
    if (scrollEditable(*children, mods, p, dx, dy)) return true;
  }
  return false;
}

}  // namespace vorn
