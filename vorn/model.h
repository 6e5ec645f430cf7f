#pragma once
// The toolkit's data model: the window record `windowData`, the item record `itemData`
// (every control and container is one), the enumerations that classify them, events and
// their handler, the theme and style records, and the small records that windows and items
// refer to.
//
// Ownership. Windows and items are held by `std::shared_ptr` (`WindowRef`, `ItemRef`):
// a window owns its top-level items, a flow its children and tab pages; parent links
// (`Parent`, `ParentWindow`) are weak and never keep anything alive. An item's address is
// stable for its whole life, so `TextPtr` may point at the item's own `Text`.
//
// Units. Positions and sizes stored in records are unscaled pixels; a window's scale is 1
// with `NoScale` and `uiScale` otherwise, items use `uiScale`. Screen rectangles
// (`DrawRect`) are screen pixels.
//
// Index: small records · enumerations · events · records of other concerns · windowData ·
// itemData · Theme and StyleTheme.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/font.h"
#include "internal/base/channels.h"
#include "vorn/color.h"
#include "vorn/face.h"

namespace engine {
class Image;
}

namespace vorn {

struct windowData;
struct itemData;
struct Theme;
struct textEditState;
struct editTextLayout;

using WindowRef = std::shared_ptr<windowData>;
using ItemRef = std::shared_ptr<itemData>;
// A GPU image; the toolkit never releases an image it was handed (an image item's picture).
using ImageRef = std::shared_ptr<engine::Image>;
using Time = std::chrono::steady_clock::time_point;  // the zero value means "not set"
using Duration = std::chrono::nanoseconds;

// ---- small records ------------------------------------------------------------------

// A position or size, 32-bit floats.
struct point {
  float X = 0, Y = 0;
  friend bool operator==(const point&, const point&) = default;
};

// An integer rectangle, from `getRectangle`.
struct intRect {
  int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  friend bool operator==(const intRect&, const intRect&) = default;
};

// A rectangle of screen pixels, inclusive on all four sides.
struct rect {
  float X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  friend bool operator==(const rect&, const rect&) = default;

  bool containsPoint(point p) const { return X0 <= p.X && p.X <= X1 && Y0 <= p.Y && p.Y <= Y1; }
  // From (floor X0, floor Y0) to (ceil X1, ceil Y1), saturated to the int range.
  intRect getRectangle() const;
};

// A coloured band of a slider.
struct SliderRange {
  float Start = 0, End = 0;
  vorn::Color Color;
};

// An underlined code point range.
struct TextSpan {
  std::int64_t Start = 0, End = 0;
  bool MatchTextColor = false;
};

// A highlighted or colour-swatch code point range.
struct TextColorSpan {
  std::int64_t Start = 0, End = 0;
  vorn::Color Color;
};
// From a text to its coloured spans.
using TextHighlighter = std::function<std::vector<TextColorSpan>(std::string_view)>;

// Per-button surface colours (`SetButtonColors`).
struct buttonColorOverride {
  Color normal, hover;
};

// ---- enumerations -------------------------------------------------------------------

// Item kinds.
enum itemTypeData : std::int64_t {
  ItemFlow = 1,          // container laying out its children
  ItemText = 2,          // text; selectable and, with EditableText, editable
  ItemButton = 3,        // push button
  ItemCheckbox = 4,      // check box with a caption
  ItemRadio = 5,         // radio button of a RadioGroup
  ItemInput = 6,         // one-line text input
  ItemSlider = 7,        // slider between MinValue and MaxValue
  ItemDropdown = 8,      // drop-down list of Options
  ItemColorWheel = 9,    // hue and saturation picker
  ItemImage = 10,        // image drawn with linear filtering
  ItemImageNearest = 11, // image drawn with nearest filtering
  ItemProgress = 12,     // progress bar
};

// How a flow places its children.
enum flowType : std::int64_t {
  FlowRow = 0,            // left to right
  FlowColumn = 1,         // top to bottom
  FlowRowReverse = 2,     // declared; children at their own positions
  FlowColumnReverse = 3,  // declared; children at their own positions
  FlowOverlay = 4,        // children at their own positions
};

// What happened to an item.
enum UIEventType : std::int64_t {
  EventClick = 0,
  EventSliderChanged = 1,
  EventDropdownSelected = 2,
  EventCheckboxChanged = 3,
  EventRadioSelected = 4,
  EventColorChanged = 5,
  EventInputChanged = 6,
  EventSliderReleased = 7,
};

// The window part under the pointer.
enum dragType : std::int64_t {
  PartNone = 0,
  PartMove = 1,
  PartClose = 2,
  PartMaximize = 3,
  PartSearch = 4,
  PartResizeTop = 5,
  PartResizeRight = 6,
  PartResizeBottom = 7,
  PartResizeLeft = 8,
  PartResizeTopRight = 9,
  PartResizeBottomRight = 10,
  PartResizeBottomLeft = 11,
  PartResizeTopLeft = 12,
  PartScrollVertical = 13,
  PartScrollHorizontal = 14,
};

// A screen zone across (0 left edge .. 6 right edge, in sixths) and down.
enum HZone : std::int64_t {};
enum VZone : std::int64_t {};
// Declared for palettes; no operation reads it.
enum alignType : std::int64_t {};
// Non-zero: a flow child placed relative to the window's content origin.
enum pinType : std::int64_t {};

// ---- events -------------------------------------------------------------------------

// One event of an item.
struct UIEvent {
  // The item the event is about. Weak, so that an event waiting in the item's own queue
  // never keeps the item alive; it is alive while `Handle` runs.
  std::weak_ptr<itemData> Item;
  UIEventType Type = EventClick;
  float Value = 0;          // slider value (types 1, 7)
  std::int64_t Index = 0;   // chosen option (type 2)
  bool Checked = false;     // new check state (types 3, 4)
  vorn::Color Color;        // picked colour (type 5)
  std::string Text;         // the input's new text (type 6)
};

// An item's event sink: a queue of 8 that nobody has to read, and an optional callback
// run synchronously by `Emit`.
struct EventHandler {
  std::shared_ptr<base::Channel<UIEvent>> Events;
  std::function<void(const UIEvent&)> Handle;
};

// A handler with a queue of 8 events and no callback.
std::shared_ptr<EventHandler> newHandler();

// ---- records of other concerns ------------------------------------------------------

// A window's screen anchor: a zone point plus an offset in screen pixels.
struct windowZone {
  HZone h{};
  VZone v{};
  point offset;
};

// Repaint statistics of a window.
struct RepaintStats {
  std::string Title;
  std::uint64_t Count = 0;           // repaints so far
  std::uint64_t Pixels = 0;          // pixels repainted so far
  std::uint64_t DeferredFrames = 0;  // frames in which a repaint was postponed
  std::int64_t LastPixels = 0;
  Duration LastDuration{};
  std::string LastReason;
};

// Everything a window's cached title-bar image depends on.
struct windowTitleRenderKey {
  std::string title, searchText;
  float width = 0, height = 0, windowScale = 0, globalScale = 0;
  float fillet = 0, border = 0, dragbarSpacing = 0;
  bool closable = false, movable = false, maximizable = false, searchable = false;
  bool hoverClose = false, hoverDragbar = false, hoverMax = false, hoverSearch = false;
  bool searchOpen = false, showDragbar = false;
  Color titleBackground, rawTitleBackground, searchBackground;
  Color titleText, titleColor, closeBackground, activeColor, hoverTitle, dragbarColor;
  std::shared_ptr<const FontSource> fontSource;
  friend bool operator==(const windowTitleRenderKey&, const windowTitleRenderKey&) = default;
};

// The geometry of an open dropdown list or context menu (screen pixels).
struct dropdownLayout {
  rect bounds;
  std::int64_t visible = 0;  // rows shown at once
  float rowHeight = 0;
  float fontSize = 0;
  FacePtr face;  // the item's Face; none: the regular face
  float textInset = 0;
  float iconSize = 0;
  float iconGap = 0;
  float scrollbarWidth = 0;
};

// An open dropdown gathered for drawing.
struct openDropdown {
  ItemRef item;
  point offset;
  friend bool operator==(const openDropdown&, const openDropdown&) = default;
};

// The configuration a wrapped label was last wrapped with.
struct textWindowWrapConfig {
  double width = 0;     // pixels after UI scaling
  double faceSize = 0;
  std::shared_ptr<const FontSource> source;  // none when no font is loaded
  FacePtr face;                              // left empty by wrapped labels
  friend bool operator==(const textWindowWrapConfig&, const textWindowWrapConfig&) = default;
};

// A text item that keeps its unwrapped text and re-wraps when its width or face changes.
struct wrappedLabelLayout {
  std::string raw;
  textWindowWrapConfig config;  // zero: never wrapped
};

// A replaceable callback. Callables have no equality, so two hooks compare by whether each
// is installed.
template <class Signature>
struct hook : std::function<Signature> {
  using std::function<Signature>::function;
  using std::function<Signature>::operator=;
  friend bool operator==(const hook& a, const hook& b) { return static_cast<bool>(a) == static_cast<bool>(b); }
};

// A draggable line between two screen areas that the embedding program registers.
struct tileDivider {
  std::uint8_t orientation = 0;  // 1: vertical (dragged along x); any other value: horizontal
  float coord = 0;               // its x (vertical) or y (horizontal), screen pixels
  float spanStart = 0, spanEnd = 0;  // its extent along its length
  float thickness = 0;           // the drawn band; 4 × uiScale when 0 or less
  float hitWidth = 0;            // the band that takes the pointer; 12 × uiScale when 0 or less
  hook<void(float)> onDrag;      // the pointer's x (vertical) or y while dragged
  friend bool operator==(const tileDivider&, const tileDivider&) = default;
};

// A token bucket: `rate` tokens a second, holding at most `burst`, starting full.
struct tokenBucket {
  double rate = 0, burst = 0, tokens = 0;
  Time last{};
  tokenBucket(double rate, double burst) : rate(rate), burst(burst), tokens(burst) {}
  // Takes a token when one has accrued by `now`.
  bool allow(Time now);
  friend bool operator==(const tokenBucket&, const tokenBucket&) = default;
};

// ---- windowData ---------------------------------------------------------------------

// One window. Fields in declared order; a zero theme colour takes the window template's.
struct windowData : std::enable_shared_from_this<windowData> {
  std::string Title;
  point Position;  // top-left corner, unscaled
  point Size;      // outer size including the title bar, unscaled
  std::shared_ptr<windowZone> zone;
  point snapAnchor, snapDragPosition;
  bool snapAnchorActive = false, snapAnchorX = false, snapAnchorY = false;
  point resizeSnapAnchorPosition, resizeSnapAnchorSize;
  dragType resizeSnapAnchorPart = PartNone;
  bool resizeSnapAnchorX = false, resizeSnapAnchorY = false;
  float Padding = 0, Margin = 0, Border = 0, BorderPad = 0, Fillet = 0;
  bool Outlined = false;
  bool Open = false;
  bool Hovered = false;
  bool Flow = false;  // declared for palettes
  bool Closable = false, Movable = false, Resizable = false, Maximizable = false, Searchable = false;
  bool HoverClose = false, HoverDragbar = false, HoverMax = false, HoverSearch = false;
  bool searchOpen = false;
  bool AutoSize = false;
  point Scroll;
  bool NoScroll = false;
  bool NoScale = false;
  bool NoBGColor = false;
  bool Docked = false;
  bool AlwaysDrawFirst = false;
  bool NoCache = false;
  bool ShowTooltipIndicators = false;
  float TitleHeight = 0;
  Color BGColor, TitleBGColor, TitleColor, TitleTextColor, BorderColor, SizeTabColor, DragbarColor, CloseBGColor;
  float DragbarSpacing = 0;
  bool ShowDragbar = false;
  Color HoverTitleColor, HoverColor, ActiveColor;
  std::vector<ItemRef> Contents;
  ItemRef DefaultButton;
  std::shared_ptr<vorn::Theme> Theme;
  ImageRef Render;
  bool Dirty = false;
  ImageRef titleRender;
  windowTitleRenderKey titleRenderKey;
  bool titleRenderValid = false;
  std::uint64_t titleRenderCount = 0;
  bool DeferRepaint = false;
  Time repaintRequested{};
  std::string repaintReason;
  RepaintStats repaintStats;
  Duration refreshInterval{};
  Time lastRefresh{};
  bool refreshPending = false;
  // The open dropdowns among its items, found once after a repaint while it stays clean.
  std::vector<ItemRef> openDropdowns;
  bool openDropdownsKnown = false;
  float ShadowSize = 0;
  Color ShadowColor;
  float ShadowFalloff = 0;
  std::int64_t RenderCount = 0;
  std::string SearchText;
  bool HasIndeterminate = false;
  std::function<void()> OnClose;
  std::function<bool()> BeforeClose;
  std::function<void()> OnOpen;
  std::function<void()> OnResize;
  std::function<void()> OnMaximize;
  std::function<void(const std::string&)> OnSearch;
  std::function<void(bool shift)> OnSearchNext;
  float Opacity = 0;
  float BackgroundTransparency = 0;

  // 1 with NoScale, else uiScale.
  float scale() const;

  // Lifecycle and stacking (window_manage.cpp).
  // Lists the window: an AlwaysDrawFirst one first of all, a closed one (or any, with
  // atBack) at the bottom of the ordinary windows, otherwise on top.
  void AddWindow(bool atBack = false);
  // Unlists the window, releases its render targets and closes it (no callbacks).
  void RemoveWindow();
  // Opens (running OnOpen when it was closed), raises or lists, and lays out the window.
  void MarkOpen();
  // Closes the window unless BeforeClose vetoes; it stays listed.
  void Close();
  void Toggle();
  // MarkOpen, first placing a free window beside the item.
  void MarkOpenNear(const ItemRef& item);
  void ToggleNear(const ItemRef& item);
  // Moves the window on top (an AlwaysDrawFirst one within its layer) and makes it active.
  void BringForward();
  // Moves the window to the bottom (of its layer).
  void ToBack();
  // Leaves the zone and fills the screen.
  void Maximize();
  // The least time between two repaints; negative counts as 0.
  void SetRefreshInterval(Duration d);
  Duration RefreshInterval() const { return refreshInterval; }

  // Geometry (geometry.cpp). Get* are screen pixels, GetRaw* the stored values.
  // Moves the top-left corner (screen pixels) and keeps the window on the screen; false
  // for a zoned window.
  bool SetPos(point p);
  // Resizes to a size in screen pixels and brings the window forward.
  bool SetSize(point s);
  point GetPos() const;
  point GetSize() const;
  float GetTitleSize() const;
  point GetRawPos() const { return Position; }
  point GetRawSize() const { return Size; }
  float GetRawTitleSize() const { return TitleHeight; }
  void SetTitleSize(float t);
  void SetDocked(bool b);
  bool IsOpen() const { return Open; }
  // Whether the content overflows horizontally and vertically.
  std::pair<bool, bool> RequiresScroll();
  // The content is scrolled to its end (within a pixel), or fits.
  bool ScrollAtBottom();
  // Lays the window out again keeping its scroll offsets, and asks for a repaint.
  void RefreshWithReason(std::string_view reason);
  void Refresh() { RefreshWithReason("layout"); }

  // Zones (zones.cpp).
  // Anchors the window at a zone point (zero offset) and places it there.
  void SetZone(HZone h, VZone v);
  // Moves a zoned window off its zone point; nothing for a free window.
  void SetZoneOffset(point p);
  // Leaves the window where it is, without a zone.
  void ClearZone() { zone = nullptr; }

  // Tree edits (see tree.cpp); each keeps parents, themes, layout, the indeterminate flag
  // and dirty marks.
  void AddItem(const ItemRef& item);
  void PrependItem(const ItemRef& item);
  void InsertItem(std::int64_t index, const ItemRef& item);
  void RemoveItem(const ItemRef& item);
  void ReplaceItem(std::int64_t index, const ItemRef& item);
};

// ---- itemData -----------------------------------------------------------------------

// One control or container of any kind. Fields in declared order; a field a kind does not
// use keeps its value.
struct itemData : std::enable_shared_from_this<itemData> {
  std::weak_ptr<itemData> Parent;
  std::weak_ptr<windowData> ParentWindow;
  std::string Name;
  std::string Text;
  std::string Label;
  std::string Tooltip, tooltipRaw;
  float tooltipW = 0, tooltipH = 0;
  point Position;
  point Size;
  alignType Alignment{};
  pinType PinTo{};
  float FontSize = 0;
  FacePtr Face;
  float LineSpace = 0;
  itemTypeData ItemType{};
  float Value = 0, MinValue = 0, MaxValue = 0;
  std::vector<SliderRange> Ranges;
  vorn::Color SliderKnobColor;
  bool IntOnly = false;
  bool HideValue = false;
  std::string RadioGroup;
  bool Hovered = false;
  bool Checked = false;
  bool Focused = false;
  bool Disabled = false;
  bool Invisible = false;
  Time Clicked{};
  flowType FlowType = FlowRow;
  point Scroll;
  std::vector<float> ScrollMarks;
  std::vector<std::string> Options;
  std::vector<ImageRef> OptionImages;
  std::int64_t Selected = 0;
  bool Open = false;
  std::int64_t MaxVisible = 0;
  std::int64_t HoverIndex = 0;
  std::shared_ptr<vorn::dropdownLayout> dropdownLayout;
  bool contextMenu = false;
  std::int64_t HeaderCount = 0;
  std::function<void(std::int64_t)> OnSelect, OnHover;
  bool Fixed = false;
  bool Scrollable = false;
  bool ConstrainToSize = false;
  std::string ImageName;
  ImageRef Image;
  bool SmoothImage = false, TintImage = false;
  bool NoSurface = false;
  bool SelectionIndicator = false;
  bool ColorSwatch = false;
  float Padding = 0, Margin = 0, Fillet = 0, Border = 0, BorderPad = 0;
  bool Filled = false, Outlined = false, ActiveOutline = false;
  point AuxSize;
  float AuxSpace = 0;
  bool Vertical = false;
  vorn::Color TextColor, Color, HoverColor, ClickColor, OutlineColor, DisabledColor, SelectedColor, DisabledTextColor;
  bool ForceTextColor = false;
  std::shared_ptr<buttonColorOverride> buttonColors;
  std::function<void()> Action;
  std::function<void(vorn::Color)> OnColorChange;
  std::function<void(int step)> OnTextZoom;
  bool splitLeading = false, splitTrailing = false;
  vorn::Color WheelColor;
  // The caller's string that an editable item mirrors its text into; it must outlive the
  // item (or be the item's own `Text`).
  std::string* TextPtr = nullptr;
  std::shared_ptr<wrappedLabelLayout> wrappedLabel;
  std::vector<TextSpan> Underlines;
  std::string Prediction;
  std::function<std::string(std::string_view)> CompleteText;
  std::string SecretText;
  bool HideText = false;
  std::int64_t CursorPos = 0;
  bool SelectableText = false, EditableText = false, ExternalTextEditing = false, WordWrap = false, Multiline = false,
       AcceptTab = false;
  std::shared_ptr<textEditState> textEdit;
  TextHighlighter textHighlighter, textSwatchProvider;
  std::function<void(const TextColorSpan&)> textSwatchClick;
  std::optional<rect> hoverDismissRect;
  point textDrawOrigin, textDrawSize;
  std::int64_t SelectStart = 0, SelectEnd = 0;
  bool selecting = false;
  std::function<void(const std::string&)> OnURLClick;
  std::shared_ptr<EventHandler> Handler;
  std::vector<ItemRef> Contents;
  std::vector<ItemRef> Tabs;
  std::int64_t ActiveTab = 0;
  std::int64_t TabColumns = 0;
  float TabWidth = 0, TabRowOffset = 0;
  std::shared_ptr<vorn::Theme> Theme;
  rect DrawRect;
  ImageRef Render;
  bool Dirty = false;
  float ShadowSize = 0;
  vorn::Color ShadowColor;
  float ShadowFalloff = 0;
  std::int64_t RenderCount = 0;
  bool Indeterminate = false;
  point dragStart;
  bool dragStartInit = false;
  float dragStartValue = 0;

  // The item's size in screen pixels (measured from its content where `Size` is unset).
  point GetSize();
  // `Position` × uiScale.
  point GetPos() const;

  // Tree edits and text (see tree.cpp).
  void AddItem(const ItemRef& item);
  void PrependItem(const ItemRef& item);
  void InsertItem(std::int64_t index, const ItemRef& item);
  void RemoveItem(const ItemRef& item);
  void ReplaceItem(std::int64_t index, const ItemRef& item);
  void SetItems(const std::vector<ItemRef>& items);
  void UpdateText(std::string_view text);
  void UpdateImage(const ImageRef& image);
  // The address of the item's own Text.
  std::string* GetTextPtr() { return &Text; }

  // Per-button colours; marks the item dirty.
  void SetButtonColors(vorn::Color normal, vorn::Color hover);
  // Normalises, shortens, wraps and measures the tooltip; an all-blank text removes it.
  void SetTooltip(std::string_view text);
  // Gives a wrapped label new raw text and re-wraps it now.
  void SetWrappedText(std::string_view text);

  // Editing (inputs and editable text; see edit.h).
  // Replaces the whole text as one undoable edit, keeping the caret and selection where
  // they fit; nothing for a hidden, disabled or non-editing item.
  void ReplaceText(std::string_view text);
  // Sets a hidden item's secret without history, caret at the end; nothing for others.
  void SetSecretText(std::string_view text);
  bool CanUndo();
  bool CanRedo();
  void Undo();
  void Redo();
  // Soft wrapping of a multi-line item on or off.
  void SetWordWrap(bool on);
  // Colours the text by the highlighter's spans (none: plain text).
  void SetTextHighlighter(TextHighlighter highlighter);
  // Asks the highlighter again for the same text.
  void RefreshTextHighlighting();
  // Shows the provider's spans as clickable colour samples in place of their text.
  void SetTextColorSwatches(TextHighlighter provider, std::function<void(const TextColorSpan&)> click);
  // Selects the next (or previous) case-insensitive match from a code point position,
  // wrapping around the text; false when there is none.
  bool FindText(std::string_view query, std::int64_t from, bool backward);

  // A context menu closes when the pointer leaves both its list and this rectangle.
  void DismissOnPointerLeave(rect r) { hoverDismissRect = r; }
};

// ---- Theme and StyleTheme -----------------------------------------------------------

// A complete set of templates every new window and item is copied from.
struct Theme {
  SyntaxColors Syntax;
  windowData Window;
  itemData Button, Text, Checkbox, Radio, Input, Slider, Dropdown, Progress, Tab;

  Theme() = default;
  Theme(const Theme&) = default;
};

// Nine numbers or flags, one per kind of window and control.
struct StyleNumbers {
  float Window = 0, Button = 0, Text = 0, Checkbox = 0, Radio = 0, Input = 0, Slider = 0, Dropdown = 0, Tab = 0;
  friend bool operator==(const StyleNumbers&, const StyleNumbers&) = default;
};
struct StyleBools {
  bool Window = false, Button = false, Text = false, Checkbox = false, Radio = false, Input = false, Slider = false,
       Dropdown = false, Tab = false;
  friend bool operator==(const StyleBools&, const StyleBools&) = default;
};

// The geometry half of the look: spacings and, per kind, corner radius, border width,
// inner spacing and the filled, outlined and active-outline flags.
struct StyleTheme {
  float SliderValueGap = 0;
  float DropdownArrowPad = 0;
  float TextPadding = 0;
  StyleNumbers Fillet, Border, BorderPad;
  StyleBools Filled, Outlined, ActiveOutline;
  friend bool operator==(const StyleTheme&, const StyleTheme&) = default;
};

}  // namespace vorn
