// vorn-gallery: the toolkit's windows, one function per window, and the program around them.

#include "tools/vorn-gallery/gallery.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>

#include "internal/base/fs.h"
#include "internal/base/log.h"
#include "internal/base/text.h"
#include "internal/flags/flags.h"
#include "tools/vorn-gallery/script.h"
#include "vorn/draw_internal.h"

namespace vorn_gallery {

using vorn::ItemRef;
using vorn::WindowRef;

namespace {

// ---- pictures -------------------------------------------------------------------------

// A picture from a function of the pixel giving straight RGBA.
template <class Paint>
base::Result<vorn::ImageRef> picture(int w, int h, Paint paint) {
  // The pixels are laid out row by row, 4 bytes each; the sizes are multiplied as size_t, so a
  // large picture's byte count is not computed in int.
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const engine::Color c = paint(x, y);
      // Pixel (x, y) starts at byte (y * w + x) * 4. For example, in a 32-wide picture, (2, 1)
      // starts at (32 + 2) * 4 = 136.
      std::uint8_t* p = px.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4;
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
  }
  // The image is created first and then given the straight bytes over its whole bounds. A failure
  // at either step is returned as the function's error in place of an image.
  auto img = engine::Image::create(w, h);
  if (!img) return std::unexpected(img.error());
  if (auto st = img->writeStraightPixels(img->bounds(), px); !st) return std::unexpected(st.error());
  // The finished image moves into a shared pointer, which is the form the returned ImageRef holds.
  return std::make_shared<engine::Image>(std::move(*img));
}

// Coverage of a disc of radius r centred in a 32 x 32 picture, for round icons.
std::uint8_t disc(int x, int y, double cx, double cy, double r) {
  // d is the distance from the pixel's centre (x + 0.5, y + 0.5) to the disc's centre (cx, cy).
  const double d = std::sqrt((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy));
  // Coverage ramps over one pixel at the rim. Where r - d + 0.5 is 1 or more the pixel is opaque,
  // and where it is 0 or less it is clear. For example, with r = 13, a centre at d = 13 gives 0.5
  // * 255, stored as 127.
  return static_cast<std::uint8_t>(std::clamp((r - d + 0.5) * 255, 0.0, 255.0));
}

// ---- items ----------------------------------------------------------------------------

// A copy of a template of the current theme, as the builders make them.
ItemRef fromTemplate(const vorn::itemData& t) {
  // The copy takes every field of the template. It is then cut loose from the template's parent
  // and window, and it gets a handler of its own from newHandler, so it is not bound to whatever
  // the template was attached to.
  auto item = std::make_shared<vorn::itemData>(t);
  item->Parent.reset();
  item->ParentWindow.reset();
  item->Handler = vorn::newHandler();
  item->Theme = vorn::currentTheme;
  return item;
}

ItemRef button(std::string text, float w, float h) {
  auto b = vorn::NewButton();
  b->Text = std::move(text);
  b->Size = {w, h};
  return b;
}

ItemRef label(std::string text) { return vorn::NewLabel(text); }

ItemRef checkbox(std::string text, bool checked) {
  auto c = vorn::NewCheckbox();
  c->Text = std::move(text);
  c->Size = {200, 24};
  c->Checked = checked;
  return c;
}

// Every radio made here joins the group "weapon", so choicesWindow's three radios form one group.
ItemRef radio(std::string text, bool checked) {
  auto r = fromTemplate(vorn::currentTheme->Radio);
  r->Text = std::move(text);
  r->Size = {200, 24};
  r->RadioGroup = "weapon";
  r->Checked = checked;
  return r;
}

ItemRef input(std::string text, float w) {
  auto in = vorn::NewInput();
  in->Text = std::move(text);
  in->Size = {w, 28};
  return in;
}

ItemRef slider(float value, float w) {
  // Sliders, like radios, are copied from the current theme's template through fromTemplate, which
  // is why the theme must already be loaded.
  auto s = fromTemplate(vorn::currentTheme->Slider);
  s->Value = value;
  s->Size = {w, 24};
  return s;
}

WindowRef window(std::string title, float x, float y) {
  auto w = vorn::NewWindow();
  w->Title = std::move(title);
  w->Position = {x, y};
  // At 380 x 280, and with buildGallery's grid stepping 396 across and 296 down, each pair of
  // neighbouring windows is 16 apart.
  w->Size = {380, 280};
  return w;
}

// Lists and opens a window (on top).
void show(const WindowRef& w) { w->MarkOpen(); }

}  // namespace

// All five pictures are made first and then checked together. The first failure is returned, and
// no partly filled Pictures ever leaves the function.
base::Result<Pictures> makePictures() {
  Pictures p;
  auto leaf = picture(32, 32, [](int x, int y) {
    const std::uint8_t a = disc(x, y, 16, 16, 13);
    // Red rises 2 per row from 90 and green falls 1 per row from 170, so row 16 is (122, 154, 70).
    // The alpha is a disc of radius 13.
    return engine::Color{static_cast<std::uint8_t>(90 + y * 2), static_cast<std::uint8_t>(170 - y), 70, a};
  });
  auto berry = picture(32, 32, [](int x, int y) {
    // Taking the larger of two coverages gives the union of two discs of radius 8, centred at x =
    // 11 and x = 21.
    const std::uint8_t a = std::max(disc(x, y, 11, 18, 8), disc(x, y, 21, 18, 8));
    return engine::Color{200, static_cast<std::uint8_t>(40 + y), 90, a};
  });
  auto fish = picture(32, 32, [](int x, int y) {
    // The body is an ellipse centred at (14, 16) with half-axes 12 and 7. The tail spans columns
    // 24 to 30, and its half-height grows 0.9 per column past 23, so column 28 reaches 4.5. Alpha
    // is all or nothing, with no soft edge.
    const double dx = (x + 0.5 - 14) / 12, dy = (y + 0.5 - 16) / 7;
    const bool body = dx * dx + dy * dy <= 1;
    const bool tail = x >= 24 && x < 31 && std::abs(y + 0.5 - 16) < (x - 23) * 0.9;
    return engine::Color{110, 160, static_cast<std::uint8_t>(200 - x), static_cast<std::uint8_t>(body || tail ? 255 : 0)};
  });
  auto sunset = picture(96, 64, [](int x, int y) {
    // Every channel stays within a byte over 96 x 64. Red runs 250 down to 187, green 120 up to
    // 215, and blue 60 up to 186.
    return engine::Color{static_cast<std::uint8_t>(250 - y), static_cast<std::uint8_t>(120 + x), static_cast<std::uint8_t>(60 + y * 2), 255};
  });
  auto checker = picture(8, 8, [](int x, int y) {
    // The colour alternates with the parity of x + y, so each pixel differs from its four
    // neighbours.
    return (x + y) % 2 == 0 ? engine::Color{241, 232, 220, 255} : engine::Color{120, 90, 60, 255};
  });
  for (auto* r : {&leaf, &berry, &fish, &sunset, &checker}) {
    if (!*r) return std::unexpected(r->error());
  }
  p.leaf = *leaf, p.berry = *berry, p.fish = *fish, p.sunset = *sunset, p.checker = *checker;
  return p;
}

// ---- the windows ----------------------------------------------------------------------

WindowRef buttonsWindow(const Pictures& p, float x, float y) {
  auto w = window("Buttons", x, y);
  w->ShowTooltipIndicators = true;
  auto ok = button("Set out", 110, 30);
  auto cancel = button("Stay", 110, 30);
  // Setting Hovered by hand makes the screenshot show the hover state without a pointer.
  cancel->Hovered = true;
  auto left = button("Walk", 80, 30), mid = button("Run", 80, 30), right = button("Crouch", 80, 30);
  // The three buttons are flagged as one segmented group: the first is split on its trailing side,
  // the middle on both sides, and the last on its leading side.
  left->splitTrailing = true;
  mid->splitLeading = mid->splitTrailing = true;
  right->splitLeading = true;
  // With Position.X at 0, the middle and right buttons get no horizontal offset in their row
  // beyond their neighbours.
  mid->Position.X = right->Position.X = 0;
  auto icon = button("Berries", 130, 36);
  icon->Image = p.berry;
  icon->SmoothImage = true;
  auto swatch = button("", 36, 36);
  swatch->ColorSwatch = true;
  swatch->WheelColor = vorn::Color{70, 140, 90, 255};
  auto locked = button("Locked", 110, 36);
  locked->Disabled = true;
  auto help = button("Help", 120, 30);
  help->SetTooltip("Opens the traveller's guide to Lantern Green.");
  w->AddItem(vorn::NewColumn({vorn::NewRow({ok, cancel}), vorn::NewRow({left, mid, right}),
                              vorn::NewRow({icon, swatch, locked}), vorn::NewRow({help})}));
  // Set as the window's default button, "Set out" is the one the window's default action presses.
  w->DefaultButton = ok;
  return w;
}

WindowRef choicesWindow(float x, float y) {
  auto w = window("Check boxes and radios", x, y);
  auto hovered = checkbox("Hovered", false);
  hovered->Hovered = true;
  auto disabled = checkbox("Disabled", true);
  disabled->Disabled = true;
  w->AddItem(vorn::NewColumn({checkbox("Show names", true), checkbox("Auto-loot", false), hovered, disabled,
                              radio("Spear", false), radio("Bow", true), radio("Fishing rod", false)}));
  return w;
}

WindowRef inputsWindow(float x, float y) {
  auto w = window("Inputs", x, y);
  auto name = input("Traveler", 300);
  name->Label = "Name";
  auto focused = input("Lantern Green", 300);
  // The caret at 13 is the length of "Lantern Green", so it stands after the last letter.
  focused->Focused = true;
  focused->CursorPos = 13;
  auto selected = input("Mossy stones", 300);
  // Characters 0 to 5 cover "Mossy".
  selected->SelectStart = 0, selected->SelectEnd = 5;
  auto password = input("", 300);
  password->HideText = true;
  password->SecretText = "hunter22";
  // The shown text is eight asterisks, one for each character of SecretText, while HideText marks
  // the field as hidden.
  password->Text = std::string(8, '*');
  auto disabled = input("Read only", 300);
  disabled->Disabled = true;
  w->AddItem(vorn::NewColumn({name, focused, selected, password, disabled}));
  return w;
}

WindowRef slidersWindow(float x, float y) {
  auto w = window("Sliders and progress", x, y);
  auto plain = slider(40, 280);
  auto whole = slider(15, 280);
  whole->MaxValue = 10;
  whole->IntOnly = true;
  // The two Ranges colour the bands 2 to 5 and 7 to 9 of the 0 to 10 track.
  whole->Ranges = {{2, 5, vorn::Color{90, 140, 80, 255}}, {7, 9, vorn::Color{170, 80, 60, 255}}};
  auto upright = slider(70, 24);
  upright->Vertical = true;
  // The slider is made 24 wide by the helper, then turned upright and resized to 24 x 96.
  upright->Size = {24, 96};
  auto progress = vorn::NewProgressBar();
  progress->Value = 0.6f;
  progress->Size = {300, 14};
  auto moving = vorn::NewProgressBar();
  moving->Indeterminate = true;
  moving->Size = {300, 14};
  w->AddItem(vorn::NewColumn({vorn::NewRow({vorn::NewColumn({plain, whole}), upright}), progress, moving}));
  return w;
}

WindowRef dropdownWindow(const Pictures& p, float x, float y) {
  auto w = window("Dropdown", x, y);
  auto d = vorn::NewDropdown();
  d->Label = "Bait";
  d->Size = {220, 30};
  d->Options = {"Worms", "Crickets", "Minnows", "Berries", "Bread"};
  // The second option, "Crickets", has a null image and so is shown with no icon.
  d->OptionImages = {p.leaf, nullptr, p.fish, p.berry};
  d->SmoothImage = true;
  d->Selected = 0;
  // The list is shown open, with "Worms" selected and "Minnows" hovered. The screenshot's probes
  // check these rows and the fish icon.
  d->HoverIndex = 2;
  d->Open = true;
  w->AddItem(vorn::NewColumn({d}));
  return w;
}

WindowRef colorWheelWindow(float x, float y) {
  auto w = window("Colour wheel", x, y);
  // Made from a blank itemData rather than a builder, so ItemType and Theme are set by hand here.
  auto wheel = std::make_shared<vorn::itemData>();
  wheel->ItemType = vorn::ItemColorWheel;
  wheel->Size = {250, 200};
  wheel->Position = {4, 4};
  wheel->Theme = vorn::currentTheme;
  wheel->WheelColor = vorn::Color{197, 163, 123, 255};
  w->AddItem(vorn::NewColumn({wheel}));
  return w;
}

WindowRef imagesWindow(const Pictures& p, float x, float y) {
  auto w = window("Images", x, y);
  auto smooth = vorn::NewImageReferenceItem(p.sunset, 144, 96);
  auto nearest = vorn::NewImageReferenceItem(p.checker, 96, 96);
  // Nearest filtering turns the 8 x 8 checker, drawn at 96 x 96, into hard 12-pixel squares.
  nearest->ItemType = vorn::ItemImageNearest;
  auto dimmed = vorn::NewImageReferenceItem(p.sunset, 96, 64);
  dimmed->Disabled = true;
  // Each image gets the same offset of 4, so the images in both rows line up on the left.
  for (const auto& i : {smooth, nearest, dimmed}) i->Position = {4, 4};
  // Each image in a row: only there are items offset by their Position (a column of the
  // window draws its own items at its left edge).
  w->AddItem(vorn::NewColumn({vorn::NewRow({smooth, nearest}), vorn::NewRow({dimmed})}));
  return w;
}

WindowRef tabsWindow(float x, float y) {
  auto w = window("Tabs", x, y);
  auto tabs = vorn::NewColumn();
  tabs->Theme = vorn::currentTheme;
  tabs->Filled = true;
  tabs->Color = vorn::currentTheme->Window.BGColor;
  const char* names[3] = {"Bag", "Gear", "Notes"};
  const char* lines[3][3] = {{"Spear", "Six berries", "A rabbit pelt"},
                             {"Leather boots", "Linen shirt", "Wool cowl"},
                             {"The boar sleeps by the pond.", "Trade pelts at the mill.", "Fish bite at dusk."}};
  for (int i = 0; i < 3; ++i) {
    // Each tab page is a column flow whose Name is the tab's caption, holding three labels.
    auto page = std::make_shared<vorn::itemData>();
    page->ItemType = vorn::ItemFlow;
    page->FlowType = vorn::FlowColumn;
    page->Name = names[i];
    for (const char* line : lines[i]) page->AddItem(label(line));
    tabs->Tabs.push_back(page);
  }
  // Tab 1 is "Gear", so the first and last tabs are drawn inactive.
  tabs->ActiveTab = 1;
  w->AddItem(tabs);
  return w;
}

// A column longer than the window, filling the window's content area so that its scroll bar
// runs along the window's right side. Two entries are marked: their marks stand on the
// track at their places in the list, and their text is in the accent colour.
WindowRef scrollingWindow(float x, float y) {
  auto w = window("Scrolling column", x, y);
  auto list = vorn::NewColumn();
  constexpr int entries = 30;
  constexpr int marked[] = {7, 19};
  for (int i = 1; i <= entries; ++i) {
    auto entry = label("Entry " + std::to_string(i) + " of the catch log");
    if (std::find(std::begin(marked), std::end(marked), i) != std::end(marked)) {
      entry->TextColor = vorn::AccentColor();
      entry->ForceTextColor = true;
      // A mark sits at the entry's fraction of the list. Entry 7 gives 6 / 30 = 0.2, and entry 19
      // gives 18 / 30 = 0.6.
      list->ScrollMarks.push_back(static_cast<float>(i - 1) / entries);
    }
    list->AddItem(entry);
  }
  list->Scrollable = true;
  list->Fixed = true;
  // Padding and border count once on each side. The height also loses the title bar, so the column
  // exactly fills the content area.
  const float inset = 2 * (w->Padding + w->BorderPad);
  list->Size = {w->Size.X - inset, w->Size.Y - w->TitleHeight - inset};
  w->AddItem(list);
  // "Entry 6" at the top: a column advances by each entry's height and its Position.Y.
  const ItemRef& first = list->Contents.front();
  list->Scroll.Y = 5 * (first->GetSize().Y + first->Position.Y);
  return w;
}

WindowRef textWindow(float x, float y) {
  auto w = window("Text", x, y);
  auto selectable = label("Select part of this line,\nor all of the next one.");
  selectable->SelectableText = true;
  // The selection starts at 7, the "p" of "part", and runs past the newline at 25 into the second
  // line.
  selectable->SelectStart = 7, selectable->SelectEnd = 30;
  auto link = label("Notes at https://brackwold.net/notes");
  link->OnURLClick = [](const std::string&) {};
  auto marked = label("Underlined words stand out");
  // The spans 0 to 10 and 11 to 16 cover the words "Underlined" and "words".
  marked->Underlines = {{0, 10, true}, {11, 16, false}};
  auto completion = label("Lantern Gr");
  // The prediction "een" completes "Lantern Gr" to "Lantern Green"; it is drawn after the text.
  completion->Prediction = "een";
  completion->Size = {300, 0};  // room for the completion after the text
  w->AddItem(vorn::NewColumn({selectable, link, marked, completion}));
  return w;
}

WindowRef fadedWindow(float x, float y) {
  auto w = window("Faded (opacity 0.8)", x, y);
  // At 0.8, the green behind the window shows through a fifth of each drawn pixel.
  w->Opacity = 0.8f;
  w->AddItem(vorn::NewColumn({label("This window is drawn at 80 %."), button("Still a button", 150, 30)}));
  return w;
}

void buildGallery(const Pictures& p) {
  if (auto st = vorn::LoadTheme("Coffee"); !st) base::logf("vorn-gallery: {}", st.error().text());
  vorn::SetScreenSize(screenWidth, screenHeight);
  // at(col, row) gives a window's top-left corner; for example, at(3, 1) is (1200, 308).
  auto at = [](int col, int row) { return std::pair{12.0f + 396.0f * col, 12.0f + 296.0f * row}; };
  const WindowRef all[] = {
      buttonsWindow(p, at(0, 0).first, at(0, 0).second),  choicesWindow(at(1, 0).first, at(1, 0).second),
      inputsWindow(at(2, 0).first, at(2, 0).second),      slidersWindow(at(3, 0).first, at(3, 0).second),
      imagesWindow(p, at(0, 1).first, at(0, 1).second),   colorWheelWindow(at(1, 1).first, at(1, 1).second),
      tabsWindow(at(2, 1).first, at(2, 1).second),        scrollingWindow(at(3, 1).first, at(3, 1).second),
      textWindow(at(0, 2).first, at(0, 2).second),        fadedWindow(at(1, 2).first, at(1, 2).second),
      dropdownWindow(p, at(2, 2).first, at(2, 2).second),
  };
  for (const auto& w : all) show(w);
  // Brought forward last, it stays above the windows shown before it.
  all[2]->BringForward();  // the inputs' window is the active one
}

// ---- the program ----------------------------------------------------------------------

namespace {

// Runs each frame's input step and draws the toolkit. A scripted run takes its input from the
// script until the script is done, and with a screenshot option the first fitting frame is saved
// and the run ends.
class Gallery : public engine::Game {
 public:
  // `afterUpdate`, when set, runs after every input step: the page's own game logic.
  Gallery(Options options, std::optional<Script> script, std::function<void()> afterUpdate)
      : options_(std::move(options)), script_(std::move(script)), afterUpdate_(std::move(afterUpdate)) {}

  base::Status update(const engine::Input& input) override {
    if (screenshotDone_) {
      // A non-ok status is how the run ends. A failed save is reported wrapped as a screenshot
      // error; otherwise termination asks the window's loop to stop.
      if (!screenshotResult_) return base::fail(base::Error::wrap("screenshot", screenshotResult_.error()));
      return base::fail(engine::termination());
    }
    // A script's ticks come first, with input of their own, one tick per drawn frame: the
    // script acts on what the previous tick drew, where the items are, as a player does.
    // Its ticks are 1/60 s apart however long a frame takes, so double clicks, undo steps
    // and the caret's blink come out the same on any machine.
    if (script_ && !script_->done()) {
      // Until a frame has been drawn since the last tick, the step is skipped, so the script never
      // runs ahead of the screen.
      if (!drawnSinceScriptTick_) return base::ok();
      drawnSinceScriptTick_ = false;
      script_->feed(scripted_);
      // The first tick takes the real time, and each later tick adds 16667 µs. For example, the
      // third tick is the start plus 33334 µs.
      scriptTime_ = scriptTime_ == vorn::Time{} ? std::chrono::steady_clock::now()
                                                : scriptTime_ + std::chrono::microseconds(16667);
      return step(scripted_.tick(), scriptTime_);
    }
    // A screenshot shows the states the windows were built with (or the script left); by
    // hand the pointer and keys take over.
    if (options_.screenshot) return base::ok();
    return step(input, std::chrono::steady_clock::now());
  }

  void draw(engine::Image& screen) override {
    // The painted woodland stands behind the windows in the game; a calm green here.
    screen.fill(engine::Color{46, 62, 44, 255});
    vorn::Draw(screen);
    drawnSinceScriptTick_ = true;
    // A screenshot is saved only once, after any script is done. The next update then reports its
    // result and ends the run.
    if (options_.screenshot && !screenshotDone_ && (!script_ || script_->done())) {
      screenshotResult_ = engine::savePng(screen, *options_.screenshot);
      screenshotDone_ = true;
    }
  }

  engine::Size layout(int, int) override { return {screenWidth, screenHeight}; }

 private:
  // The page's own logic runs only after a successful toolkit step.
  base::Status step(const engine::Input& input, vorn::Time now) {
    auto st = vorn::updateAt(input, now);
    if (st && afterUpdate_) afterUpdate_();
    return st;
  }

  Options options_;
  std::optional<Script> script_;
  std::function<void()> afterUpdate_;
  engine::InputSource scripted_;
  vorn::Time scriptTime_{};  // the script's own clock
  bool drawnSinceScriptTick_ = false;  // the first tick waits for the first frame too
  bool screenshotDone_ = false;
  base::Status screenshotResult_ = base::ok();
};

// Lets go of every toolkit image while the window is still open.
void releaseToolkitImages() {
  for (const auto& w : vorn::windows) vorn::deallocate(w.get());
  vorn::windows.clear();
  vorn::activeWindow = nullptr;
  vorn::frameDropdowns.clear();
}

}  // namespace

int run(int argc, char** argv) {
  Options options;
  std::string screenshot, scriptFile, page;
  flags::FlagSet set("vorn-gallery");
  set.String("page", page, "widgets", "the windows shown: \"widgets\" (every kind of item) or \"editing\"");
  set.String("screenshot", screenshot, "", "write one frame (after the script, when one is given) as PNG and exit");
  set.String("script", scriptFile, "", "feed the toolkit synthetic input from this script first");
  // The program name is skipped; with argc at 0 the list is empty. A help request exits with 0,
  // and any other parse error exits with usageStatus.
  if (auto st = set.Parse(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc)); !st) {
    return flags::isHelpRequest(st.error()) ? 0 : usageStatus;
  }
  if (!set.args().empty()) {
    std::fprintf(stderr, "vorn-gallery: unexpected argument %s\n%s", base::quote(set.args().front()).c_str(),
                 set.usage().c_str());
    return usageStatus;
  }
  // The options are set only when the flag was given, so an explicitly empty value still counts as
  // given.
  if (set.given("screenshot")) options.screenshot = screenshot;
  if (set.given("script")) options.script = scriptFile;
  if (page != "widgets" && page != "editing") {
    std::fprintf(stderr, "vorn-gallery: unknown page %s\n%s", base::quote(page).c_str(), set.usage().c_str());
    return usageStatus;
  }
  options.page = page;
  std::optional<Script> script;
  if (options.script) {
    auto text = base::fs::ReadDiskFile(*options.script);
    // A failed read is put into the same Result as a failed parse, so both are reported on one
    // path.
    auto parsed = text ? Script::parse(*text) : base::Result<Script>(std::unexpected(text.error()));
    if (!parsed) {
      base::logf("vorn-gallery: script {}: {}", *options.script, parsed.error().text());
      return usageStatus;
    }
    script = std::move(*parsed);
  }
  auto window = engine::Window::open(engine::WindowOptions{.title = "vorn-gallery",
                                                           .width = screenWidth,
                                                           .height = screenHeight,
                                                           .hidden = options.screenshot.has_value()});
  if (!window) {
    base::logf("vorn-gallery: {}", window.error().text());
    return noWindowStatus;
  }
  if (auto st = vorn::Init(); !st) {
    base::logf("vorn-gallery: {}", st.error().text());
    return 1;
  }
  auto pictures = makePictures();
  if (!pictures) {
    base::logf("vorn-gallery: {}", pictures.error().text());
    return 1;
  }
  // A scripted session copies and pastes through a clipboard of its own, never the system's.
  std::optional<engine::FakeClipboard> clipboard;
  // Only a scripted run gets the fake clipboard, and it lives until run returns.
  if (script) clipboard.emplace();
  std::optional<EditingPage> editing;
  std::function<void()> afterUpdate;
  if (options.page == "editing") {
    editing.emplace(*pictures);
    // The callback holds editing by reference. editing lives in this frame, outside the window's
    // run, and is reset only after the run.
    afterUpdate = [&editing] { editing->afterUpdate(); };
  } else {
    buildGallery(*pictures);
  }
  Gallery gallery(options, std::move(script), std::move(afterUpdate));
  const base::Status st = window->run(gallery);
  // Every holder of images is dropped in turn: the toolkit's windows, then the editing page, then
  // the pictures. All of this happens before the window closes.
  releaseToolkitImages();
  editing.reset();
  *pictures = Pictures{};
  window->close();
  if (!st) {
    base::logf("vorn-gallery: {}", st.error().text());
    return 1;
  }
  return 0;
}

// Each probe names a screenshot pixel, the colour it must show, and a tolerance per channel. The
// static table outlives every caller of the returned span.
std::span<const Probe> probes() {
  static const Probe list[] = {
      {1400, 750, {46, 62, 44, 255}, 0, "the background outside every window"},
      {300, 250, {39, 34, 30, 255}, 0, "a window's background (Coffee \"background\")"},
      {200, 20, {51, 44, 38, 255}, 0, "a title bar (\"panel\")"},
      {190, 62, {83, 69, 55, 255}, 0, "the hovered button \"Stay\" (\"hover\")"},
      {175, 133, {70, 140, 90, 255}, 0, "the colour swatch button"},
      {420, 50, {197, 163, 123, 255}, 0, "a checked box (\"accent\")"},
      {424, 54, {0, 0, 0, 255}, 24, "its check mark, black to read on the accent"},
      {418, 181, {197, 163, 123, 255}, 0, "the chosen radio \"Bow\" (\"accent\")"},
      {423, 181, {0, 0, 0, 255}, 0, "its dot"},
      {1050, 108, {197, 163, 123, 255}, 0, "the focused input, right of its text"},
      {1300, 151, {197, 163, 123, 255}, 0, "the progress bar's fill"},
      {1450, 151, {30, 26, 23, 255}, 0, "the progress bar's track (\"view\")"},
      {515, 440, {0, 0, 0, 255}, 3, "the colour wheel's black centre"},
      {640, 515, {197, 163, 123, 255}, 0, "the colour wheel's swatch"},
      {200, 375, {241, 232, 220, 255}, 0, "a light square of the enlarged checker"},
      {240, 345, {120, 90, 60, 255}, 0, "a dark square of the enlarged checker"},
      {830, 350, {51, 44, 38, 255}, 0, "an inactive tab (\"panel\")"},
      {1564, 400, {106, 104, 103, 255}, 1, "the scrolled column's thumb, along the content's right edge"},
      {1571, 400, {106, 104, 103, 255}, 1, "the thumb's right column"},
      {1572, 400, {39, 34, 30, 255}, 0, "right of the thumb only the window's padding of 8"},
      {1505, 400, {39, 34, 30, 255}, 0, "the column's background left of its bar"},
      {1568, 484, {197, 163, 123, 255}, 0, "the mark of entry 19 on the bar's track (\"accent\")"},
      {23, 450, {39, 34, 30, 255}, 0, "the padding left of the dimmed image"},
      {24, 450, {85, 42, 25, 255}, 3, "the dimmed image's left edge, in line with the images above"},
      {26, 442, {39, 34, 30, 255}, 0, "the gap of 4 between the sunset and the dimmed image under it"},
      {26, 444, {88, 43, 21, 255}, 3, "the dimmed image's top row"},
      {900, 700, {89, 73, 55, 255}, 0, "the selected row of the open list (\"highlight\")"},
      {880, 720, {64, 54, 45, 255}, 0, "a row of the open list (\"button\")"},
      {880, 770, {83, 69, 55, 255}, 0, "the hovered row of the open list"},
      {100, 640, {197, 163, 123, 255}, 0, "selected text (\"accent\")"},
      {700, 660, {40, 39, 33, 255}, 1, "the faded window: 80 % of its background over the green"},
      {400, 150, {39, 47, 34, 255}, 2, "the gap between two windows, darkened by their shadows"},
      {825, 169, {234, 226, 214, 255}, 16, "an asterisk of the password"},
      {150, 691, {71, 103, 144, 255}, 2, "the link's underline"},
      {828, 759, {110, 160, 192, 255}, 8, "the fish of \"Minnows\" in the open list"},
  };
  return list;
}

}  // namespace vorn_gallery
