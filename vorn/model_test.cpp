// Builders, events, focus, the screen size and tree edits.

#include <gtest/gtest.h>

#include "engine/image.h"
#include "vorn/edit_state.h"
#include "vorn/draw_testing.h"
#include "vorn/vorn_testing.h"

namespace vorn {
namespace {

// The tests below read and change shared toolkit state through ctx(), such as the current theme,
// the window list, focus and drag references.
class ModelTest : public test::Fixture {};

// A label of 50 by 20 at the flow's running position.
ItemRef text(std::string_view s) {
  // NewLabel would size the label from its text. The fixed 50 by 20 size and zero position keep
  // the layout numbers below independent of font metrics; for example, a column holding one such
  // label lays out to 50 by 20.
  auto item = NewLabel(s);
  item->Size = {50, 20};
  item->Position = {};
  return item;
}

// ---- fonts ------------------------------------------------------------------------------

TEST_F(ModelTest, CompiledInFonts) {
  // With both sources cleared, faces still come back but have no source, and each call builds a
  // new face because nothing is cached.
  installFontSources(nullptr, nullptr);
  EXPECT_EQ(textFace(14)->source, nullptr);
  EXPECT_NE(textFace(14), textFace(14)) << "without a font nothing is cached";
  EXPECT_EQ(boldFace(14)->source, nullptr);

  // Init installs the compiled-in regular and bold sources. From then on textFace returns the same
  // face for a size, and bold faces use a different source from regular ones.
  ASSERT_TRUE(Init());
  const auto regular = ctx().regularFaceSource;
  ASSERT_TRUE(regular && ctx().boldFaceSource);
  EXPECT_EQ(textFace(14), textFace(14)) << "one face per size";
  EXPECT_NE(boldFace(14)->source, textFace(14)->source);
  // An advance above 40 pixels for a nine-letter word at size 14 and an ascent above 10 are loose
  // checks that a loaded font, not the fallback, does the measuring.
  EXPECT_GT(textFace(14)->Advance("Brackwold"), 40);
  EXPECT_GT(textFace(14)->Metrics().hAscent, 10);
  EXPECT_TRUE(textFace(14)->Library().source) << "the library face draws it";

  // When a font is already installed, EnsureFontSource returns true without parsing these bytes,
  // so the regular source pointer is unchanged. After the sources are cleared, the same input
  // fails and the source stays null.
  EXPECT_TRUE(EnsureFontSource("not a font")) << "a font already loaded is not parsed again";
  EXPECT_EQ(ctx().regularFaceSource, regular);
  installFontSources(nullptr, nullptr);
  EXPECT_FALSE(EnsureFontSource("not a font"));
  EXPECT_EQ(ctx().regularFaceSource, nullptr) << "a failed parse leaves the font unset";
}

// ---- builders ---------------------------------------------------------------------------

TEST_F(ModelTest, BuildersCopyTheCurrentTemplates) {
  // With no current theme, NewWindow takes the built-in base theme and also stores it back as the
  // current one.
  ctx().currentTheme = nullptr;
  auto w = NewWindow();
  EXPECT_EQ(ctx().currentTheme, ctx().baseTheme) << "with no theme the built-in one is taken and kept";
  EXPECT_EQ(w->Theme, ctx().baseTheme);
  // These three colours stay zero on the window, which by the model's rule means the template's
  // colour applies. Other colours, like TitleColor, are copied.
  EXPECT_TRUE(w->BGColor.isZero() && w->TitleBGColor.isZero() && w->BorderColor.isZero());
  EXPECT_EQ(w->TitleColor, ctx().baseTheme->Window.TitleColor) << "other colours are copied";
  EXPECT_FALSE(w->Maximizable);
  EXPECT_TRUE(w->Closable);
  EXPECT_EQ(w->TitleHeight, 24);

  struct Case {
    const char* name;
    ItemRef item;
    itemTypeData kind;
    point size;
  };
  // These are the expected default kinds and sizes per builder. NewText returns a pair, and its
  // item is the first element, sized 128 by 128.
  const Case cases[] = {
      {"button", NewButton(), ItemButton, {128, 64}},     {"checkbox", NewCheckbox(), ItemCheckbox, {128, 24}},
      {"input", NewInput(), ItemInput, {128, 24}},         {"dropdown", NewDropdown(), ItemDropdown, {128, 24}},
      {"progress", NewProgressBar(), ItemProgress, {200, 14}}, {"text", NewText().first, ItemText, {128, 128}},
  };
  // Each themed builder gives its item the base theme and a handler with an 8-event queue and no
  // callback, the same shape that newHandler produces.
  for (const auto& c : cases) {
    EXPECT_EQ(c.item->ItemType, c.kind) << c.name;
    EXPECT_EQ(c.item->Size, c.size) << c.name;
    EXPECT_EQ(c.item->Theme, ctx().baseTheme) << c.name;
    ASSERT_TRUE(c.item->Handler) << c.name;
    EXPECT_EQ(c.item->Handler->Events->capacity(), 8u) << c.name;
    EXPECT_FALSE(c.item->Handler->Handle) << c.name;
  }
  // Each build has its own handler.
  EXPECT_NE(NewButton()->Handler, NewButton()->Handler);

  // The handler returned next to the item is the very one stored on it, so a callback set on
  // either is seen by Emit. The face is built at the Text template's size of 24.
  auto [t, handler] = NewText();
  EXPECT_EQ(t->Handler, handler);
  ASSERT_TRUE(t->Face);
  EXPECT_EQ(t->Face->size, 24) << "the template's font size";
}

// By default an input's TextPtr points at its own Text, which is allowed because an item's address
// never changes.
TEST_F(ModelTest, InputMirrorsItsText) {
  auto input = NewInput();
  EXPECT_TRUE(input->SelectableText);
  EXPECT_EQ(input->TextPtr, &input->Text);

  // When the Input template's TextPtr points at a caller's string, NewInput keeps that pointer and
  // writes the template text through it, so mirror goes from "old" to "from template".
  std::string mirror = "old";
  ctx().currentTheme->Input.TextPtr = &mirror;
  ctx().currentTheme->Input.Text = "from template";
  auto other = NewInput();
  EXPECT_EQ(other->TextPtr, &mirror);
  EXPECT_EQ(mirror, "from template");
}

TEST_F(ModelTest, LabelsAndActionButtons) {
  // The label builder does not take the template's FontSize of 30: it uses 12 and leaves Size zero
  // and Face empty, so GetSize measures from the content.
  ctx().currentTheme->Text.FontSize = 30;
  auto empty = NewLabel("");
  EXPECT_EQ(empty->FontSize, 12);
  EXPECT_EQ(empty->Size, (point{0, 0}));
  EXPECT_FALSE(empty->Face);
  // Measured at face size 14: an empty text is as wide as the face size, one line high.
  EXPECT_EQ(empty->GetSize(), (point{14, 16}));

  int runs = 0;
  // The action runs from the button's handler; the counter records each run.
  auto ok = NewActionButton("OK", [&] { ++runs; });
  EXPECT_EQ(ok->Text, "OK");
  // The width is the larger of 128 and the caption estimate. For 43 x's the estimate is 43 × 7 +
  // 24 = 325, which exceeds 128. The height is always 28 here.
  EXPECT_EQ(ok->Size, (point{128, 28})) << "a short caption never makes it narrower";
  auto wide = NewActionButton(std::string(43, 'x'), nullptr);
  EXPECT_EQ(wide->Size, (point{43 * 7 + 24, 28}));

  // Only EventClick runs the action. A slider event sent to the same handler leaves runs at 0.
  Emit(ok->Handler.get(), UIEvent{.Item = ok, .Type = EventSliderChanged});
  EXPECT_EQ(runs, 0);
  Emit(ok->Handler.get(), UIEvent{.Item = ok, .Type = EventClick});
  EXPECT_EQ(runs, 1);
  Emit(wide->Handler.get(), UIEvent{.Type = EventClick});  // no action: nothing happens
}

TEST_F(ModelTest, FlowsAndImages) {
  // NewRow skips the null entry, keeps the other two in order and sets each child's Parent to the
  // row.
  auto a = text("a"), b = text("b");
  auto row = NewRow({a, nullptr, b});
  ASSERT_EQ(row->Contents.size(), 2u);
  EXPECT_EQ(row->Contents[0], a);
  EXPECT_EQ(row->Contents[1], b);
  EXPECT_EQ(a->Parent.lock(), row);
  EXPECT_EQ(row->ItemType, ItemFlow);
  EXPECT_EQ(row->FlowType, FlowRow);
  // A flow is built with neither handler nor theme. A theme arrives only when the flow joins a
  // window, as AddingKeepsParentsThemesAndWindows shows.
  EXPECT_FALSE(row->Handler);
  EXPECT_FALSE(row->Theme);
  EXPECT_EQ(NewColumn()->FlowType, FlowColumn);
  EXPECT_EQ(NewOverlay()->FlowType, FlowOverlay);

  auto image = std::make_shared<engine::Image>();
  // The referencing image item keeps the given image and the explicit 32 by 16 size, takes the
  // current theme and has no handler. The overload without an image leaves Image empty.
  auto ref = NewImageReferenceItem(image, 32, 16);
  EXPECT_EQ(ref->ItemType, ItemImage);
  EXPECT_EQ(ref->Size, (point{32, 16}));
  EXPECT_EQ(ref->Image, image);
  EXPECT_EQ(ref->Theme, ctx().currentTheme);
  EXPECT_FALSE(ref->Handler);
  EXPECT_FALSE(NewImageReferenceItem(8, 8)->Image);
}

// ---- events -----------------------------------------------------------------------------

TEST_F(ModelTest, EmitOnAFullQueue) {
  auto button = NewButton();
  std::vector<float> seen;
  // Handle runs synchronously inside Emit, so seen fills while the loop is still sending.
  button->Handler->Handle = [&](const UIEvent& e) {
    EXPECT_EQ(e.Item.lock(), button);
    seen.push_back(e.Value);
  };
  // Nine events go into a queue of 8. Handle sees all nine, but the queue holds only the first
  // eight: the ninth is dropped, not the oldest, which is why the head still has Value 1.
  for (int i = 1; i <= 9; ++i) {
    Emit(button->Handler.get(), UIEvent{.Item = button, .Type = EventSliderChanged, .Value = float(i)});
  }
  EXPECT_EQ(seen.size(), 9u) << "Handle sees every event, the ninth too";
  EXPECT_EQ(seen.back(), 9);
  auto& queue = *button->Handler->Events;
  EXPECT_EQ(queue.size(), 8u);
  EXPECT_EQ(queue.tryPop()->Value, 1);
  Emit(nullptr, UIEvent{});  // a missing handler does nothing

  // An event waiting in the item's own queue does not keep the item alive.
  std::weak_ptr<itemData> gone = button;
  seen.clear();
  // The callback captures the variable by reference, not a copy, so after reset only the weak Item
  // links in the queued events refer to the button, and it expires.
  button.reset();
  EXPECT_TRUE(gone.expired());
}

// ---- focus ------------------------------------------------------------------------------

TEST_F(ModelTest, FocusRules) {
  auto window = NewWindow();
  // The window must be open for FocusedTextInput to report an input inside it.
  window->Open = true;
  auto flow = NewColumn();
  auto input = NewInput();
  auto disabled = NewInput();
  disabled->Disabled = true;
  auto plain = NewLabel("plain");
  auto hiddenFlow = NewColumn();
  auto hiddenInput = NewInput();
  hiddenFlow->Invisible = true;
  hiddenFlow->AddItem(hiddenInput);
  flow->SetItems({input, disabled, plain, hiddenFlow});
  window->AddItem(flow);

  // Focus refuses a disabled input, a plain label and an input under an invisible flow. Each
  // attempt leaves focusedItem null and Focused false.
  for (const auto& refused : {disabled, plain, hiddenInput}) {
    Focus(refused);
    EXPECT_EQ(ctx().focusedItem, nullptr);
    EXPECT_FALSE(refused->Focused);
  }
  Focus(nullptr);

  // The caret is counted in code points: "héllo" is 6 bytes but 5 code points, so CursorPos
  // becomes 5 with an empty selection.
  input->Text = "héllo";
  Focus(input);
  EXPECT_EQ(ctx().focusedItem, input);
  EXPECT_TRUE(input->Focused);
  EXPECT_EQ(input->CursorPos, 5) << "the caret goes after the last code point";
  EXPECT_EQ(input->SelectStart, input->SelectEnd);
  EXPECT_EQ(FocusedTextInput(), input);

  // For a hidden-text input the secret "s€cret" is 8 bytes but 6 code points, and the caret lands
  // at 6.
  auto password = NewInput();
  password->HideText = true;
  password->SecretText = "s€cret";
  password->Text = "******";
  flow->AddItem(password);
  Focus(password);
  EXPECT_FALSE(input->Focused) << "the previous holder lets go";
  EXPECT_EQ(password->CursorPos, 6);

  ClearFocus(input);
  EXPECT_EQ(ctx().focusedItem, password) << "clearing another item leaves the focus alone";
  // Closing the window leaves focusedItem set. Only FocusedTextInput filters out items in closed
  // windows.
  window->Open = false;
  EXPECT_EQ(ctx().focusedItem, password);
  EXPECT_EQ(FocusedTextInput(), nullptr) << "a closed window's input does not count";
  window->Open = true;
  ClearFocus(password);
  EXPECT_EQ(ctx().focusedItem, nullptr);
  EXPECT_FALSE(password->Focused);

  // An externally edited input still gets its caret at the end, 3 for "abc", but no textEdit state
  // is created.
  auto external = NewInput();
  external->ExternalTextEditing = true;
  external->Text = "abc";
  flow->AddItem(external);
  Focus(external);
  EXPECT_EQ(external->CursorPos, 3);
  EXPECT_FALSE(external->textEdit) << "an externally edited item gets no editor";

  // OpenSearch on a searchable window drops item focus and records the window as searchWindow.
  // Focusing an input afterwards clears searchWindow, so the keyboard goes to one or the other.
  window->Searchable = true;
  OpenSearch(window);
  EXPECT_EQ(ctx().focusedItem, nullptr);
  EXPECT_TRUE(window->searchOpen);
  EXPECT_EQ(ctx().searchWindow, window);
  Focus(input);
  EXPECT_EQ(ctx().searchWindow, nullptr) << "focusing an input takes the keyboard from the search box";
}

// ---- screen size ------------------------------------------------------------------------

TEST_F(ModelTest, SetScreenSizeShrinksAndMarks) {
  // This window is 2000 wide at x 100 on a 1280-wide screen. SetScreenSize narrows it to 1280,
  // moves it to x 0, runs OnResize once and lays its column out again to 1280 by 300.
  auto wide = NewWindow();
  wide->Size = {2000, 300};
  wide->Position = {100, 10};
  int resized = 0;
  wide->OnResize = [&] { ++resized; };
  auto flow = NewColumn();
  flow->Scrollable = true;
  auto label = text("x");
  flow->AddItem(label);
  wide->AddItem(flow);
  ctx().windows.push_back(wide);

  // This window is small enough but overhangs the edge: 1200 + 200 = 1400 > 1280. It is pulled
  // back to 1280 − 200 = 1080.
  auto fits = NewWindow();
  fits->Size = {200, 100};
  fits->Position = {1200, 0};
  auto fitsLabel = text("y");
  fits->AddItem(fitsLabel);
  ctx().windows.push_back(fits);

  SetScreenSize(1280, 800);
  EXPECT_EQ(ctx().screenWidth, 1280);
  EXPECT_EQ(ctx().screenHeight, 800);
  EXPECT_EQ(wide->Size.X, 1280);
  EXPECT_EQ(wide->Position.X, 0) << "kept on the screen";
  EXPECT_EQ(resized, 1);
  EXPECT_EQ(flow->Size, (point{1280, 300})) << "its flows are laid out again";
  EXPECT_TRUE(fitsLabel->Dirty) << "a shrink repaints everything";
  EXPECT_EQ(fits->Position.X, 1080) << "clamped";

  // Repeating the same size shrinks nothing. OnResize stays at 1 and the overhang is still clamped
  // to 1080, but the labels are not marked dirty again.
  fitsLabel->Dirty = label->Dirty = false;
  fits->Position = {1200, 0};
  SetScreenSize(1280, 800);
  EXPECT_EQ(resized, 1);
  EXPECT_EQ(fits->Position.X, 1080);
  EXPECT_FALSE(fitsLabel->Dirty) << "nothing shrank: no repaint of everything";

  // A zoned window is placed by its zone: centred on the right edge, kept on the screen.
  fits->zone = std::make_shared<windowZone>(windowZone{HZone(3), VZone(6), {}});
  // The zone point (3, 6) on a 1000 by 600 screen is x 500, y 600. Half the 200 width taken off x
  // gives 400, and the 100 height taken off y gives 500.
  SetScreenSize(1000, 600);
  EXPECT_EQ(fits->Position, (point{400, 500}));
}

TEST_F(ModelTest, SetScreenSizeReMeasuresAutoSizedWindows) {
  auto w = NewWindow();
  // With AutoSize, SetScreenSize measures the window again from its content, here growing it from
  // 100 by 50 even though the screen did not shrink it.
  w->AutoSize = true;
  w->Size = {100, 50};
  w->Padding = 4;
  w->BorderPad = 0;
  auto label = text("x");
  label->Size = {150, 40};
  w->AddItem(label);
  ctx().windows.push_back(w);
  label->Dirty = false;
  SetScreenSize(1280, 800);
  // Width: content 150 + 2 × 4 padding; height: 40 + the 24 title bar + 8.
  EXPECT_EQ(w->Size, (point{158, 72}));
  EXPECT_TRUE(label->Dirty) << "an auto-sized window repaints everything";
}

TEST_F(ModelTest, SubtleAlternateRowColor) {
  // The row colour is derived from the window template's background. Dark 32 becomes 38 (+6),
  // light 240 becomes 232 (−8), and alpha comes out 255 even from 0. With no theme the result is
  // grey 54.
  ctx().currentTheme->Window.BGColor = Color{32, 32, 32, 255};
  EXPECT_EQ(SubtleAlternateRowColor(), (Color{38, 38, 38, 255}));
  ctx().currentTheme->Window.BGColor = Color{240, 240, 240, 0};
  EXPECT_EQ(SubtleAlternateRowColor(), (Color{232, 232, 232, 255}));
  ctx().currentTheme = nullptr;
  EXPECT_EQ(SubtleAlternateRowColor(), (Color{54, 54, 54, 255}));
}

// ---- tree edits -------------------------------------------------------------------------

TEST_F(ModelTest, AddingKeepsParentsThemesAndWindows) {
  auto flow = NewColumn();
  auto child = text("c");
  // A flow outside any window is laid out at once, 50 by 20 from its one label, but nothing is
  // marked dirty.
  flow->AddItem(child);
  EXPECT_EQ(flow->Size, (point{50, 20})) << "the flow is laid out at once";
  EXPECT_FALSE(child->Dirty) << "no window, nothing marked";

  auto window = NewWindow();
  auto bar = NewProgressBar();
  bar->Indeterminate = true;
  flow->AddItem(bar);
  window->Dirty = false;
  // Adding the flow sets ParentWindow on every descendant, turns HasIndeterminate on because of
  // the indeterminate bar, marks the window dirty and gives the themeless flow the window's theme.
  window->AddItem(flow);
  EXPECT_EQ(child->ParentWindow.lock(), window);
  EXPECT_EQ(bar->ParentWindow.lock(), window);
  EXPECT_TRUE(window->HasIndeterminate);
  EXPECT_TRUE(window->Dirty);
  EXPECT_EQ(flow->Theme, window->Theme) << "a flow without a theme takes the window's";

  auto privateTheme = std::make_shared<Theme>(*ctx().currentTheme);
  auto own = text("own");
  own->Theme = privateTheme;
  flow->AddItem(own);
  EXPECT_EQ(own->Theme, privateTheme) << "an item's own theme is never replaced";

  // Removing the flow clears ParentWindow throughout its subtree and rescans, so HasIndeterminate
  // turns false.
  window->RemoveItem(flow);
  EXPECT_FALSE(window->HasIndeterminate);
  EXPECT_EQ(child->ParentWindow.lock(), nullptr);
}

TEST_F(ModelTest, InsertAndReplaceIndexes) {
  auto flow = NewColumn();
  auto a = text("a"), b = text("b"), c = text("c");
  flow->SetItems({a, b, c});
  auto front = text("front"), back = text("back");
  // InsertItem clamps its index: −5 inserts at the front, 99 at the back, and the inserted item's
  // Parent is set in both cases.
  flow->InsertItem(-5, front);
  flow->InsertItem(99, back);
  ASSERT_EQ(flow->Contents.size(), 5u);
  EXPECT_EQ(flow->Contents.front(), front);
  EXPECT_EQ(flow->Contents.back(), back);
  EXPECT_EQ(back->Parent.lock(), flow);

  auto other = text("other");
  // ReplaceItem does not clamp. With five children, index 5 is out of range and nothing changes.
  flow->ReplaceItem(5, other);
  EXPECT_EQ(other->Parent.lock(), nullptr) << "an index equal to the count does nothing";
  flow->ReplaceItem(1, other);
  EXPECT_EQ(flow->Contents[1], other);
  EXPECT_EQ(a->Parent.lock(), nullptr) << "the replaced item is detached";

  auto window = NewWindow();
  window->AddItem(flow);
  // Replacing index 1 with the item already there must not detach it, so its ParentWindow remains
  // the window.
  flow->ReplaceItem(1, other);  // replacing an item by itself keeps it in the window
  EXPECT_EQ(other->ParentWindow.lock(), window);
}

TEST_F(ModelTest, RemovingClearsParentAndWindow) {
  auto window = NewWindow();
  auto hidden = NewColumn();
  hidden->Invisible = true;
  auto input = NewInput();
  hidden->AddItem(input);
  window->AddItem(hidden);
  // isInvisible looks through the parent chain: the input counts as invisible while it sits in the
  // invisible flow.
  ASSERT_TRUE(isInvisible(input.get()));
  hidden->RemoveItem(input);
  EXPECT_EQ(input->Parent.lock(), nullptr);
  EXPECT_EQ(input->ParentWindow.lock(), nullptr);
  EXPECT_FALSE(isInvisible(input.get())) << "a removed item no longer hides behind its old parent";

  // SetItems detaches the old children and skips empty entries everywhere.
  auto flow = NewRow();
  auto x = text("x"), y = text("y");
  flow->SetItems({x});
  window->AddItem(flow);
  // SetItems keeps the null entry in Contents, so the size is 2. The old child x loses both links,
  // and y joins the window.
  flow->SetItems({nullptr, y});
  EXPECT_EQ(x->Parent.lock(), nullptr);
  EXPECT_EQ(x->ParentWindow.lock(), nullptr);
  EXPECT_EQ(y->ParentWindow.lock(), window);
  EXPECT_EQ(flow->Contents.size(), 2u);
  markItemTreeDirty(flow.get());  // walks over the empty entry
  EXPECT_TRUE(y->Dirty);
}

TEST_F(ModelTest, DirtyMarks) {
  auto window = NewWindow();
  auto flow = NewColumn();
  auto label = text("a");
  flow->AddItem(label);
  window->AddItem(flow);
  window->Dirty = false;
  window->repaintReason.clear();

  // markDirty skips flows. On a leaf it marks the item and its window, and sets repaintReason to
  // "item" only when no reason is pending, so an existing "layout" is kept.
  markDirty(flow.get());
  EXPECT_FALSE(window->Dirty) << "a flow is never marked";
  markDirty(label.get());
  EXPECT_TRUE(label->Dirty);
  EXPECT_TRUE(window->Dirty);
  EXPECT_EQ(window->repaintReason, "item");
  window->repaintReason = "layout";
  markDirty(label.get());
  EXPECT_EQ(window->repaintReason, "layout");

  // Within the refresh interval a cached window only notes the request.
  window->Dirty = false;
  // With a 200 ms interval and the last refresh 50 ms ago, a window that has a cached Render only
  // sets refreshPending. With Render null it becomes dirty at once.
  window->refreshInterval = std::chrono::milliseconds(200);
  window->lastRefresh = std::chrono::steady_clock::now() - std::chrono::milliseconds(50);
  window->Render = std::make_shared<engine::Image>();
  markDirty(window.get());
  EXPECT_FALSE(window->Dirty);
  EXPECT_TRUE(window->refreshPending);
  window->Render = nullptr;
  markDirty(window.get());
  EXPECT_TRUE(window->Dirty) << "without a cached image it repaints at once";

  label->Dirty = false;
  // UpdateText with unchanged text touches nothing. New text marks the item dirty and zeroes
  // tooltipW.
  label->tooltipW = 5;
  label->UpdateText("a");
  EXPECT_FALSE(label->Dirty);
  EXPECT_EQ(label->tooltipW, 5);
  label->UpdateText("b");
  EXPECT_TRUE(label->Dirty);
  EXPECT_EQ(label->tooltipW, 0);
}

TEST_F(ModelTest, IndeterminateOnlyOnTheShownTab) {
  // Only the active tab's page counts for HasIndeterminate. The bar is on tab 1, so with ActiveTab
  // 0 the flag stays false.
  auto tabs = NewColumn();
  auto first = NewColumn(), second = NewColumn();
  first->Name = "One";
  second->Name = "Two";
  auto bar = NewProgressBar();
  bar->Indeterminate = true;
  second->AddItem(bar);
  tabs->Tabs = {first, second};
  auto window = NewWindow();
  window->AddItem(tabs);
  EXPECT_FALSE(window->HasIndeterminate);
  tabs->ActiveTab = 1;
  EXPECT_FALSE(window->HasIndeterminate) << "only a rescan sees the switch";
  updateHasIndeterminate(*window);
  EXPECT_TRUE(window->HasIndeterminate);
  // A rescan resets an out-of-range ActiveTab to 0 before scanning, so the flag goes back to
  // false.
  tabs->ActiveTab = 7;
  updateHasIndeterminate(*window);
  EXPECT_EQ(tabs->ActiveTab, 0) << "an out-of-range tab is repaired";
  EXPECT_FALSE(window->HasIndeterminate);
}

TEST_F(ModelTest, ClearHiddenStateDropsReferences) {
  auto flow = NewColumn();
  auto dropdown = NewDropdown();
  dropdown->Open = dropdown->Hovered = true;
  dropdown->DrawRect = {1, 2, 3, 4};
  flow->AddItem(dropdown);
  ctx().hoveredItem = ctx().pressedItem = dropdown;
  ctx().dragContainer = flow;
  ctx().dragWindow = NewWindow();
  ctx().dragPart = PartScrollVertical;
  // clearHiddenState closes, unhovers and unplaces the dropdown and drops the hover, press and
  // drag references in ctx(). The drag window is cleared too, even though this flow is in no
  // window.
  clearHiddenState(flow.get());
  EXPECT_FALSE(dropdown->Open || dropdown->Hovered);
  EXPECT_EQ(dropdown->DrawRect, rect{});
  EXPECT_EQ(ctx().hoveredItem, nullptr);
  EXPECT_EQ(ctx().pressedItem, nullptr);
  EXPECT_EQ(ctx().dragContainer, nullptr);
  EXPECT_EQ(ctx().dragWindow, nullptr);
  EXPECT_EQ(ctx().dragPart, PartNone);
}

TEST_F(ModelTest, ThemeStyleLooks) {
  auto button = NewButton();
  // themeStyle returns the kind's template itself until per-button colours exist. After that it
  // returns a copy whose Color is normal and whose HoverColor and ClickColor are both hover.
  EXPECT_EQ(themeStyle(button.get()).get(), &ctx().currentTheme->Button);
  button->SetButtonColors(Color{1, 1, 1, 255}, Color{2, 2, 2, 255});
  const auto look = themeStyle(button.get());
  EXPECT_NE(look.get(), &ctx().currentTheme->Button);
  EXPECT_EQ(look->Color, (Color{1, 1, 1, 255}));
  EXPECT_EQ(look->HoverColor, (Color{2, 2, 2, 255}));
  EXPECT_EQ(look->ClickColor, (Color{2, 2, 2, 255}));
  auto flow = NewColumn();
  // Among flows, only one with tabs has a template, the Tab one. Image items have none.
  EXPECT_EQ(themeStyle(flow.get()), nullptr) << "a flow without tabs has no template";
  flow->Tabs = {NewColumn()};
  EXPECT_EQ(themeStyle(flow.get()).get(), &ctx().currentTheme->Tab);
  EXPECT_EQ(themeStyle(NewImageReferenceItem(1, 1).get()), nullptr);

  ctx().currentTheme->Button.DisabledColor = Color{9, 9, 9, 255};
  ctx().currentTheme->Button.DisabledTextColor = Color{};
  // disabledStyle uses DisabledColor for the outline and, when DisabledTextColor is zero, for the
  // text too.
  const auto disabled = disabledStyle(themeStyle(NewButton().get()));
  EXPECT_EQ(disabled->OutlineColor, (Color{9, 9, 9, 255}));
  EXPECT_EQ(disabled->TextColor, (Color{9, 9, 9, 255})) << "no disabled text colour: the disabled colour";
}


// Images of real sizes need a GPU context.
class ImageItemTest : public test::DrawFixture {};

TEST_F(ImageItemTest, UpdateImageTakesTheImageSize) {
  auto w = NewWindow();
  auto item = NewImageReferenceItem(28, 28);
  w->AddItem(item);
  const auto image = std::make_shared<engine::Image>(engine::testing::makeImage(32, 32));
  item->Dirty = false;
  // UpdateImage adopts the 32 by 32 image size over the earlier 28 by 28 and marks the item dirty.
  // A null image clears Image but leaves the size.
  item->UpdateImage(image);
  EXPECT_EQ(item->Size, (point{32, 32}));
  EXPECT_EQ(item->Image, image);
  EXPECT_TRUE(item->Dirty);
  item->Size = {32, 32};
  item->UpdateImage(image);
  EXPECT_EQ(item->Size, (point{32, 32})) << "the same size stays";
  item->UpdateImage(nullptr);
  EXPECT_EQ(item->Size, (point{32, 32})) << "no image leaves the size";
  EXPECT_EQ(item->Image, nullptr);
}

}  // namespace
}  // namespace vorn
