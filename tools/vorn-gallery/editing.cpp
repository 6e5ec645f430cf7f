// vorn-gallery's editing page: a trader's notes in a wrapped editor that colours numbers and
// creatures and shows colour codes as swatches, a scratch pad with a selection across an
// empty line, a destination input that completes place names, and a catch log (a
// text-list window with headers, icon strips, alternate rows and an input area whose posts
// append lines).

#include <algorithm>
#include <array>
#include <cctype>

#include "internal/base/log.h"
#include "internal/base/text.h"
#include "tools/vorn-gallery/gallery.h"
#include "vorn/internal.h"

namespace vorn_gallery {

namespace {

using vorn::ItemRef;
using vorn::TextColorSpan;
using vorn::WindowRef;

constexpr std::string_view notes =
    "Trader's notes, Lantern Green\n"
    "\n"
    "Dyes wanted at the mill: moss #4a7c59, bark #7b5a3c and berry #b8325a, 4 copper a jar; "
    "the lantern glaze #c5a37b80 and clear varnish #ffffff00 sell by the cask.\n"
    "\n"
    "A boar sleeps by the shore at dusk.\n"
    "Perch bite at dawn, 3 copper each.\n";

constexpr std::array<std::string_view, 5> places = {"Lantern Green", "Lantern Woodlands", "Mill Pond", "Old Oak",
                                                    "Shore Cottage"};
constexpr std::array<std::string_view, 5> creatures = {"boar", "rabbit", "perch", "fish", "berry"};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool wordByte(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Walks the text's words (runs of letters, digits and "#"), calling f(word, first code
// point index, code point count) for each.
template <class F>
void eachWord(std::string_view text, F&& f) {
  std::int64_t index = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (!wordByte(text[i]) && text[i] != '#') {
      std::size_t len = 0;
      base::decodeRune(text.substr(i), len);
      i += len;
      ++index;
      continue;
    }
    std::size_t end = i + 1;
    while (end < text.size() && wordByte(text[end])) ++end;
    const std::string_view word = text.substr(i, end - i);
    f(word, index, static_cast<std::int64_t>(word.size()));  // words are ASCII
    index += static_cast<std::int64_t>(word.size());
    i = end;
  }
}

// "#rrggbb" and "#rrggbbaa" colour codes as swatches of their (straight) colour.
std::vector<TextColorSpan> colourCodes(std::string_view text) {
  std::vector<TextColorSpan> spans;
  eachWord(text, [&](std::string_view w, std::int64_t at, std::int64_t n) {
    if (w[0] != '#' || (w.size() != 7 && w.size() != 9)) return;
    std::array<std::uint8_t, 4> c{0, 0, 0, 255};
    for (std::size_t k = 0; k + 1 < w.size(); k += 2) {
      const int hi = hexDigit(w[k + 1]), lo = hexDigit(w[k + 2]);
      if (hi < 0 || lo < 0) return;
      c[k / 2] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    spans.push_back({at, at + n, vorn::Color{c[0], c[1], c[2], c[3]}});
  });
  return spans;
}

// Numbers in the palette's number colour, the woodland's creatures in its keyword colour.
std::vector<TextColorSpan> highlights(std::string_view text) {
  const vorn::SyntaxColors colors = vorn::DefaultSyntaxColors(vorn::BackgroundColor(nullptr));
  std::vector<TextColorSpan> spans;
  eachWord(text, [&](std::string_view w, std::int64_t at, std::int64_t n) {
    if (std::all_of(w.begin(), w.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
      spans.push_back({at, at + n, colors.Numbers});
    } else if (std::find(creatures.begin(), creatures.end(), w) != creatures.end()) {
      spans.push_back({at, at + n, colors.Keywords});
    }
  });
  return spans;
}

// The rest of the first place name that starts with the text, or "".
std::string completePlace(std::string_view text) {
  if (text.empty()) return "";
  for (const std::string_view place : places) {
    if (place.size() > text.size() && place.starts_with(text)) return std::string(place.substr(text.size()));
  }
  return "";
}

ItemRef editable(std::string_view text, float w, float h) {
  auto item = vorn::NewText().first;
  item->EditableText = item->Multiline = true;
  item->Text = std::string(text);
  item->FontSize = 12;
  item->Size = {w, h};
  item->ConstrainToSize = true;
  item->Filled = true;
  return item;
}

}  // namespace

EditingPage::EditingPage(const Pictures& p) : pictures_(p) {
  if (auto st = vorn::LoadTheme("Coffee"); !st) base::logf("vorn-gallery: {}", st.error().text());
  vorn::SetScreenSize(screenWidth, screenHeight);
  buildEditor();
  buildCatchLog();
  editorWindow_->BringForward();
}

void EditingPage::buildEditor() {
  auto w = vorn::NewWindow();
  w->Title = "Trader's notes";
  w->Position = {12, 12};
  w->Size = {760, 420};
  editor = editable(notes, 720, 170);
  editor->WordWrap = true;
  editor->SetTextHighlighter(highlights);
  editor->SetTextColorSwatches(colourCodes, [](const TextColorSpan&) {});
  // A selection made before the session: across an empty line, with its newlines shown.
  scratch = editable("Moss green\n\nBark brown and berry red", 720, 84);
  scratch->SelectStart = 5;
  scratch->SelectEnd = scratch->CursorPos = 16;
  destination = vorn::NewInput();
  destination->Label = "Destination";
  destination->Size = {360, 28};
  destination->CompleteText = completePlace;
  w->AddItem(vorn::NewColumn({editor, scratch, destination}));
  w->MarkOpen();
  editorWindow_ = w;
}

void EditingPage::buildCatchLog() {
  auto parts = vorn::NewTextWindow("Catch log", vorn::HZone{6}, vorn::VZone{0}, true);
  window = parts.window;
  list = parts.list;
  input = parts.input;
  window->Size = {560, 640};
  window->SetZone(vorn::HZone{6}, vorn::VZone{0});
  post = vorn::NewActionButton("Post", [this] { postPending_ = true; });
  window->DefaultButton = post;
  const auto& p = pictures_;
  auto add = [&](std::string text, std::vector<vorn::ImageRef> icons, bool header = false) {
    lines.push_back(std::move(text));
    icons_.push_back(std::move(icons));
    headers_.push_back(header);
  };
  add("Today", {}, true);
  add("Two perch from the mill pond", {p.fish, p.fish});
  add("A basket of berries by the old oak", {p.berry});
  add("Traded a rabbit pelt for 12 copper at the stall by the lanterns", {p.leaf});
  add("Yesterday", {}, true);
  add("A boar by the shore; kept away", {});
  add("Moss, berries and a perch for the market", {p.leaf, p.berry, p.fish});
  update();
  window->MarkOpen();
}

void EditingPage::update() {
  vorn::textWindowOptions o;
  o.LineIcons = icons_;
  o.IconSize = 20;
  o.HeaderLines = headers_;
  o.FontSize = 12;
  o.AlternateRows = true;
  o.InputEditable = true;
  o.InputSideItem = post;
  list->Scroll.Y = 1e9f;  // the newest line in view (the update's layout clamps it)
  vorn::UpdateTextWindow(window, list, input, lines, &cache_, o);
}

void EditingPage::afterUpdate() {
  if (!postPending_) return;
  postPending_ = false;
  const ItemRef field = input->Contents.empty() ? nullptr : input->Contents.front();
  if (!field) return;
  std::string text(base::trimUnicodeSpace(field->Text));
  std::replace(text.begin(), text.end(), '\n', ' ');  // the input's text as wrapped there
  if (text.empty()) return;
  lines.push_back(std::move(text));
  icons_.push_back({pictures_.leaf});
  headers_.push_back(false);
  update();
}

}  // namespace vorn_gallery
