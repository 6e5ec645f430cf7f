// Builders: windows and items copied from the current theme's templates, labels, action
// buttons, flows and image items.

#include <algorithm>

#include "engine/image.h"
#include "vorn/internal.h"

namespace vorn {

namespace {

// The current theme, falling back to (and storing) the built-in one.
const std::shared_ptr<Theme>& theme() {
  // Stores the base theme on first use, so later builders and the Theme pointers they store share
  // one object.
  if (!ctx().currentTheme) ctx().currentTheme = ctx().baseTheme;
  return ctx().currentTheme;
}

// A copy of a template with a new handler and the current theme.
ItemRef fromTemplate(itemData Theme::*slot) {
  const auto& th = theme();
  // Copies the template through the member pointer. The parent links are cleared so the copy is
  // not attached where the template was, and it gets its own handler instead of sharing the
  // template's.
  auto item = std::make_shared<itemData>((*th).*slot);
  item->Parent.reset();
  item->ParentWindow.reset();
  item->Handler = newHandler();
  item->Theme = th;
  return item;
}

ItemRef newFlow(flowType type, const std::vector<ItemRef>& children) {
  auto flow = std::make_shared<itemData>();
  flow->ItemType = ItemFlow;
  flow->FlowType = type;
  // Children are added in the order given.
  for (const auto& child : children) addItemTo(*flow, child);
  return flow;
}

}  // namespace

WindowRef NewWindow() {
  const auto& th = theme();
  auto w = std::make_shared<windowData>(th->Window);
  // The colours are zeroed, and a zero Color means "not set", so the window takes its theme
  // template's colours when drawn.
  w->BGColor = w->TitleBGColor = w->BorderColor = Color{};
  w->Maximizable = false;
  w->Theme = th;
  return w;
}

ItemRef NewButton() { return fromTemplate(&Theme::Button); }
ItemRef NewCheckbox() { return fromTemplate(&Theme::Checkbox); }
ItemRef NewDropdown() { return fromTemplate(&Theme::Dropdown); }
ItemRef NewProgressBar() { return fromTemplate(&Theme::Progress); }

ItemRef NewInput() {
  auto item = fromTemplate(&Theme::Input);
  item->SelectableText = true;
  // If the template has a TextPtr, the copied Text is written through it. Otherwise the item
  // points at its own Text.
  if (item->TextPtr != nullptr) {
    *item->TextPtr = item->Text;
  } else {
    item->TextPtr = &item->Text;
  }
  return item;
}

std::pair<ItemRef, std::shared_ptr<EventHandler>> NewText() {
  auto item = fromTemplate(&Theme::Text);
  // A face is made from FontSize only when the template has none.
  if (!item->Face) item->Face = textFace(item->FontSize);
  return {item, item->Handler};
}

ItemRef NewLabel(std::string_view text) {
  auto item = NewText().first;
  item->Text = std::string(text);
  item->FontSize = 12;
  // The face and size are cleared after FontSize changes, so nothing sized for the template's font
  // is kept.
  item->Face = nullptr;
  item->Size = {};
  return item;
}

ItemRef NewActionButton(std::string_view caption, std::function<void()> action) {
  auto button = NewButton();
  button->Text = std::string(caption);
  // The caption's width is measured with a throwaway label, divided by uiScale, and padded by 24,
  // with at least 128. For example, 200 px at scale 2 gives 100 + 24 = 124, which is raised to
  // 128.
  const float w = NewLabel(caption)->GetSize().X;
  button->Size = {std::max(128.0f, w / ctx().uiScale + 24), 28};
  button->Handler->Handle = [action = std::move(action)](const UIEvent& ev) {
    // Only click events call the action, and an empty action is ignored.
    if (ev.Type == EventClick && action) action();
  };
  return button;
}

ItemRef NewColumn(const std::vector<ItemRef>& children) { return newFlow(FlowColumn, children); }
ItemRef NewRow(const std::vector<ItemRef>& children) { return newFlow(FlowRow, children); }
ItemRef NewOverlay(const std::vector<ItemRef>& children) { return newFlow(FlowOverlay, children); }

ItemRef NewImageReferenceItem(ImageRef image, int width, int height) {
  auto item = std::make_shared<itemData>();
  item->ItemType = ItemImage;
  item->Size = {static_cast<float>(width), static_cast<float>(height)};
  item->Theme = theme();
  item->Image = std::move(image);
  return item;
}

ItemRef NewImageReferenceItem(int width, int height) { return NewImageReferenceItem(nullptr, width, height); }

base::Result<std::pair<ItemRef, ImageRef>> NewImageItem(int width, int height) {
  auto image = engine::Image::create(width, height, engine::ImageKind::Managed);
  // If the image cannot be created, its error is passed on unchanged.
  if (!image) return base::fail(image.error());
  auto shared = std::make_shared<engine::Image>(std::move(*image));
  // The same shared image is held by the item and returned, so the caller can draw into what the
  // item shows.
  return std::pair{NewImageReferenceItem(shared, width, height), shared};
}

}  // namespace vorn
