// Text-list windows: building one, turning the game's lines into rows (reused by index,
// wrapped through the window's cache, with icons, actions, headers, alternate rows and
// tooltips), the input area under the list, and fitting the window to its lines.
//
// Measures, for a window of scale k (1 with NoScale, else s = uiScale): pad = k × (border
// pad + padding); content width u and height v; row width B in pixels and F = B / s in
// item units; icon side D; the image column g (8 + D in image mode); the wrap width W.

#include "vorn/textwindow.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vorn/edit.h"

namespace vorn {

namespace {

// The numbers every step of an update shares.
struct textWindowMeasures {
  // Fields are in units named in the file header. W starts at 1 and is clamped to at least 1, so
  // wrapping never gets a zero width.
  float s = 1, k = 1, pad = 0, u = 0, v = 0, B = 0, F = 0, D = 0, g = 0, W = 1;
  bool strip = false;  // LineIcons given: icon strips instead of one image per line
  bool markers = false;  // the window shows tooltip markers
  FacePtr rowFace, headerFace;
  float lineHeight = 0, headerLineHeight = 0;  // pixels
};

// Derives every measure from the window and options. Example with k = s = 1, BorderPad + Padding =
// 4, Size.X = 410 and a scrollbar width of 10: pad = 4, u = 402, B = 402 − 28 = 374, F = 374, and
// with no image column W = 374 − 12 = 362.
textWindowMeasures measureTextWindow(const windowData& w, const textWindowOptions& o) {
  textWindowMeasures m;
  m.s = ctx().uiScale;
  m.k = w.scale();
  m.pad = m.k * (w.BorderPad + w.Padding);
  m.u = std::max(0.0f, m.k * w.Size.X - 2 * m.pad);
  m.v = std::max(0.0f, m.k * w.Size.Y - m.k * w.TitleHeight - 2 * m.pad);
  m.B = std::max(0.0f, m.u - (2 * ScrollbarWidth() + 8 * m.s));
  m.F = m.B / m.s;
  m.D = std::max(o.IconSize, 0.0f);
  m.strip = !o.LineIcons.empty();
  m.markers = w.ShowTooltipIndicators;
  // Only image mode (no LineIcons) reserves a fixed image column. Strips get a per-line width in
  // updateLineRow.
  m.g = m.D > 0 && !m.strip ? 8 + m.D : 0;
  m.W = std::max(1.0f, m.B - 3 * m.pad - m.g * m.s);
  // Face size is FontSize × s + 2 pixels. UpdateTextWindow puts the same value into the wrap-cache
  // config, so a size change drops stale wraps.
  const double size = static_cast<double>(o.FontSize * m.s + 2);
  // A given Face serves both rows and headers. Otherwise headers use bold only when a bold source
  // exists.
  if (o.Face) {
    m.rowFace = m.headerFace = o.Face;
  } else {
    m.rowFace = o.FaceSource ? std::make_shared<const Face>(Face{o.FaceSource, size}) : textFace(size);
    m.headerFace = ctx().boldFaceSource ? boldFace(size) : m.rowFace;
  }
  m.lineHeight = editLineHeight(*m.rowFace);
  m.headerLineHeight = editLineHeight(*m.headerFace);
  return m;
}

// Joins with '\n' and no trailing newline. An empty vector gives "".
std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

// Returns null past the end, so per-line option vectors may be shorter than lines.
template <class T>
const T* entryAt(const std::vector<T>& list, std::size_t i) {
  return i < list.size() ? &list[i] : nullptr;
}

// The rows of one update. A row within the list replaces the one at its index; rows past the
// list's end are gathered and added when the update has built them all, in one edit, so
// that the list is laid out once however many rows it gains.
struct listRows {
  itemData& list;
  std::vector<ItemRef> added;

  // The row at index i, none past the list's end.
  ItemRef at(std::size_t i) const { return i < list.Contents.size() ? list.Contents[i] : nullptr; }
  // Puts the row at index i (each index once, in order).
  void put(std::size_t i, const ItemRef& row) {
    // Rows past the end are held back and appended together by finish. Their order of arrival is
    // their final order.
    if (i >= list.Contents.size()) {
      added.push_back(row);
    } else if (list.Contents[i] != row) {
      replaceItem(list, static_cast<std::int64_t>(i), row);
    }
  }
  // Must run after the last put, or rows past the old end are lost.
  void finish() {
    appendItems(list, added);
    added.clear();
  }
};

// Skips setItems when the children are already the same.
void setChildren(itemData& row, const std::vector<ItemRef>& children) {
  if (row.Contents != children) setItems(row, children);
}

ItemRef newFixedRow() {
  auto row = NewRow();
  row->Fixed = true;
  return row;
}

bool isText(const ItemRef& item) { return item && item->ItemType == ItemText; }

// A header line: one text item in a filled row drawn with the title colour.
void updateHeaderRow(const WindowRef& window, listRows& rows, std::size_t i, const std::string& line,
                     const textWindowMeasures& m, const textWindowOptions& o) {
  // A header row is reused only as a flow with exactly one text child. Anything else at index i is
  // replaced.
  ItemRef row = rows.at(i);
  if (!row || row->ItemType != ItemFlow || row->Contents.size() != 1 || !isText(row->Contents[0])) {
    row = NewRow({NewText().first});
    rows.put(i, row);
  }
  itemData& text = *row->Contents[0];
  // Wraps to B − 16s pixels, which equals the text item's width F − 16 in item units times s.
  const auto [_, wrapped] = WrapText(line, *m.headerFace, std::max(1.0f, m.B - 16 * m.s));
  // M is the text height in units, for at least one line. Example: 2 lines of 18 px at s = 2 give
  // 18.
  const float M = static_cast<float>(std::max<std::size_t>(1, wrapped.size())) * m.headerLineHeight / m.s;
  updateText(text, joinLines(wrapped));
  text.FontSize = o.FontSize;
  text.Face = m.headerFace;
  text.Size = {std::max(1.0f, m.F - 16), M};
  text.Position = {8, 4};
  text.ConstrainToSize = true;
  text.SelectableText = false;
  text.SetTooltip("");
  row->Fixed = row->ConstrainToSize = row->Filled = true;
  row->FlowType = FlowRow;
  // Every header except the first has an 8-unit gap above it.
  row->Position = {0, i == 0 ? 0.0f : 8.0f};
  // The height is 8 + M, and the text sits at y = 4, which gives 4 units above and below.
  row->Size = {m.F, 8 + M};
  row->Color = windowTemplate(window.get()).TitleBGColor;
}

// Any other line: a text item, or a row of icon cell, text and action.
void updateLineRow(listRows& rows, std::size_t i, const std::string& line, const textWindowMeasures& m,
                   const textWindowOptions& o, TextWindowWrapCache& cache) {
  const float s = m.s, D = m.D, F = m.F;
  const auto* icons = m.strip ? entryAt(o.LineIcons, i) : nullptr;
  const std::size_t n = icons != nullptr ? icons->size() : 0;
  // G is the icon column width in units. In strips it is n × D plus a 3-unit gap between icons
  // plus 6. Example: n = 3, D = 16 gives 48 + 6 + 6 = 60. Otherwise it is the fixed column g.
  const float G = m.strip && D > 0 && n > 0 ? static_cast<float>(n) * D + static_cast<float>(n - 1) * 3 + 6 : m.g;
  const ItemRef* actionEntry = entryAt(o.LineActions, i);
  const ItemRef action = actionEntry != nullptr ? *actionEntry : nullptr;
  float d = 0, e = 0;
  if (action) {
    // fitAction returns pixels. d is the action width plus its 8-unit gap, and e is its height,
    // both in units.
    const point size = cache.fitAction(action, F);
    d = 8 + size.X / s;
    e = size.Y / s;
  }
  // The action sits beside the text only if at least 48 units remain for the text. Otherwise it
  // goes under the text, and P = 0 gives the text the full width.
  const bool beside = !action || F >= G + d + 48;
  const float P = beside ? d : 0;
  // A line wraps 3 × pad short of its row, except beside its action: the action's own gap
  // keeps the two apart, so the text takes its item's whole width (less a tooltip marker).
  float wrapWidth = m.W - (G + P - m.g) * s;
  if (action && beside) {
    const std::string* tip = entryAt(o.LineTooltips, i);
    // A tooltip marker takes 18s pixels, but only when markers are shown and this line has a
    // non-empty tooltip.
    wrapWidth = (F - G - P) * s - (m.markers && tip != nullptr && !tip->empty() ? 18 * s : 0);
  }
  // The cache returns the wrapped text and its line count, at least 1.
  const auto [wrapped, count] = cache.wrap(line, *m.rowFace, std::max(1.0f, wrapWidth));
  const float H = static_cast<float>(count) * m.lineHeight / s;
  // In image mode every line with D > 0 gets a cell. In strip mode only lines that have icons do.
  const bool iconCell = D > 0 && (n > 0 || !m.strip);
  const bool composite = iconCell || action;

  // Reuse the row at i when its shape fits.
  ItemRef row = rows.at(i);
  // A reused composite row must be a flow whose first child is text exactly when there is no icon
  // cell. A plain line must be a text item itself.
  const bool fits = row && (composite ? row->ItemType == ItemFlow && !row->Contents.empty() &&
                                            isText(row->Contents[0]) != iconCell
                                      : isText(row));
  // New composite rows hold placeholders. setChildren below puts the final cell, text and action
  // in place.
  if (!fits) {
    if (!composite) {
      row = NewText().first;
    } else if (iconCell) {
      row = newFixedRow();
      setItems(*row, {NewImageReferenceItem(1, 1), NewText().first});
    } else {
      row = newFixedRow();
      setItems(*row, {NewText().first, action});
    }
    rows.put(i, row);
  }

  ItemRef text = row, cell;
  float c = H;
  // N is the gap between cell and text: 6 for strips (already counted in G) and 8 for image mode.
  const float N = m.strip ? 6 : 8;
  if (composite) {
    const std::size_t at = iconCell ? 1 : 0;
    // The text follows the cell at index 1, or leads at 0. A non-text there is replaced by a new
    // text item.
    text = at < row->Contents.size() && isText(row->Contents[at]) ? row->Contents[at] : NewText().first;
    if (iconCell) {
      cell = row->Contents[0];
      if (m.strip) {
        // A replacement cell becomes a child through setChildren at the end of this branch.
        if (cell->ItemType != ItemFlow) cell = newFixedRow();
        // Icon items are rebuilt only when their count changes. Otherwise their images and sizes
        // are updated in place.
        if (cell->Contents.size() != n) {
          std::vector<ItemRef> images;
          for (std::size_t j = 0; j < n; ++j) images.push_back(NewImageReferenceItem(1, 1));
          setItems(*cell, images);
        }
        for (std::size_t j = 0; j < n; ++j) {
          itemData& icon = *cell->Contents[j];
          icon.Image = (*icons)[j];
          icon.Size = {D, D};
          icon.SmoothImage = true;
          // The 3-unit offset between icons matches the 3 per gap counted in G.
          icon.Position = {j == 0 ? 0.0f : 3.0f, 0};
          markDirty(&icon);
        }
        c = std::max({H, D, e});
      } else {
        if (cell->ItemType != ItemImage) cell = NewImageReferenceItem(1, 1);
        const ImageRef* image = entryAt(o.LineImages, i);
        cell->Image = image != nullptr ? *image : nullptr;
        markDirty(cell.get());
        // Image mode adds 8 units of padding around the icon and the action.
        c = std::max({H, 8 + D, 8 + e});
      }
      // The cell width is G − N: the icons' total in strips (60 − 6 = 54 in the example above), or
      // D in image mode.
      cell->Size = {G - N, D};
      // Centres the cell vertically. Example: c = 30, D = 16 puts it at y = 7.
      cell->Position = {0, (c - D) / 2};
      text->Position = {N, (c - H) / 2};
      setChildren(*row, action ? std::vector<ItemRef>{cell, text, action} : std::vector<ItemRef>{cell, text});
    } else {
      c = std::max(H, 8 + e);
      text->Position = {0, (c - H) / 2};
      setChildren(*row, {text, action});
    }
    row->Fixed = true;
    row->FlowType = FlowRow;
    if (action) action->Position = {8, (c - e) / 2};
    float height = c;
    // With the action under the text, the row overlays its children. The text is shifted past the
    // icon column by hand. The action is right-aligned (d − 8 is its width) 4 units below the
    // text, and the row grows by 8 + e.
    if (!beside) {
      row->FlowType = FlowOverlay;
      if (iconCell) text->Position.X = G;
      action->Position = {std::max(0.0f, F - (d - 8)), c + 4};
      height = c + 8 + e;
    }
    row->Size = {F, height};
  }

  updateText(*text, wrapped);
  text->FontSize = o.FontSize;
  text->Face = m.rowFace;
  text->ConstrainToSize = true;
  text->Size = {std::max(1.0f, F - G - P), H};
  text->SelectableText = true;
  text->OnURLClick = o.OnURLClick;
  // A plain line's row is its text item, and c is still H.
  if (!composite) row->Size = {F, c};
  row->ConstrainToSize = true;
  row->Position = {0, 0};
  // Only odd rows are filled when AlternateRows is set. The colour is set on every row but shows
  // only when filled.
  row->Filled = o.AlternateRows && i % 2 == 1;
  row->Color = SubtleAlternateRowColor();
  const std::string* tip = entryAt(o.LineTooltips, i);
  text->SetTooltip(tip != nullptr ? *tip : "");
  // The icon cell shows the same tooltip as the text.
  if (cell) cell->SetTooltip(tip != nullptr ? *tip : "");
}

// The input area under the list and the row that holds it.
void updateInputArea(const ItemRef& root, const ItemRef& input, const textWindowMeasures& m,
                     const textWindowOptions& o) {
  const float s = m.s;
  // The input's parent is its row. If that parent is gone or is the root itself, the input serves
  // as its own row.
  ItemRef row = input->Parent.lock();
  if (!row || row == root) row = input;
  float b = 0, f = 0;
  // b and f are the side item's width and height in units, including its position offset. The
  // width is capped at F.
  if (row != input && o.InputSideItem) {
    const point side = o.InputSideItem->GetSize();
    b = std::min(m.F, side.X / s + o.InputSideItem->Position.X);
    f = side.Y / s + o.InputSideItem->Position.Y;
    setChildren(*row, {input, o.InputSideItem});
  } else if (row != input) {
    setChildren(*row, {input});
  }
  // Read before the text and size change, so an input scrolled to the end is returned to the
  // bottom at the end.
  const bool atBottom = ScrollAtBottom(input.get());
  const float areaWidth = std::max(0.0f, m.F - b);
  // The input always keeps one filled text item at index 0.
  if (input->Contents.empty()) {
    auto text = NewText().first;
    text->Filled = true;
    addItemTo(*input, text);
  }
  itemData& text = *input->Contents[0];
  const float textWidth = std::max(1.0f, areaWidth - text.Position.X);
  const auto [_, wrapped] =
      WrapText(o.InputText, *m.rowFace, std::max(1.0f, std::min(m.W - b * s, s * textWidth)));
  const std::string joined = joinLines(wrapped);
  // L is the content height in units, at least the side item's height.
  const float L = std::max(static_cast<float>(wrapped.size()) * m.lineHeight / s + text.Position.Y, f);
  // The visible area takes at most half the content height. Longer input scrolls.
  const float areaHeight = std::min(L, m.v / s / 2);
  input->Size = {areaWidth, areaHeight};
  input->Scrollable = L > areaHeight;
  if (row != input) row->Size = {m.F, std::max(areaHeight, f)};
  updateText(text, joined);
  text.FontSize = o.FontSize;
  text.Face = m.rowFace;
  text.Size = {textWidth, L - text.Position.Y};
  text.SelectableText = text.EditableText = o.InputEditable;
  text.ExternalTextEditing = o.InputExternalEditing;
  text.Underlines = o.InputUnderlines ? o.InputUnderlines(joined) : std::vector<TextSpan>{};
  if (atBottom) input->Scroll.Y = 1e9f;
}

}  // namespace

// ---- the wrap cache ------------------------------------------------------------------------------

std::pair<std::string, std::int64_t> TextWindowWrapCache::wrap(std::string_view text, const Face& face, double width) {
  // The map is created on first use.
  if (!entries) entries.emplace();
  const auto it = entries->find(std::string(text));
  // A hit needs the same width. The entry is stamped with this update's generation, so finish
  // keeps it.
  if (it != entries->end() && it->second.width == width) {
    it->second.generation = generation;
    return {it->second.text, it->second.lineCount};
  }
  const auto [_, lines] = WrapText(text, face, width);
  // The line count is at least 1, so an empty line still takes one line of height.
  textWindowWrapEntry entry{width, joinLines(lines), std::max<std::int64_t>(1, static_cast<std::int64_t>(lines.size())),
                            generation};
  // Copied before the entry is moved into the map.
  std::pair<std::string, std::int64_t> out{entry.text, entry.lineCount};
  (*entries)[std::string(text)] = std::move(entry);
  return out;
}

// If the action still has the width applied last time, its requested width and constraint are
// restored first. That way repeated shrinks don't compound, and a wider maxWidth can grow it back.
// A width the caller changed counts as a new request.
point TextWindowWrapCache::fitAction(const ItemRef& item, float maxWidth) {
  const float s = ctx().uiScale;
  if (const auto it = actions.find(item); it != actions.end() && item->Size.X == it->second.applied) {
    item->Size.X = it->second.requested;
    item->ConstrainToSize = it->second.constrained;
  }
  const float requested = item->Size.X;
  const bool constrained = item->ConstrainToSize;
  point size = item->GetSize();
  // Compares the size in pixels with maxWidth in units. An action that is too wide is constrained
  // to maxWidth units (at least 1) and measured again.
  if (size.X > s * maxWidth) {
    item->Size.X = std::max(maxWidth, 1.0f);
    item->ConstrainToSize = true;
    size = item->GetSize();
  }
  // The record lets finish restore actions that later stop being fitted.
  actions[item] = {requested, item->Size.X, constrained, generation};
  return size;
}

// Starts one update. Entries are dropped when the config (wrap width, face size, source or face)
// differs, or on first use. The result tells UpdateTextWindow to rebuild every row. If the
// generation counter wraps to 0, the entries are cleared so that old stamps cannot match.
bool TextWindowWrapCache::begin(const textWindowWrapConfig& next) {
  const bool changed = !entries || next != config;
  if (changed) entries.emplace();
  config = next;
  if (++generation == 0) {
    entries->clear();
    generation = 1;
  }
  return changed;
}

// Actions not fitted in this generation get back their requested width (if it is still the applied
// one) and their constraint, then are forgotten. Items already destroyed are just dropped. Wraps
// are all cleared for zero lines. Otherwise they are pruned to this generation's entries once
// there are more than lines + 64, e.g. 165 for 100 lines.
void TextWindowWrapCache::finish(std::size_t lines) {
  for (auto it = actions.begin(); it != actions.end();) {
    if (it->second.generation == generation) {
      ++it;
      continue;
    }
    if (const ItemRef item = it->first.lock()) {
      if (item->Size.X == it->second.applied) item->Size.X = it->second.requested;
      item->ConstrainToSize = it->second.constrained;
    }
    it = actions.erase(it);
  }
  if (!entries) return;
  if (lines == 0) {
    entries->clear();
  } else if (entries->size() > lines + 64) {
    std::erase_if(*entries, [&](const auto& e) { return e.second.generation != generation; });
  }
}

// ---- windows ---------------------------------------------------------------------------------------

textWindowParts NewTextWindow(std::string_view title, HZone h, VZone v, bool withInput) {
  // Builds window → fixed root column → scrollable list column and, with input, → fixed row →
  // scrollable input column. Returns the window, list and input.
  auto window = NewWindow();
  window->Maximizable = false;
  window->Closable = window->Movable = window->Resizable = true;
  window->NoScroll = true;
  window->Size = {410, 450};
  window->Title = std::string(title);
  window->SetZone(h, v);
  auto root = NewColumn();
  root->Fixed = true;
  auto list = NewColumn();
  list->Fixed = list->Scrollable = true;
  addItemTo(*root, list);
  ItemRef input;
  if (withInput) {
    auto row = newFixedRow();
    input = NewColumn();
    input->Fixed = input->Scrollable = true;
    addItemTo(*row, input);
    addItemTo(*root, row);
  }
  addItemTo(*window, root);
  window->AddWindow(false);
  return {window, list, input};
}

void UpdateTextWindow(const WindowRef& window, const ItemRef& list, const ItemRef& input,
                      const std::vector<std::string>& lines, TextWindowWrapCache* cache, textWindowOptions options) {
  // A missing window or list makes the call do nothing.
  if (!window || !list) return;
  // Without a caller's cache, a fresh one reports changed, so every row is rebuilt and nothing
  // carries over.
  TextWindowWrapCache temporary;
  TextWindowWrapCache& wraps = cache != nullptr ? *cache : temporary;
  const textWindowOptions& o = options;
  const textWindowMeasures m = measureTextWindow(*window, o);

  textWindowWrapConfig config;
  config.width = m.W;
  config.faceSize = static_cast<double>(o.FontSize * m.s + 2);
  config.source = o.FaceSource;
  config.face = o.Face;
  const bool changed = wraps.begin(config);

  std::size_t first = 0;
  // Rows before StartIndex are skipped only for plain lines with an unchanged config. The start
  // may not pass the list's end, because put would append a row meant for index i at an earlier
  // position.
  if (!(m.D > 0 || !o.LineTooltips.empty() || !o.LineActions.empty() || !o.HeaderLines.empty() || changed)) {
    const std::int64_t start = std::max<std::int64_t>(0, o.StartIndex);
    if (static_cast<std::uint64_t>(start) <= lines.size() && static_cast<std::uint64_t>(start) <= list->Contents.size()) {
      first = static_cast<std::size_t>(start);
    }
  }
  listRows rows{*list, {}};
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (i < o.HeaderLines.size() && o.HeaderLines[i]) {
      updateHeaderRow(window, rows, i, lines[i], m, o);
    } else {
      updateLineRow(rows, i, lines[i], m, o, wraps);
    }
  }
  // Appends the new rows before trimming, then releases wraps and actions this update did not use.
  rows.finish();
  wraps.finish(lines.size());
  // Drops rows beyond the current line count.
  if (list->Contents.size() > lines.size()) {
    setItems(*list, std::vector<ItemRef>(list->Contents.begin(),
                                         list->Contents.begin() + static_cast<std::ptrdiff_t>(lines.size())));
  }

  const ItemRef root = list->Parent.lock();
  ItemRef inputRow;
  if (input) {
    updateInputArea(root, input, m, o);
    inputRow = input->Parent.lock();
    if (!inputRow || inputRow == root) inputRow = input;
  }
  // The root takes the content area in units. Children other than the list and input row take the
  // full width, and their heights r are summed. The list gets the rest: e.g. v/s = 400, input 60,
  // r = 0 gives 340.
  if (root) {
    root->Size = {m.u / m.s, m.v / m.s};
    float r = 0, inputHeight = 0;
    for (const auto& child : root->Contents) {
      if (!child || child == list) continue;
      if (child == inputRow) {
        inputHeight = inputRow->GetSize().Y / m.s;
        continue;
      }
      child->Size.X = m.u / m.s;
      r += child->GetSize().Y / m.s;
    }
    list->Size = {m.u / m.s, std::max(0.0f, m.v / m.s - inputHeight - r)};
  }
  // Flows are laid out before the window is marked for redraw.
  resizeFlows(window.get());
  markDirty(window.get());
}

// Sizes the window in two passes. The width comes from the widest line plus its icon, header and
// action extras. After an update at that width, the height comes from the laid-out rows and the
// list's siblings.
void FitTextWindow(const WindowRef& window, const ItemRef& list, const std::vector<std::string>& lines,
                   TextWindowWrapCache* cache, float minWidth, float minHeight, float maxWidth, float maxHeight,
                   textWindowOptions options) {
  if (!window || !list) return;
  TextWindowWrapCache temporary;
  TextWindowWrapCache& wraps = cache != nullptr ? *cache : temporary;
  const textWindowOptions& o = options;
  textWindowMeasures m = measureTextWindow(*window, o);
  const float s = m.s;

  double widest = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool header = i < o.HeaderLines.size() && o.HeaderLines[i];
    const Face& face = header ? *m.headerFace : *m.rowFace;
    // Headers add 16s, matching their text's 16-unit inset.
    double extra = 16 * s;
    if (!header) {
      extra = 0;
      if (m.D > 0 && m.strip) {
        const auto* icons = entryAt(o.LineIcons, i);
        const std::size_t n = icons != nullptr ? icons->size() : 0;
        // The same strip width as G in updateLineRow, here in pixels.
        if (n > 0) extra = (3 * static_cast<double>(n - 1) + m.D * static_cast<double>(n) + 6) * s;
      } else if (m.D > 0) {
        extra = (m.D + 8) * s;
      }
      if (const ItemRef* action = entryAt(o.LineActions, i); action != nullptr && *action) {
        float width = (*action)->GetSize().X;
        // If fitAction shrank the action, its requested width counts, so the window can widen
        // enough for it.
        if (const auto it = wraps.actions.find(*action);
            it != wraps.actions.end() && it->second.applied != it->second.requested) {
          width = std::max(width, s * it->second.requested);
        }
        extra += 8 * s + width;
      }
    }
    double line = 0;
    // A line's width is that of its widest piece between '\n'.
    for (const std::string_view piece : splitLines(lines[i])) line = std::max(line, face.Advance(piece));
    widest = std::max(widest, line + extra);
  }

  // Each maximum is at least 1, and no minimum exceeds its maximum.
  const float maxW = std::max(maxWidth, 1.0f), minW = std::min(minWidth, maxW);
  const float maxH = std::max(maxHeight, 1.0f), minH = std::min(minHeight, maxH);
  const float k = m.k;
  const float width = std::min(
      maxW, std::max(minW, static_cast<float>(std::ceil(widest + 5 * m.pad + 2 * ScrollbarWidth() + 8 * s))));
  // In the first pass the height stays the current one, clamped to its bounds.
  float height = std::min(maxH, std::max(minH, k * window->Size.Y));
  // Sizes are compared in pixels, so resize gets them divided by the window scale k.
  if (width != k * window->Size.X || height != k * window->Size.Y) resize(window.get(), false, width / k, height / k);
  // The update lays rows out at the new width so their heights can be summed. The input is passed
  // as null.
  UpdateTextWindow(window, list, nullptr, lines, &wraps, options);

  // Measured again because the resize changed the window's size.
  m = measureTextWindow(*window, o);
  // The height needed is the title plus 2 pad plus each row's offset and height, then the list's
  // visible siblings.
  double needed = k * window->TitleHeight + 2 * m.pad;
  for (const auto& row : list->Contents) {
    if (row) needed += s * row->Position.Y + row->GetSize().Y;
  }
  if (const ItemRef parent = list->Parent.lock()) {
    for (const auto& child : parent->Contents) {
      if (child && child != list && !child->Invisible) needed += s * child->Position.Y + child->GetSize().Y;
    }
  }
  height = std::min(maxH, std::max(minH, static_cast<float>(std::ceil(needed))));
  if (width != k * window->Size.X || height != k * window->Size.Y) resize(window.get(), false, width / k, height / k);
  UpdateTextWindow(window, list, nullptr, lines, &wraps, options);
}

}  // namespace vorn
