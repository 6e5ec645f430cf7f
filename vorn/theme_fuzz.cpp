// Fuzzes the palette and style files players put under "themes/". The first byte picks the
// kind: even a palette ("themes/palettes/Fuzz.json"), odd a style ("themes/styles/Fuzz.json").
// The file is loaded by name as the game loads its palette and style; a file whose bytes
// decode loads, one that does not is refused without changing the look. Under a look that
// loaded, a window of every kind of item is laid out and driven through a few input steps.

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "vorn/internal.h"

namespace {

// Measures text without a font: half the size per code point, lines of the size.
class fixedFont final : public vorn::FontSource {
 public:
  engine::FaceMetrics metrics(double size) const override { return {0, 0.75 * size, 0.25 * size}; }
  double advance(std::string_view line, double size) const override {
    return static_cast<double>(line.size()) * 0.5 * size;
  }
};

const std::filesystem::path& themes() {
  static const std::filesystem::path dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "theme-fuzz-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    const std::filesystem::path d = tmpl;
    std::filesystem::create_directories(d / "palettes");
    std::filesystem::create_directories(d / "styles");
    return d;
  }();
  return dir;
}

void write(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A window with one item of every kind, laid out and clicked through.
void exercise() {
  using namespace vorn;
  auto [text, handler] = NewText();
  text->Text = "Some text";
  ItemRef input = NewInput();
  input->Text = "typed";
  ItemRef dropdown = NewDropdown();
  dropdown->Options = {"one", "two", "three"};
  ItemRef column = NewColumn({NewLabel("A label"), NewButton(), NewCheckbox(), input, dropdown, NewProgressBar(), text,
                              NewWrappedLabel("a wrapped label of several words", 60),
                              NewRow({NewActionButton("OK", [] {}), NewLabel("beside")})});
  WindowRef w = NewWindow();
  w->Title = "Fuzz";
  w->Position = {40, 30};
  w->Size = {320, 240};
  w->Open = true;
  w->Movable = w->Resizable = w->Closable = true;
  w->AddItem(column);
  w->AddWindow();
  SetScreenSize(1280, 800);

  engine::InputSource source;
  Time now = Time{} + std::chrono::hours(1);
  auto tick = [&] {
    (void)updateAt(source.tick(), now);
    now += std::chrono::microseconds(16667);
  };
  for (int k = 0; k < 8; ++k) {
    source.mouseMove({60.0 + 25 * k, 50.0 + 22 * k});
    if (k % 2 == 0) source.mouseButtonDown(engine::MouseButton::Left);
    tick();
    source.mouseButtonUp(engine::MouseButton::Left);
    tick();
  }
  SetScreenSize(200, 150);
  tick();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  vorn::resetPackageState();
  static const auto font = std::make_shared<const fixedFont>();
  vorn::installFontSources(font, font);
  vorn::ctx().themesDir = themes().string();
  const bool palette = data[0] % 2 == 0;
  const std::filesystem::path file = themes() / (palette ? "palettes" : "styles") / "Fuzz.json";
  write(file, bytes);
  bool loaded = false;
  if (palette) {
    const bool decodes = vorn::decodeThemeSource(bytes).has_value();
    const auto before = vorn::ctx().currentTheme;
    loaded = vorn::LoadTheme("Fuzz").has_value();
    if (loaded != decodes || (!loaded && vorn::ctx().currentTheme != before)) std::abort();
  } else {
    const bool decodes = vorn::ValidateStyleSource(bytes).has_value();
    const auto before = vorn::ctx().currentStyle;
    loaded = vorn::LoadStyle("Fuzz").has_value();
    if (loaded != decodes || (!loaded && vorn::ctx().currentStyle != before)) std::abort();
  }
  if (loaded) exercise();  // a refused file leaves the built-in look
  std::filesystem::remove(file);
  return 0;
}
