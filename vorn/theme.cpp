// Palettes: reading a palette file by name (from the working folder's "themes/palettes",
// else compiled in), decoding it over the built-in theme, installing it, carrying the
// switch over to existing windows and items, and the accent colour.
//
// Index: files · decoding · installing · theme switch · accent.

#include <filesystem>

#include "internal/base/fs.h"
#include "internal/base/json.h"
#include "internal/base/log.h"
#include "internal/base/text.h"
#include "vorn/fields.h"

namespace vorn {

namespace json = base::json;

// ---- files ----------------------------------------------------------------------------

base::Result<std::string> readBuiltinTheme(std::string_view path) {
  // The in-memory store of compiled-in files is built on the first call and reused by later calls.
  // `emplace` keeps the first bytes when a name repeats.
  static const base::fs::MemoryFS store = [] {
    std::map<std::string, std::string, std::less<>> files;
    for (const auto& [name, bytes] : builtinThemeFiles()) files.emplace(name, bytes);
    return base::fs::MemoryFS(std::move(files));
  }();
  return store.ReadFile(path);
}

base::Status checkThemeFileName(std::string_view name, std::string_view what) {
  // Rejects names that could reach outside the palette folder: "..", an embedded NUL, a '/' or the
  // platform's own path separator.
  const bool leavesFolder = name == ".." || name.find('\0') != std::string_view::npos ||
                            name.find('/') != std::string_view::npos ||
                            name.find(static_cast<char>(std::filesystem::path::preferred_separator)) != std::string_view::npos;
  if (leavesFolder) return base::failf("invalid {} name {}", what, base::quote(name));
  return {};
}

base::Result<std::string> readThemeFile(const std::string& path) {
  // Reads only a regular file, limited to `maxThemeFileSize` bytes.
  return base::fs::ReadRegularFile(path, maxThemeFileSize);
}

// Logs the error and hands it back unchanged, so a caller can log and fail in one expression.
base::Error brokenThemeFile(std::string_view what, const std::string& path, base::Error error) {
  // The reader's own refusals already name the file.
  if (error.find<base::fs::UnreadableFile>() != nullptr) {
    base::logf("{} {}", what, error.text());
  } else {
    base::logf("{} {}: {}", what, path, error.text());
  }
  return error;
}

std::string_view themeSourceText(std::string_view bytes) {
  // Drops a leading UTF-8 byte order mark before parsing.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return bytes;
}

namespace {

// The document of a palette or style file: valid UTF-8 holding a JSON object.
base::Result<json::Value> parseThemeObject(std::string_view bytes) {
  // Encoding is checked before parsing. A null document gets its own message; any other non-object
  // is reported by its kind.
  if (!base::validUTF8(bytes)) return base::failf("themes and styles must use UTF-8 encoding");
  auto v = json::parse(bytes);
  if (!v) return base::fail(v.error());
  if (v->isNull()) return base::failf("expected a JSON object");
  if (!v->isObject()) return base::failf("json: cannot read {} as object", v->kindName());
  return std::move(*v);
}

}  // namespace

base::Status validateThemeObject(std::string_view bytes) {
  auto v = parseThemeObject(bytes);
  if (!v) return base::fail(v.error());
  return {};
}

// ---- decoding -------------------------------------------------------------------------

namespace {

// The members of an object whose key names `key` without regard to case, in order.
template <class Fn>
base::Status eachMember(const json::Value& object, std::string_view key, Fn&& fn) {
  // Calls `fn` for every member whose key matches, duplicates included and in document order, and
  // stops at the first failure. Later duplicates therefore overwrite fields set by earlier ones.
  for (const auto& [k, v] : object.members) {
    if (json::equalFold(k, key)) {
      if (auto s = fn(v); !s) return s;
    }
  }
  return {};
}

// The last member naming `key` (an exact match preferred), or none.
const json::Value* lastMember(const json::Value& object, std::string_view key) {
  // Returns null for a non-object. An exact key beats a case-folded one even when the folded key
  // appears later: for {"slider":1,"Slider":2,"SLIDER":3} and key "Slider" the result is 2.
  if (!object.isObject()) return nullptr;
  const json::Value* exact = nullptr;
  const json::Value* folded = nullptr;
  for (const auto& [k, v] : object.members) {
    if (k == key) exact = &v;
    if (json::equalFold(k, key)) folded = &v;
  }
  return exact != nullptr ? exact : folded;
}

// "Colors": names to strings, in document order; a repeated name keeps its first place and
// takes the later value.
base::Status readColorNames(const json::Value& v, std::vector<std::pair<std::string, std::string>>& out) {
  // A null "Colors" counts as absent. Names are compared exactly here, so
  // {"a":"x","b":"y","a":"z"} gives [(a,z),(b,y)], while "A" and "a" stay two entries.
  if (v.isNull()) return {};
  if (!v.isObject()) return base::failf("json: cannot read {} as object in Colors", v.kindName());
  for (const auto& [name, value] : v.members) {
    std::string text;
    if (auto s = json::readValue(value, text, "Colors." + name); !s) return s;
    auto it = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == name; });
    if (it != out.end()) {
      it->second = std::move(text);
    } else {
      out.emplace_back(name, std::move(text));
    }
  }
  return {};
}

// The item templates a palette object names, by key.
struct templateSlot {
  std::string_view key;
  itemData Theme::*slot;
};
// The nine item templates, decoded in this table's order after "Window".
constexpr templateSlot itemTemplates[] = {
    {"Button", &Theme::Button},     {"Text", &Theme::Text},         {"Checkbox", &Theme::Checkbox},
    {"Radio", &Theme::Radio},       {"Input", &Theme::Input},       {"Slider", &Theme::Slider},
    {"Dropdown", &Theme::Dropdown}, {"Progress", &Theme::Progress}, {"Tab", &Theme::Tab},
};

base::Status readSyntax(const json::Value& v, SyntaxColors& out, const PaletteColors& names) {
  // The field table is built once and then shared by every decode.
  static const auto table = FieldTable<SyntaxColors>()
                                .add("Comments", &SyntaxColors::Comments)
                                .add("Strings", &SyntaxColors::Strings)
                                .add("Keywords", &SyntaxColors::Keywords)
                                .add("Numbers", &SyntaxColors::Numbers)
                                .add("Variables", &SyntaxColors::Variables)
                                .add("Bindings", &SyntaxColors::Bindings);
  return table.decode(out, v, names, "Syntax");
}

}  // namespace

base::Result<Color> resolveColor(std::string_view reference,
                                 const std::vector<std::pair<std::string, std::string>>& raw,
                                 PaletteColors& resolved, std::vector<std::string>& visiting) {
  const std::string_view trimmed = base::trimUnicodeSpace(reference);
  // Names are matched in lowercase. A name already in `resolved` returns at once, which also
  // caches names that an earlier reference resolved.
  const std::string key = asciiLower(trimmed);
  if (const auto it = resolved.find(key); it != resolved.end()) return it->second;
  const std::string* target = nullptr;
  for (const auto& [name, value] : raw) {
    if (asciiLower(name) == key) target = &value;  // the last of names equal but for case
  }
  if (target != nullptr) {
    // `visiting` holds the chain of names being followed. With a → "b" and b → "a", resolving a
    // (visiting [a]) reaches b, pushes it, then finds a already listed and fails.
    if (std::find(visiting.begin(), visiting.end(), key) != visiting.end()) {
      return base::failf("color reference cycle for {}", key);
    }
    visiting.push_back(key);
    auto c = resolveColor(*target, raw, resolved, visiting);
    if (!c) return c;
    resolved[key] = *c;
    return c;
  }
  // Text that names no colour is parsed as a literal colour string. `resolved` is passed along
  // with it.
  json::Value literal;
  literal.type = json::Value::Type::String;
  literal.str = std::string(trimmed);
  return colorFromJSON(literal, resolved);
}

base::Result<decodedTheme> decodeThemeSource(std::string_view bytes) {
  auto doc = parseThemeObject(themeSourceText(bytes));
  if (!doc) return base::fail(doc.error());
  decodedTheme out;

  json::ObjectReader top(*doc, json::Mode::Lenient, "palette");
  top.field("Comment", out.comment).field("RecommendedStyle", out.recommendedStyle);
  top.with("Colors", [&](const json::Value& v) { return readColorNames(v, out.rawColors); });
  if (auto s = top.finish(); !s) return base::fail(s.error());

  // Colours named in "Colors", each resolved in document order against this file's own
  // names only.
  for (const auto& [name, value] : out.rawColors) {
    // The chain starts with the name itself, so a colour that refers to itself fails as a cycle.
    std::vector<std::string> visiting{asciiLower(name)};
    auto c = resolveColor(value, out.rawColors, out.palette, visiting);
    if (!c) return base::fail(base::Error::wrap(name, c.error()));
    out.palette[asciiLower(name)] = *c;
  }

  // The templates over a copy of the built-in theme.
  out.theme = std::make_shared<Theme>(*baseTheme);
  Theme& th = *out.theme;
  if (auto s = eachMember(*doc, "Window",
                          [&](const json::Value& v) { return decodeWindowFields(th.Window, v, out.palette, "Window"); });
      !s) {
    return base::fail(s.error());
  }
  for (const auto& [key, slot] : itemTemplates) {
    if (auto s = eachMember(*doc, key, [&](const json::Value& v) { return decodeItemFields(th.*slot, v, out.palette, key); });
        !s) {
      return base::fail(s.error());
    }
  }

  // Syntax colours over the defaults for the decoded input colour, then the slider fill.
  th.Syntax = DefaultSyntaxColors(th.Input.Color);
  if (auto s = eachMember(*doc, "Syntax", [&](const json::Value& v) { return readSyntax(v, th.Syntax, out.palette); });
      !s) {
    return base::fail(s.error());
  }
  std::string sliderFilled;
  // SliderFilled is read only from the last "Slider" object. It is resolved against the same
  // names, overrides Slider.SelectedColor and is recorded in the palette; an empty value leaves
  // both alone.
  if (const json::Value* slider = lastMember(*doc, "Slider")) {
    if (const json::Value* v = lastMember(*slider, "SliderFilled")) {
      if (auto s = json::readValue(*v, sliderFilled, "Slider.SliderFilled"); !s) return base::fail(s.error());
    }
  }
  if (!sliderFilled.empty()) {
    std::vector<std::string> visiting{"sliderfilled"};
    auto c = resolveColor(sliderFilled, out.rawColors, out.palette, visiting);
    if (!c) return base::fail(base::Error::wrap("SliderFilled", c.error()));
    out.palette["sliderfilled"] = *c;
    th.Slider.SelectedColor = *c;
  }
  return out;
}

// ---- installing -----------------------------------------------------------------------

namespace {

// The twelve template slots that may follow the accent, in the order of `accentSlots`.
struct accentSlot {
  std::string_view object, member;
};
// Entry i must match case i of `accentSlotColor`. `readAccentSlots` depends on the same count of
// 12.
constexpr accentSlot accentSlotNames[12] = {
    {"Window", "ActiveColor"},  {"Button", "ClickColor"},   {"Text", "ClickColor"},
    {"Checkbox", "ClickColor"}, {"Radio", "ClickColor"},    {"Input", "ClickColor"},
    {"Slider", "ClickColor"},   {"Slider", "SliderFilled"}, {"Dropdown", "ClickColor"},
    {"Dropdown", "SelectedColor"}, {"Tab", "ClickColor"},   {"Progress", "SelectedColor"},
};

// Index 11 and anything larger fall to the default case and map to Progress.SelectedColor.
Color& accentSlotColor(Theme& th, std::size_t i) {
  switch (i) {
    case 0: return th.Window.ActiveColor;
    case 1: return th.Button.ClickColor;
    case 2: return th.Text.ClickColor;
    case 3: return th.Checkbox.ClickColor;
    case 4: return th.Radio.ClickColor;
    case 5: return th.Input.ClickColor;
    case 6: return th.Slider.ClickColor;
    case 7: return th.Slider.SelectedColor;
    case 8: return th.Dropdown.ClickColor;
    case 9: return th.Dropdown.SelectedColor;
    case 10: return th.Tab.ClickColor;
    default: return th.Progress.SelectedColor;
  }
}

// Re-parses the raw bytes and marks a slot when its string is "accent", trimmed and in any case. A
// document that fails to parse leaves every flag false.
std::array<bool, 12> readAccentSlots(std::string_view bytes) {
  std::array<bool, 12> flags{};
  auto doc = json::parse(themeSourceText(bytes));
  if (!doc) return flags;
  for (std::size_t i = 0; i < flags.size(); ++i) {
    const json::Value* object = lastMember(*doc, accentSlotNames[i].object);
    const json::Value* v = object != nullptr ? lastMember(*object, accentSlotNames[i].member) : nullptr;
    flags[i] = v != nullptr && v->type == json::Value::Type::String && asciiLower(base::trimUnicodeSpace(v->str)) == "accent";
  }
  return flags;
}

std::string diskThemePath(std::string_view folder, std::string_view name) {
  return (std::filesystem::path(themesDir) / folder / (std::string(name) + ".json")).string();
}

std::string builtinThemePath(std::string_view folder, std::string_view name) {
  // Built-in paths always use '/', whatever the platform, to match the keys of the in-memory
  // store.
  return "themes/" + std::string(folder) + "/" + std::string(name) + ".json";
}

std::string aliasOf(const std::map<std::string, std::string, std::less<>>& aliases, std::string_view name) {
  const auto it = aliases.find(name);
  // A name without an alias maps to itself.
  return it != aliases.end() ? it->second : std::string(name);
}

}  // namespace

base::Status LoadTheme(std::string_view name) {
  if (auto s = checkThemeFileName(name, "palette"); !s) return s;
  // A file in the working folder wins; when there is none (or it cannot be opened) the
  // compiled-in palette of the name, or of its legacy name, serves. A file that is there
  // but broken is an error: the theme in force stays.
  const std::string diskPath = diskThemePath("palettes", name);
  std::string readName(name);
  auto bytes = readThemeFile(diskPath);
  const bool fromDisk = bytes.has_value();
  // An UnreadableFile error fails the load and leaves the current theme in place. Any other read
  // error falls through to the compiled-in palette.
  if (!bytes && bytes.error().find<base::fs::UnreadableFile>() != nullptr) {
    return base::fail(brokenThemeFile("Palette", diskPath, bytes.error()));
  }
  if (!bytes) {
    readName = aliasOf(themeAliases, name);
    bytes = readBuiltinTheme(builtinThemePath("palettes", readName));
    if (!bytes) return base::fail(bytes.error());
  }
  // Decoding finishes before any shared state changes, so a decode failure also leaves the current
  // theme in place.
  auto decoded = decodeThemeSource(*bytes);
  if (!decoded) {
    if (fromDisk) return base::fail(brokenThemeFile("Palette", diskPath, decoded.error()));
    return base::fail(decoded.error());
  }

  paletteColors = std::move(decoded->palette);
  accentSlots = readAccentSlots(*bytes);
  // The old pointer is kept so that `updateThemeReferences` can find the windows and items still
  // using it.
  const std::shared_ptr<Theme> old = currentTheme;
  currentTheme = decoded->theme;
  SetCurrentThemeName(readName);
  updateThemePath();

  // The style is applied to the new theme before any window or item switches to it.
  applyStyleToTheme(currentTheme.get());
  updateThemeReferences(old, currentTheme);
  applyStyleToItems(currentTheme);
  markAllDirty();

  // Without an "accent" colour in the palette, the previous accent stays in force.
  if (const auto it = paletteColors.find("accent"); it != paletteColors.end()) accentHSVA = it->second.HSVA();
  // The recommended style's result is ignored, so a bad style never fails the palette load.
  if (!decoded->recommendedStyle.empty()) (void)LoadStyle(decoded->recommendedStyle);
  // This runs after the name and path updates, so it records the new file's modification time.
  refreshThemeMod();
  return {};
}

void SetCurrentThemeName(std::string_view name) { currentThemeName = std::string(name); }

void updateThemePath() { themePath = diskThemePath("palettes", currentThemeName); }

void refreshThemeMod() {
  std::error_code ec;
  const auto t = std::filesystem::last_write_time(themePath, ec);
  // A missing or unreadable file records the minimum time.
  themeModTime = ec ? std::filesystem::file_time_type::min() : t;
}

// ---- theme switch ---------------------------------------------------------------------

void updateItemThemeTree(const std::vector<ItemRef>& items, const std::shared_ptr<Theme>& oldTheme,
                         const std::shared_ptr<Theme>& newTheme) {
  for (const auto& item : items) {
    if (!item) continue;
    // Only items on the old theme switch. A field follows only when it still equals the old
    // template's value: a Color equal to the old template's Color becomes the new one, while a
    // custom colour stays.
    if (item->Theme == oldTheme) {
      const auto oldLook = themeStyle(item.get());
      item->Theme = newTheme;
      const auto newLook = themeStyle(item.get());
      if (oldLook && newLook) {
        auto follow = [](auto& value, const auto& was, const auto& now) {
          if (value == was) value = now;
        };
        follow(item->Color, oldLook->Color, newLook->Color);
        follow(item->OutlineColor, oldLook->OutlineColor, newLook->OutlineColor);
        follow(item->ShadowSize, oldLook->ShadowSize, newLook->ShadowSize);
        follow(item->ShadowColor, oldLook->ShadowColor, newLook->ShadowColor);
        follow(item->ShadowFalloff, oldLook->ShadowFalloff, newLook->ShadowFalloff);
      }
    }
    // The recursion into Contents and Tabs happens whether or not this item switched, so nested
    // items on the old theme are still reached.
    updateItemThemeTree(item->Contents, oldTheme, newTheme);
    updateItemThemeTree(item->Tabs, oldTheme, newTheme);
  }
}

void updateThemeReferences(const std::shared_ptr<Theme>& oldTheme, const std::shared_ptr<Theme>& newTheme) {
  // Loops over a copy of the window list. Windows on other themes are skipped.
  for (const auto& w : std::vector<WindowRef>(windows)) {
    if (w->Theme != oldTheme) continue;
    // When either theme is null, the shadow fields are not followed, but the window still
    // switches.
    if (oldTheme && newTheme) {
      const windowData& was = oldTheme->Window;
      const windowData& now = newTheme->Window;
      if (w->ShadowSize == was.ShadowSize) w->ShadowSize = now.ShadowSize;
      if (w->ShadowColor == was.ShadowColor) w->ShadowColor = now.ShadowColor;
      if (w->ShadowFalloff == was.ShadowFalloff) w->ShadowFalloff = now.ShadowFalloff;
    }
    w->Theme = newTheme;
  }
  // A second pass over every window, because items carry their own theme pointer separate from
  // their window's.
  for (const auto& w : std::vector<WindowRef>(windows)) updateItemThemeTree(w->Contents, oldTheme, newTheme);
}

// ---- accent ---------------------------------------------------------------------------

Color AccentColor() { return hsvaToRGBA(accentHSVA[0], accentHSVA[1], accentHSVA[2], accentHSVA[3]); }

void SetAccentColor(Color c) {
  // Hue, value and alpha come from `c`, while saturation (index 1) keeps its previous value. The
  // result is then written to the palette and to every template slot the palette file marked
  // "accent".
  const auto hsva = c.HSVA();
  accentHSVA[0] = hsva[0];
  accentHSVA[2] = hsva[2];
  accentHSVA[3] = hsva[3];
  const Color accent = AccentColor();
  paletteColors["accent"] = accent;
  if (currentTheme) {
    for (std::size_t i = 0; i < accentSlots.size(); ++i) {
      if (accentSlots[i]) accentSlotColor(*currentTheme, i) = accent;
    }
  }
  markAllDirty();
}

}  // namespace vorn
