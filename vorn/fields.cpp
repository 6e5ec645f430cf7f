// The public fields of windows and items that a palette's template objects set by name,
// and the readers of each kind of field. Pointers, lists, callbacks and images are not
// document values and are not listed.

#include "vorn/fields.h"

#include <cmath>

namespace vorn {

namespace json = base::json;

// The reader parses into a copy seeded with the field's current value, and only a finite result is
// stored; any non-finite result, from the document or from parsing, becomes 0.
base::Status readField(const json::Value& v, float& out, const PaletteColors&, std::string_view where) {
  // A number too large for any float (1e400) reads as 0 here rather than failing the binding.
  if (v.type == json::Value::Type::Float && !std::isfinite(v.f)) {
    out = 0;
    return {};
  }
  float f = out;
  if (auto s = json::readValue(v, f, where); !s) return s;
  out = std::isfinite(f) ? f : 0;
  return {};
}

// Booleans, integers and strings go straight to the JSON reader; the palette names play no part in
// them.
base::Status readField(const json::Value& v, bool& out, const PaletteColors&, std::string_view where) {
  return json::readValue(v, out, where);
}

base::Status readField(const json::Value& v, std::int64_t& out, const PaletteColors&, std::string_view where) {
  return json::readValue(v, out, where);
}

base::Status readField(const json::Value& v, std::string& out, const PaletteColors&, std::string_view where) {
  return json::readValue(v, out, where);
}

// Colours are the only kind resolved against the palette's named colours; `where` is not used, so
// a colour error carries colorFromJSON's own text.
base::Status readField(const json::Value& v, Color& out, const PaletteColors& names, std::string_view) {
  auto c = colorFromJSON(v, names);
  if (!c) return base::fail(c.error());
  out = *c;
  return {};
}

base::Status readField(const json::Value& v, point& out, const PaletteColors& names, std::string_view where) {
  // A point is read as an object with members X and Y through the same table decoder, so case is
  // ignored, a missing coordinate keeps its value and null leaves the point unchanged; the table
  // is built once, on first use.
  static const auto table = FieldTable<point>().add("X", &point::X).add("Y", &point::Y);
  return table.decode(out, v, names, where);
}

// A rect reads the same way from members X0, Y0, X1 and Y1, each one optional.
base::Status readField(const json::Value& v, rect& out, const PaletteColors& names, std::string_view where) {
  static const auto table =
      FieldTable<rect>().add("X0", &rect::X0).add("Y0", &rect::Y0).add("X1", &rect::X1).add("Y1", &rect::Y1);
  return table.decode(out, v, names, where);
}

namespace {

using W = windowData;
using I = itemData;

// The window table is built once inside a static initialiser; add lower-cases each name and
// assigns by key, so registering a name twice would keep only the later member.
const FieldTable<windowData>& windowFields() {
  static const auto table = [] {
    FieldTable<windowData> t;
    // Each add picks the readField overload from the member's type, so enum members such as Flow
    // go through the 64-bit integer template; for example {"title":"Log","open":true} sets Title
    // and Open.
    t.add("Title", &W::Title).add("Position", &W::Position).add("Size", &W::Size);
    t.add("Padding", &W::Padding).add("Margin", &W::Margin).add("Border", &W::Border);
    t.add("BorderPad", &W::BorderPad).add("Fillet", &W::Fillet).add("Outlined", &W::Outlined);
    t.add("Open", &W::Open).add("Hovered", &W::Hovered).add("Flow", &W::Flow);
    t.add("Closable", &W::Closable).add("Movable", &W::Movable).add("Resizable", &W::Resizable);
    t.add("Maximizable", &W::Maximizable).add("Searchable", &W::Searchable);
    t.add("HoverClose", &W::HoverClose).add("HoverDragbar", &W::HoverDragbar).add("HoverMax", &W::HoverMax);
    t.add("HoverSearch", &W::HoverSearch).add("AutoSize", &W::AutoSize).add("Scroll", &W::Scroll);
    t.add("NoScroll", &W::NoScroll).add("NoScale", &W::NoScale).add("NoBGColor", &W::NoBGColor);
    t.add("Docked", &W::Docked).add("AlwaysDrawFirst", &W::AlwaysDrawFirst).add("NoCache", &W::NoCache);
    t.add("ShowTooltipIndicators", &W::ShowTooltipIndicators).add("TitleHeight", &W::TitleHeight);
    t.add("BGColor", &W::BGColor).add("TitleBGColor", &W::TitleBGColor).add("TitleColor", &W::TitleColor);
    t.add("TitleTextColor", &W::TitleTextColor).add("BorderColor", &W::BorderColor);
    t.add("SizeTabColor", &W::SizeTabColor).add("DragbarColor", &W::DragbarColor);
    t.add("CloseBGColor", &W::CloseBGColor).add("DragbarSpacing", &W::DragbarSpacing);
    t.add("ShowDragbar", &W::ShowDragbar).add("HoverTitleColor", &W::HoverTitleColor);
    // State such as Hovered, Dirty and RenderCount is registered too, so a template object can
    // preset these like any other field.
    t.add("HoverColor", &W::HoverColor).add("ActiveColor", &W::ActiveColor).add("Dirty", &W::Dirty);
    t.add("DeferRepaint", &W::DeferRepaint).add("ShadowSize", &W::ShadowSize).add("ShadowColor", &W::ShadowColor);
    t.add("ShadowFalloff", &W::ShadowFalloff).add("RenderCount", &W::RenderCount);
    t.add("SearchText", &W::SearchText).add("HasIndeterminate", &W::HasIndeterminate);
    t.add("Opacity", &W::Opacity).add("BackgroundTransparency", &W::BackgroundTransparency);
    return t;
  }();
  return table;
}

// Item fields use the same scheme; names are matched case-insensitively against the lower-case
// keys, so "fontsize" and "FontSize" reach the same member.
const FieldTable<itemData>& itemFields() {
  static const auto table = [] {
    FieldTable<itemData> t;
    t.add("Name", &I::Name).add("Text", &I::Text).add("Label", &I::Label).add("Tooltip", &I::Tooltip);
    t.add("Position", &I::Position).add("Size", &I::Size).add("Alignment", &I::Alignment).add("PinTo", &I::PinTo);
    t.add("FontSize", &I::FontSize).add("LineSpace", &I::LineSpace).add("ItemType", &I::ItemType);
    t.add("Value", &I::Value).add("MinValue", &I::MinValue).add("MaxValue", &I::MaxValue);
    t.add("SliderKnobColor", &I::SliderKnobColor).add("IntOnly", &I::IntOnly).add("HideValue", &I::HideValue);
    t.add("RadioGroup", &I::RadioGroup).add("Hovered", &I::Hovered).add("Checked", &I::Checked);
    t.add("Focused", &I::Focused).add("Disabled", &I::Disabled).add("Invisible", &I::Invisible);
    t.add("FlowType", &I::FlowType).add("Scroll", &I::Scroll).add("Selected", &I::Selected).add("Open", &I::Open);
    t.add("MaxVisible", &I::MaxVisible).add("HoverIndex", &I::HoverIndex).add("HeaderCount", &I::HeaderCount);
    t.add("Fixed", &I::Fixed).add("Scrollable", &I::Scrollable).add("ConstrainToSize", &I::ConstrainToSize);
    t.add("ImageName", &I::ImageName).add("SmoothImage", &I::SmoothImage).add("TintImage", &I::TintImage);
    t.add("NoSurface", &I::NoSurface).add("SelectionIndicator", &I::SelectionIndicator);
    t.add("ColorSwatch", &I::ColorSwatch).add("Padding", &I::Padding).add("Margin", &I::Margin);
    t.add("Fillet", &I::Fillet).add("Border", &I::Border).add("BorderPad", &I::BorderPad);
    t.add("Filled", &I::Filled).add("Outlined", &I::Outlined).add("ActiveOutline", &I::ActiveOutline);
    t.add("AuxSize", &I::AuxSize).add("AuxSpace", &I::AuxSpace).add("Vertical", &I::Vertical);
    t.add("TextColor", &I::TextColor).add("Color", &I::Color).add("HoverColor", &I::HoverColor);
    t.add("ClickColor", &I::ClickColor).add("OutlineColor", &I::OutlineColor);
    t.add("DisabledColor", &I::DisabledColor).add("SelectedColor", &I::SelectedColor);
    t.add("DisabledTextColor", &I::DisabledTextColor).add("ForceTextColor", &I::ForceTextColor);
    t.add("WheelColor", &I::WheelColor).add("Prediction", &I::Prediction).add("SecretText", &I::SecretText);
    t.add("HideText", &I::HideText).add("CursorPos", &I::CursorPos).add("SelectableText", &I::SelectableText);
    t.add("EditableText", &I::EditableText).add("ExternalTextEditing", &I::ExternalTextEditing);
    t.add("WordWrap", &I::WordWrap).add("Multiline", &I::Multiline).add("AcceptTab", &I::AcceptTab);
    t.add("SelectStart", &I::SelectStart).add("SelectEnd", &I::SelectEnd).add("ActiveTab", &I::ActiveTab);
    t.add("TabColumns", &I::TabColumns).add("TabWidth", &I::TabWidth).add("TabRowOffset", &I::TabRowOffset);
    // DrawRect is read as an object with X0 to Y1 through the rect reader above.
    t.add("DrawRect", &I::DrawRect).add("Dirty", &I::Dirty).add("ShadowSize", &I::ShadowSize);
    t.add("ShadowColor", &I::ShadowColor).add("ShadowFalloff", &I::ShadowFalloff);
    t.add("RenderCount", &I::RenderCount).add("Indeterminate", &I::Indeterminate);
    return t;
  }();
  return table;
}

}  // namespace

// Error paths are built as `what` + "." + the member key as written, for example "w.Size.X"; the
// first failing member stops the decode, and members applied before it stay applied.
base::Status decodeWindowFields(windowData& w, const json::Value& object, const PaletteColors& names,
                                std::string_view what) {
  return windowFields().decode(w, object, names, what);
}

// Items follow the same order and failure rules, so on error an item may be left partly updated.
base::Status decodeItemFields(itemData& item, const json::Value& object, const PaletteColors& names,
                              std::string_view what) {
  return itemFields().decode(item, object, names, what);
}

}  // namespace vorn
