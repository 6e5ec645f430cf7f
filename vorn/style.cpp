// Styles: reading a style file by name (from the working folder's "themes/styles", else
// compiled in, else the compiled-in "Default"), copying its geometry into the current
// theme's templates and the windows and items that use it, and the watcher that reloads
// changed palette and style files (switched off in this program).

#include <chrono>
#include <filesystem>

#include "internal/base/fs.h"
#include "internal/base/log.h"
#include "internal/base/text.h"
#include "vorn/fields.h"

namespace vorn {

namespace json = base::json;

// The field table is built once, on the first call, and then shared; names and where are passed on
// to its decode unchanged.
base::Status readField(const json::Value& v, StyleNumbers& out, const PaletteColors& names, std::string_view where) {
  using N = StyleNumbers;
  static const auto table = FieldTable<N>()
                                .add("Window", &N::Window)
                                .add("Button", &N::Button)
                                .add("Text", &N::Text)
                                .add("Checkbox", &N::Checkbox)
                                .add("Radio", &N::Radio)
                                .add("Input", &N::Input)
                                .add("Slider", &N::Slider)
                                .add("Dropdown", &N::Dropdown)
                                .add("Tab", &N::Tab);
  return table.decode(out, v, names, where);
}

// Same shape as the number record above, one member per kind, for the yes-or-no style entries.
base::Status readField(const json::Value& v, StyleBools& out, const PaletteColors& names, std::string_view where) {
  using B = StyleBools;
  static const auto table = FieldTable<B>()
                                .add("Window", &B::Window)
                                .add("Button", &B::Button)
                                .add("Text", &B::Text)
                                .add("Checkbox", &B::Checkbox)
                                .add("Radio", &B::Radio)
                                .add("Input", &B::Input)
                                .add("Slider", &B::Slider)
                                .add("Dropdown", &B::Dropdown)
                                .add("Tab", &B::Tab);
  return table.decode(out, v, names, where);
}

namespace {

// The style document decoded over a copy of the built-in default.
base::Result<StyleTheme> decodeStyle(std::string_view bytes) {
  // Maps each style-document key to one StyleTheme member; built once, on first use.
  static const auto table = FieldTable<StyleTheme>()
                                .add("SliderValueGap", &StyleTheme::SliderValueGap)
                                .add("DropdownArrowPad", &StyleTheme::DropdownArrowPad)
                                .add("TextPadding", &StyleTheme::TextPadding)
                                .add("Fillet", &StyleTheme::Fillet)
                                .add("Border", &StyleTheme::Border)
                                .add("BorderPad", &StyleTheme::BorderPad)
                                .add("Filled", &StyleTheme::Filled)
                                .add("Outlined", &StyleTheme::Outlined)
                                .add("ActiveOutline", &StyleTheme::ActiveOutline);
  // The text is checked as a theme object before parsing, so a document that fails that check
  // reports its error, not the parser's.
  const std::string_view text = themeSourceText(bytes);
  if (auto s = validateThemeObject(text); !s) return base::fail(s.error());
  auto doc = json::parse(text);
  if (!doc) return base::fail(doc.error());
  // Decoding over a copy of defaultStyle means any key the file omits keeps its built-in value.
  StyleTheme style = defaultStyle;
  // Decoded with an empty set of palette names.
  if (auto s = table.decode(style, *doc, {}, "style"); !s) return base::fail(s.error());
  return style;
}

std::string diskStylePath(std::string_view name) {
  // For example, themesDir "themes" and name "Flat" give themes/styles/Flat.json.
  return (std::filesystem::path(themesDir) / "styles" / (std::string(name) + ".json")).string();
}

// A fixed prefix that does not follow themesDir; this is the name of the entry in the compiled-in
// set.
std::string builtinStylePath(std::string_view name) { return "themes/styles/" + std::string(name) + ".json"; }

// The member of a per-kind style record for a template kind (a tab strip is a flow).
template <class S>
auto forKind(const S& s, itemTypeData kind) {
  // Any kind not listed falls to the Window entry; applyStyleToTheme passes only listed kinds.
  switch (kind) {
    case ItemButton: return s.Button;
    case ItemText: return s.Text;
    case ItemCheckbox: return s.Checkbox;
    case ItemRadio: return s.Radio;
    case ItemInput: return s.Input;
    case ItemSlider: return s.Slider;
    case ItemDropdown: return s.Dropdown;
    case ItemFlow: return s.Tab;
    default: return s.Window;
  }
}

// Copies the geometry of a style (or of a template) into an item.
void copyGeometry(itemData& to, const itemData& from) {
  // ActiveOutline is not copied; tab strips set it separately.
  to.Fillet = from.Fillet;
  to.Border = from.Border;
  to.BorderPad = from.BorderPad;
  to.Filled = from.Filled;
  to.Outlined = from.Outlined;
}

}  // namespace

// Only decodes, so the package state is left as it was.
base::Status ValidateStyleSource(std::string_view bytes) {
  auto style = decodeStyle(bytes);
  if (!style) return base::fail(style.error());
  return {};
}

base::Status LoadStyle(std::string_view requested) {
  // An empty or whitespace-only name means Default.
  std::string name(base::trimUnicodeSpace(requested));
  if (name.empty()) name = "Default";
  // The name becomes part of a path (a palette file may name it).
  if (auto s = checkThemeFileName(name, "style"); !s) return s;
  const std::string diskPath = diskStylePath(name);
  auto bytes = readThemeFile(diskPath);
  const bool fromDisk = bytes.has_value();
  // A file that exists but cannot be read is reported with its path; any other read failure falls
  // back to the compiled-in set below.
  if (!bytes && bytes.error().find<base::fs::UnreadableFile>() != nullptr) {
    return base::fail(brokenThemeFile("Style", diskPath, bytes.error()));
  }
  if (!bytes) {
    // Aliases apply only off disk. For example, "SoftRound" with no file loads the compiled-in
    // "Rounded", and "Rounded" becomes the recorded name.
    if (const auto it = styleAliases.find(name); it != styleAliases.end()) name = it->second;
    bytes = readBuiltinTheme(builtinStylePath(name));
    // The last fallback; if even the compiled-in Default cannot be read, its error is returned and
    // nothing changes.
    if (!bytes && name != "Default") {
      name = "Default";
      bytes = readBuiltinTheme(builtinStylePath(name));
    }
    if (!bytes) return base::fail(bytes.error());
  }
  auto style = decodeStyle(*bytes);
  if (!style) {
    // Decode errors in a disk file carry its path; errors in the compiled-in set are returned as
    // they are.
    if (fromDisk) return base::fail(brokenThemeFile("Style", diskPath, style.error()));
    return base::fail(style.error());
  }
  currentStyle = std::make_shared<StyleTheme>(*style);
  // The recorded name is the one actually loaded, after alias and fallback. stylePath follows it
  // even for a compiled-in style, pointing where a disk file would be.
  SetCurrentStyleName(name);
  updateStylePath();
  // Without a palette there are no templates; the style waits in currentStyle until
  // applyStyleToTheme is next called.
  if (currentTheme) {
    // Templates first, because applyStyleToItems copies from the templates, not from the style.
    applyStyleToTheme(currentTheme.get());
    applyStyleToItems(currentTheme);
    markAllDirty();
  }
  // Taken after loading, so the watcher does not see this load's own file as a change.
  refreshStyleMod();
  return {};
}

void SetCurrentStyleName(std::string_view name) { currentStyleName = std::string(name); }

void updateStylePath() { stylePath = diskStylePath(currentStyleName); }

void refreshStyleMod() {
  std::error_code ec;
  const auto t = std::filesystem::last_write_time(stylePath, ec);
  styleModTime = ec ? std::filesystem::file_time_type::min() : t;
}

void applyStyleToTheme(Theme* theme) {
  // A null theme, or no style yet, leaves everything untouched.
  if (theme == nullptr || !currentStyle) return;
  const StyleTheme& st = *currentStyle;
  windowData& w = theme->Window;
  w.Fillet = st.Fillet.Window;
  w.Border = st.Border.Window;
  w.BorderPad = st.BorderPad.Window;
  // Windows take four of the entries; Filled is not copied to the window template.
  w.Outlined = st.Outlined.Window;
  // theme->Progress is not in this list, so progress bars copy whatever geometry that template
  // already holds.
  const std::pair<itemData*, itemTypeData> templates[] = {
      {&theme->Button, ItemButton}, {&theme->Text, ItemText},         {&theme->Checkbox, ItemCheckbox},
      {&theme->Radio, ItemRadio},   {&theme->Input, ItemInput},       {&theme->Slider, ItemSlider},
      {&theme->Dropdown, ItemDropdown}, {&theme->Tab, ItemFlow},
  };
  for (const auto& [t, kind] : templates) {
    t->Fillet = forKind(st.Fillet, kind);
    t->Border = forKind(st.Border, kind);
    t->BorderPad = forKind(st.BorderPad, kind);
    t->Filled = forKind(st.Filled, kind);
    t->Outlined = forKind(st.Outlined, kind);
  }
  theme->Tab.ActiveOutline = st.ActiveOutline.Tab;
}

void updateItemStyleTree(const std::vector<ItemRef>& items, const std::shared_ptr<Theme>& theme) {
  for (const auto& item : items) {
    if (!item) continue;
    if (item->Theme && item->Theme != theme) continue;  // a private theme keeps its geometry, and its children theirs
    switch (item->ItemType) {
      case ItemFlow:
        // Only a flow with tabs counts as a tab strip; other flows keep their geometry, but their
        // children are still visited below.
        if (!item->Tabs.empty()) {
          copyGeometry(*item, theme->Tab);
          item->ActiveOutline = theme->Tab.ActiveOutline;
        }
        break;
      case ItemText: copyGeometry(*item, theme->Text); break;
      case ItemButton: copyGeometry(*item, theme->Button); break;
      case ItemCheckbox: copyGeometry(*item, theme->Checkbox); break;
      case ItemRadio: copyGeometry(*item, theme->Radio); break;
      case ItemInput: copyGeometry(*item, theme->Input); break;
      case ItemSlider: copyGeometry(*item, theme->Slider); break;
      case ItemDropdown: copyGeometry(*item, theme->Dropdown); break;
      case ItemProgress: copyGeometry(*item, theme->Progress); break;
      default: break;
    }
    // Recurses through both lists, so the depth of recursion equals the nesting depth of the tree.
    updateItemStyleTree(item->Contents, theme);
    updateItemStyleTree(item->Tabs, theme);
  }
}

void applyStyleToItems(const std::shared_ptr<Theme>& theme) {
  if (!theme) return;
  // Walks a copy of windows, so the loop does not depend on the list staying the same while it
  // runs.
  for (const auto& w : std::vector<WindowRef>(windows)) {
    // A window with its own theme is skipped, together with all of its contents.
    if (w->Theme && w->Theme != theme) continue;
    w->Fillet = theme->Window.Fillet;
    w->Border = theme->Window.Border;
    w->BorderPad = theme->Window.BorderPad;
    w->Outlined = theme->Window.Outlined;
    updateItemStyleTree(w->Contents, theme);
  }
}

// ---- the watcher ----------------------------------------------------------------------

void startThemeWatcher() {
  // The first check after a start happens at least 500 ms later.
  lastModCheck = std::chrono::steady_clock::now();
  updateThemePath();
  updateStylePath();
  refreshThemeMod();
  refreshStyleMod();
}

namespace {

// Examines one watched file; reloads it when it changed since the recorded time.
void checkFile(const std::string& path, const std::string name, std::filesystem::file_time_type& recorded,
               std::string_view reloadLine, std::string_view errorLabel, base::Status (*reload)(std::string_view)) {
  std::error_code ec;
  const auto t = std::filesystem::last_write_time(path, ec);
  // A failed stat is logged on every check and leaves recorded unchanged.
  if (ec) {
    base::logf("Unable to stat {}: {}", name, ec.message());
    return;
  }
  // Strictly newer only. For example, a file absent at start has min() recorded, so it reloads on
  // the first check after it appears.
  if (t > recorded) {
    base::logLine(reloadLine);
    if (auto s = reload(name); !s) base::logf("{}: {}", errorLabel, s.error().text());
    // Recorded even when the reload failed, so a broken file is not retried until it is written
    // again.
    recorded = t;
  }
}

}  // namespace

void checkThemeStyleMods() {
  // Off by default; nothing shown turns it on.
  if (!autoReloadThemes) return;
  const Time now = std::chrono::steady_clock::now();
  // At most one look at the files every 500 ms, however often this is called.
  if (now - lastModCheck < std::chrono::milliseconds(500)) return;
  lastModCheck = now;
  // The palette is checked first, so a style reload then applies to whatever currentTheme the
  // palette reload left.
  checkFile(themePath, currentThemeName, themeModTime, "Palette reload", "Auto reload theme error", &LoadTheme);
  checkFile(stylePath, currentStyleName, styleModTime, "Style theme reload", "Auto reload style error", &LoadStyle);
}

}  // namespace vorn
