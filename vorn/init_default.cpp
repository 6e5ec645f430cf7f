// The built-in theme and style: the templates and geometry in force before any palette or
// style file is read.

#include "vorn/internal.h"

namespace vorn {

namespace {

// These colours are shared by several templates; teal serves as the click colour, the outline, the
// hovered title and the active colour.
constexpr Color white = colorHex(0xffffffff);
constexpr Color teal = colorHex(0x00a0a0ff);
constexpr Color surface = colorHex(0x303030ff);
constexpr Color hover = colorHex(0x606060ff);

// The colours every control template starts from.
void controlColors(itemData& t, Color outline) {
  // Every control template gets the same text, fill, hover and click colours, and only the outline
  // is chosen per call: surface for the button, teal for the others.
  t.TextColor = white;
  t.Color = surface;
  t.HoverColor = hover;
  t.ClickColor = teal;
  t.OutlineColor = outline;
}

// Starts a template from a default itemData and sets its kind, position, size and font size; every
// other field keeps its default until the caller sets it.
itemData control(itemTypeData kind, point position, point size, float fontSize) {
  itemData t;
  t.ItemType = kind;
  t.Position = position;
  t.Size = size;
  t.FontSize = fontSize;
  return t;
}

}  // namespace

Theme builtinTheme() {
  Theme th;

  windowData& w = th.Window;
  w.Padding = 4, w.Margin = 4, w.Fillet = 4;
  w.Closable = w.Movable = w.Resizable = true;
  w.TitleHeight = 24;
  w.BGColor = colorHex(0x202020ff);
  w.TitleBGColor = colorHex(0x404040ff);
  w.TitleColor = white;
  w.TitleTextColor = white;
  w.BorderColor = colorHex(0x404040ff);
  w.SizeTabColor = colorHex(0x303030ff);
  w.DragbarColor = colorHex(0x404040ff);
  w.DragbarSpacing = 5;
  w.HoverTitleColor = teal;
  w.HoverColor = colorHex(0x505050ff);
  w.ActiveColor = teal;
  w.ShadowSize = 16;
  w.ShadowColor = colorHex(0x000000a0);
  w.Opacity = 1;

  // The template is assigned into the theme first and then edited through the reference, so the
  // lines below change th.Button itself.
  itemData& b = th.Button = control(ItemButton, {4, 4}, {128, 64}, 12);
  b.LineSpace = 1.2f, b.Margin = 4, b.Fillet = 8, b.BorderPad = 4, b.Filled = true;
  controlColors(b, surface);

  itemData& t = th.Text = control(ItemText, {4, 4}, {128, 128}, 24);
  t.LineSpace = 1.2f, t.Margin = 2;
  t.TextColor = white;

  itemData& c = th.Checkbox = control(ItemCheckbox, {4, 2}, {128, 24}, 12);
  c.LineSpace = 1.2f, c.Margin = 2, c.Fillet = 8, c.BorderPad = 4, c.Filled = true;
  c.AuxSize = {16, 16}, c.AuxSpace = 4;
  controlColors(c, teal);

  // Radio starts as a full copy of the finished checkbox template, with the same sizes, colours
  // and auxiliary box, and only its item type changes.
  th.Radio = th.Checkbox;
  th.Radio.ItemType = ItemRadio;

  itemData& in = th.Input = control(ItemInput, {4, 4}, {128, 24}, 12);
  in.LineSpace = 1.2f, in.Margin = 2, in.Fillet = 4, in.BorderPad = 2, in.Filled = true;
  controlColors(in, teal);

  itemData& s = th.Slider = control(ItemSlider, {4, 4}, {128, 24}, 12);
  s.MaxValue = 100, s.Margin = 4, s.Fillet = 4, s.BorderPad = 2, s.Filled = true;
  s.AuxSize = {8, 16}, s.AuxSpace = 4;
  controlColors(s, teal);

  itemData& d = th.Dropdown = control(ItemDropdown, {4, 4}, {128, 24}, 12);
  d.Margin = 4, d.Fillet = 4, d.BorderPad = 2, d.Filled = true;
  controlColors(d, teal);
  d.ShadowSize = 16, d.ShadowColor = colorHex(0x000000a0);

  // Progress uses a font size of 0 and MaxValue 1, and also sets SelectedColor to teal.
  itemData& p = th.Progress = control(ItemProgress, {4, 4}, {200, 14}, 0);
  p.MaxValue = 1, p.Margin = 4, p.Fillet = 4, p.Filled = true;
  controlColors(p, teal);
  p.SelectedColor = teal;

  // Tab is a flow with no position or size. Its fill is overridden after controlColors, so those
  // two steps must stay in this order.
  itemData& tab = th.Tab = control(ItemFlow, {}, {}, 12);
  tab.Fillet = 4, tab.BorderPad = 2, tab.Filled = true, tab.ActiveOutline = true;
  controlColors(tab, teal);
  tab.Color = colorHex(0x404040ff);

  // The syntax colours are derived from the input template's fill, so this must run after th.Input
  // is set.
  th.Syntax = DefaultSyntaxColors(th.Input.Color);
  return th;
}

StyleTheme builtinStyle() {
  StyleTheme s;
  s.SliderValueGap = 16, s.DropdownArrowPad = 8, s.TextPadding = 4;
  //        Window Button Text Checkbox Radio Input Slider Dropdown Tab
  s.Fillet = {4, 8, 0, 8, 8, 4, 4, 4, 4};
  s.Border = {};
  s.BorderPad = {0, 4, 4, 4, 4, 2, 2, 2, 2};
  s.Filled = {true, true, false, true, true, true, true, true, true};
  s.Outlined = {};
  s.ActiveOutline = {false, false, false, false, false, false, false, false, true};
  return s;
}

}  // namespace vorn
