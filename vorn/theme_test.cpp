// Palettes and styles: the compiled-in set, files in the working folder, the reading rules
// and their errors, switching, the accent and the watcher.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>

#include "internal/base/json.h"
#include "internal/base/text.h"

#include "vorn/vorn_testing.h"

namespace vorn {
namespace {

// Each test starts from test::Fixture; files written through its writeFile helper under relative
// themes/ paths are the ones LoadTheme and LoadStyle find, and dir_ is the folder those relative
// paths resolve in.
class ThemeTest : public test::Fixture {};

// Twelve of the compiled-in palettes; Example loads in the first test but is left out here, so the
// fifteen-colour and readability checks below never run on it.
const char* const completePalettes[] = {"AccentDark", "AccentLight", "Arcade",   "Candy",     "Coffee", "Dusk",
                                        "Forest",     "HighContrast", "Midnight", "NeonNight", "Paper",  "SeaGlass"};

TEST_F(ThemeTest, EveryCompiledInPaletteAndStyleLoads) {
  // Each pair is a compiled-in palette and the style it brings: loading the palette must also
  // switch currentStyleName to the second name.
  const std::pair<const char*, const char*> palettes[] = {
      {"AccentDark", "Default"}, {"AccentLight", "Default"},  {"Arcade", "HighContrast"},  {"Candy", "Borderless"},
      {"Coffee", "Borderless"},  {"Dusk", "Rounded"},         {"Example", "Example"},      {"Forest", "Default"},
      {"HighContrast", "HighContrast"}, {"Midnight", "Flat"}, {"NeonNight", "Rounded"},   {"Paper", "Rounded"},
      {"SeaGlass", "Borderless"},
  };
  // Palettes load one after another with no reset, so each check also shows that a switch fully
  // replaces the previous palette's name and style.
  for (const auto& [palette, style] : palettes) {
    auto s = LoadTheme(palette);
    ASSERT_TRUE(s) << palette << ": " << s.error().text();
    EXPECT_EQ(ctx().currentThemeName, palette);
    EXPECT_EQ(ctx().currentStyleName, style) << palette << " brings its style";
  }
  // Styles load on their own; only the style name is checked, because loading a style is not
  // expected to touch the palette.
  for (const char* style : {"Borderless", "Default", "Example", "Flat", "HighContrast", "Outline", "Rounded"}) {
    auto s = LoadStyle(style);
    ASSERT_TRUE(s) << style << ": " << s.error().text();
    EXPECT_EQ(ctx().currentStyleName, style);
  }
}

// Each complete palette names the same fifteen colours, and its text reads on every
// surface it is drawn on.
TEST_F(ThemeTest, CompletePalettesAreReadable) {
  // The fifteen colour names every complete palette defines; the count check below expects sixteen
  // entries because the slider fill is stored in the same map.
  const char* names[] = {"background", "panel",        "view",      "text",     "outline",
                         "button",     "hover",        "accent",    "highlight", "disabled",
                         "disabledtext", "alternate",  "shadow",    "disabledtoggle", "disabledtoggletext"};
  for (const char* palette : completePalettes) {
    ASSERT_TRUE(LoadTheme(palette)) << palette;
    EXPECT_EQ(ctx().paletteColors.size(), 16u) << palette << ": fifteen names and the slider fill";
    for (const char* n : names) EXPECT_TRUE(ctx().paletteColors.contains(n)) << palette << " " << n;
    const Color text = ctx().paletteColors["text"];
    // readableTextColor is expected to hand the text colour back unchanged on each of these
    // surfaces; any other result means the palette's text would be replaced there.
    for (const char* surface : {"background", "panel", "view", "button", "hover", "highlight", "alternate"}) {
      EXPECT_EQ(readableTextColor(text, ctx().paletteColors[surface]), text) << palette << ": text on " << surface;
    }
    EXPECT_EQ(ctx().currentTheme->Window.Padding, 8) << palette;
    EXPECT_EQ(ctx().currentTheme->Window.ActiveColor, ctx().paletteColors["accent"]) << palette;
    EXPECT_EQ(ctx().currentTheme->Slider.SelectedColor, ctx().paletteColors["accent"]) << palette;
    EXPECT_EQ(ctx().currentTheme->Progress.SelectedColor, ctx().paletteColors["accent"]) << palette;
    // The syntax colours must equal one of the two default sets, the one built from black or the
    // one built from white, whichever the palette picks.
    const bool dark = ctx().currentTheme->Syntax == DefaultSyntaxColors(Color{0, 0, 0, 255});
    const bool light = ctx().currentTheme->Syntax == DefaultSyntaxColors(Color{255, 255, 255, 255});
    EXPECT_TRUE(dark || light) << palette << ": the syntax colours are one of the default sets";
  }
}

// Pins every Coffee colour and the template fields built from them, so a change to the compiled-in
// Coffee or to the mapping from names to templates shows up here.
TEST_F(ThemeTest, CoffeeAndBorderless) {
  ASSERT_TRUE(LoadTheme("Coffee"));
  const std::pair<const char*, std::uint32_t> colours[] = {
      {"background", 0x27221eff}, {"panel", 0x332c26ff},     {"view", 0x1e1a17ff},         {"text", 0xf1e8dcff},
      {"outline", 0x786654ff},    {"button", 0x40362dff},    {"hover", 0x534537ff},        {"accent", 0xc5a37bff},
      {"highlight", 0x594937ff},  {"disabled", 0x332c26ff},  {"disabledtext", 0xb5a28dff}, {"alternate", 0x302922ff},
      {"shadow", 0x140e09a0},     {"disabledtoggle", 0x777068ff}, {"disabledtoggletext", 0xdcd0c0ff},
  };
  for (const auto& [name, rgba] : colours) EXPECT_EQ(ctx().paletteColors[name], colorHex(rgba)) << name;
  const Theme& th = *ctx().currentTheme;
  // Each template colour below repeats a palette value from the table: Window uses background,
  // panel and outline, Input uses view, Button button, Checkbox highlight, Text alternate, Tab
  // panel and background, and Checkbox.DisabledColor disabledtoggle.
  EXPECT_EQ(th.Window.BGColor, colorHex(0x27221eff));
  EXPECT_EQ(th.Window.TitleBGColor, colorHex(0x332c26ff));
  EXPECT_EQ(th.Window.BorderColor, colorHex(0x786654ff));
  EXPECT_EQ(th.Window.ShadowSize, 16);
  EXPECT_EQ(th.Window.ShadowFalloff, 2);
  EXPECT_EQ(th.Window.ShadowColor, colorHex(0x140e09a0));
  EXPECT_EQ(th.Dropdown.ShadowSize, 12);
  EXPECT_EQ(th.Dropdown.ShadowFalloff, 2);
  EXPECT_EQ(th.Input.Color, colorHex(0x1e1a17ff));
  EXPECT_EQ(th.Input.HoverColor, colorHex(0x1e1a17ff));
  EXPECT_EQ(th.Button.Color, colorHex(0x40362dff));
  EXPECT_EQ(th.Checkbox.Color, colorHex(0x594937ff));
  EXPECT_EQ(th.Text.Color, colorHex(0x302922ff));
  EXPECT_EQ(th.Tab.Color, colorHex(0x332c26ff));
  EXPECT_EQ(th.Tab.SelectedColor, colorHex(0x27221eff));
  EXPECT_EQ(th.Checkbox.DisabledColor, colorHex(0x777068ff));
  EXPECT_EQ(th.Syntax, DefaultSyntaxColors(Color{0, 0, 0, 255}));
  // The accent is kept as HSVA in ctx().accentHSVA, and AccentColor converts it back; the next
  // check ties those four numbers to the palette's accent entry.
  EXPECT_EQ(AccentColor(),
            hsvaToRGBA(ctx().accentHSVA[0], ctx().accentHSVA[1], ctx().accentHSVA[2], ctx().accentHSVA[3]));
  EXPECT_EQ(ctx().accentHSVA, colorHex(0xc5a37bff).HSVA());

  // Coffee brings Borderless, and the style reaches the templates.
  EXPECT_EQ(ctx().currentStyleName, "Borderless");
  const StyleTheme& st = *ctx().currentStyle;
  // Window.Fillet 6 and Radio.Fillet 0 further down match the first and fifth of these nine Fillet
  // numbers, which is how the style reaches the templates.
  EXPECT_EQ(st.Fillet, (StyleNumbers{6, 4, 4, 3, 0, 4, 4, 4, 4}));
  EXPECT_EQ(st.Border, (StyleNumbers{}));
  EXPECT_EQ(st.BorderPad, (StyleNumbers{0, 4, 4, 4, 4, 4, 4, 4, 4}));
  EXPECT_EQ(st.Filled, (StyleBools{true, true, false, true, true, true, false, true, true}));
  EXPECT_EQ(st.Outlined, (StyleBools{}));
  // Only Tab is named, so every other member of ActiveOutline must keep its default value.
  EXPECT_EQ(st.ActiveOutline, (StyleBools{.Tab = false}));
  EXPECT_EQ(st.SliderValueGap, 16);
  EXPECT_EQ(st.DropdownArrowPad, 8);
  EXPECT_EQ(st.TextPadding, 6);
  EXPECT_EQ(th.Window.Fillet, 6);
  EXPECT_EQ(th.Radio.Fillet, 0);
  EXPECT_FALSE(th.Slider.Filled);
  EXPECT_FALSE(th.Tab.ActiveOutline);
  // The progress bar's fillet must equal the base theme's, since applying the style leaves that
  // template alone.
  EXPECT_EQ(th.Progress.Fillet, ctx().baseTheme->Progress.Fillet) << "no style touches the progress bar";
}

// Style names are trimmed, blank and unknown names fall back to Default, and SoftRound and
// SolidBlock are aliases for Rounded and HighContrast.
TEST_F(ThemeTest, StyleNamesAliasesAndDefaults) {
  struct Case {
    const char* asked;
    const char* loaded;
  };
  const Case cases[] = {{" Rounded ", "Rounded"}, {"", "Default"},         {"  ", "Default"},
                        {"SoftRound", "Rounded"}, {"SolidBlock", "HighContrast"}, {"NoSuchStyle", "Default"}};
  for (const auto& c : cases) {
    // Flat is loaded before every case so a case that silently left the style alone would show
    // Flat instead of passing by accident.
    ASSERT_TRUE(LoadStyle("Flat"));
    auto s = LoadStyle(c.asked);
    ASSERT_TRUE(s) << c.asked << ": " << s.error().text();
    EXPECT_EQ(ctx().currentStyleName, c.loaded) << c.asked;
  }
  ASSERT_TRUE(LoadStyle("Rounded"));
  // Rounded's nine fillet numbers, pinned so edits to the compiled-in style are caught.
  EXPECT_EQ(ctx().currentStyle->Fillet, (StyleNumbers{8, 8, 4, 3, 0, 6, 10, 6, 8}));
  ASSERT_TRUE(LoadStyle("Outline"));
  // Outline is the style with borders: two on the first member and one on the rest.
  EXPECT_EQ(ctx().currentStyle->Border, (StyleNumbers{2, 1, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(ctx().currentStyle->Outlined, (StyleBools{true, true, false, true, true, true, false, true, false}));
}

// Black is an alias for Midnight until a file named Black.json exists; then the file wins, and its
// own name and path are what ctx() reports.
TEST_F(ThemeTest, PaletteNamesAliasesAndDiskFiles) {
  ASSERT_TRUE(LoadTheme("Black"));
  EXPECT_EQ(ctx().currentThemeName, "Midnight");

  writeFile("themes/palettes/Black.json", R"({"Colors": {"background": "#010203ff"}, "Window": {"BGColor": "background"}})");
  ASSERT_TRUE(LoadTheme("Black"));
  EXPECT_EQ(ctx().currentThemeName, "Black") << "a file of the given name wins over the legacy name";
  EXPECT_EQ(ctx().currentTheme->Window.BGColor, (Color{1, 2, 3, 255}));
  // themePath keeps the relative path the file was found under.
  EXPECT_EQ(ctx().themePath, "themes/palettes/Black.json");

  // The three leading bytes are a byte-order mark, which the loader must drop before parsing the
  // JSON.
  writeFile("themes/palettes/Coffee.json", "\xEF\xBB\xBF{\"Window\": {\"BGColor\": \"#0a0b0cff\"}}");
  ASSERT_TRUE(LoadTheme("Coffee")) << "a leading byte-order mark is dropped";
  EXPECT_EQ(ctx().currentTheme->Window.BGColor, (Color{10, 11, 12, 255}));
  // The disk file replaces compiled-in Coffee entirely: Button.Color comes from the base theme,
  // not from Coffee's palette.
  EXPECT_EQ(ctx().currentTheme->Button.Color, ctx().baseTheme->Button.Color)
      << "unnamed fields keep the built-in values";

  // A name with no file and no compiled-in match fails with the open error, and the palette loaded
  // before stays in force.
  auto missing = LoadTheme("NoSuchPalette");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "open themes/palettes/NoSuchPalette.json: file does not exist");
  EXPECT_EQ(ctx().currentThemeName, "Coffee");
}

// No broken palette may change anything: the theme pointer, the colour map and the name must all
// still be Forest's afterwards.
TEST_F(ThemeTest, BrokenFilesChangeNothing) {
  ASSERT_TRUE(LoadTheme("Forest"));
  const auto before = ctx().currentTheme;
  const PaletteColors colours = ctx().paletteColors;
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;
  };
  // The error prefix is the colour name where one is involved. A cycle is reported at the first
  // member in document order, and " SELF " is trimmed and lower-cased before lookup, so its
  // reference points back to itself.
  const Case cases[] = {
      {"utf8", "{\"Comment\": \"caf\xE9\"}", "themes and styles must use UTF-8 encoding"},
      {"null", "null", "expected a JSON object"},
      {"cycle", R"({"Colors": {"a": "b", "b": "a"}})", "a: color reference cycle for a"},
      {"cycle in document order", R"({"Colors": {"b": "a", "a": "b"}})", "b: color reference cycle for b"},
      {"self", R"({"Colors": {"Self": " SELF "}})", "Self: color reference cycle for self"},
      {"bad name", R"({"Colors": {"x": "nosuch"}})", R"(x: invalid color format: "nosuch")"},
      {"bad template colour", R"({"Button": {"Color": "nosuch"}})", R"(invalid color format: "nosuch")"},
      {"bad slider fill", R"({"Slider": {"SliderFilled": "#12"}})", R"(SliderFilled: invalid color format: "#12")"},
  };
  for (const auto& c : cases) {
    writeFile("themes/palettes/Mine.json", c.bytes);
    auto s = LoadTheme("Mine");
    ASSERT_FALSE(s) << c.name;
    EXPECT_EQ(s.error().text(), c.error) << c.name;
    // This compares shared_ptr values, so a refused file must not even install an equal rebuilt
    // theme object.
    EXPECT_EQ(ctx().currentTheme, before) << c.name;
    EXPECT_EQ(ctx().paletteColors, colours) << c.name;
    EXPECT_EQ(ctx().currentThemeName, "Forest") << c.name;
  }

  // A style file that is JSON null is refused and the style in force stays.
  ASSERT_TRUE(LoadStyle("Flat"));
  // The style side of the same rule: JSON null is refused with the same message, and Flat stays.
  writeFile("themes/styles/Mine.json", "null");
  auto s = LoadStyle("Mine");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text(), "expected a JSON object");
  EXPECT_EQ(ctx().currentStyleName, "Flat");
}

// A palette or style file in the working folder that is there but broken (it does not
// decode, is no regular file or is too large) is an error with a log line naming it, even
// where it overrides a compiled-in name: nothing falls back, nothing blocks, and the look
// in force stays.
TEST_F(ThemeTest, BrokenFilesInTheWorkingFolder) {
  namespace fs = std::filesystem;
  // The expected style error is read from ValidateStyleSource rather than written out, so this
  // test only requires the loader to report the validator's text.
  const std::string badStyle = R"({"TextPadding": "wide"})";
  // The loader's error for a bad style file must match the validator's word for word.
  const std::string badStyleError = ValidateStyleSource(badStyle).error().text();
  struct Case {
    const char* what;
    const char* file;
    std::function<void(const fs::path&)> make;
    std::string error;  // the loader's
    std::string log;    // its line, after the date
  };
  // bytes is captured by value because the inner lambda is stored in a Case and runs after text
  // returns.
  auto text = [this](std::string bytes) {
    return [this, bytes](const fs::path& p) { writeFile(p.string(), bytes); };
  };
  // A FIFO has no writer here, so a loader that opened it for reading would wait; the case expects
  // it refused as not a regular file, with nothing blocking.
  auto fifo = [](const fs::path& p) {
    fs::create_directories(p.parent_path());
    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
  };
  // A link to /dev/zero would yield bytes forever; the expected error shows the check follows the
  // link and refuses what it points to.
  auto zero = [](const fs::path& p) {
    fs::create_directories(p.parent_path());
    fs::create_symlink("/dev/zero", p);
  };
  // The padding alone is maxThemeFileSize bytes, so the JSON around it pushes the file past the
  // size limit.
  const std::string large = R"({"Comment": ")" + std::string(maxThemeFileSize, 'x') + R"("})";
  const Case cases[] = {
      {"a palette that does not decode", "themes/palettes/Coffee.json",
       text(R"({"Window": {"BGColor": "no-such-colour"}})"), R"(invalid color format: "no-such-colour")",
       R"(Palette themes/palettes/Coffee.json: invalid color format: "no-such-colour")"},
      {"a palette FIFO", "themes/palettes/Coffee.json", fifo, "themes/palettes/Coffee.json: not a regular file",
       "Palette themes/palettes/Coffee.json: not a regular file"},
      {"a palette linked to /dev/zero", "themes/palettes/Coffee.json", zero,
       "themes/palettes/Coffee.json: not a regular file", "Palette themes/palettes/Coffee.json: not a regular file"},
      {"a palette too large", "themes/palettes/Coffee.json", text(large),
       "themes/palettes/Coffee.json: larger than 65536 bytes",
       "Palette themes/palettes/Coffee.json: larger than 65536 bytes"},
      {"a style that does not decode", "themes/styles/Borderless.json", text(badStyle), badStyleError,
       "Style themes/styles/Borderless.json: " + badStyleError},
      {"a style FIFO", "themes/styles/Borderless.json", fifo, "themes/styles/Borderless.json: not a regular file",
       "Style themes/styles/Borderless.json: not a regular file"},
      {"a style linked to /dev/zero", "themes/styles/Borderless.json", zero,
       "themes/styles/Borderless.json: not a regular file", "Style themes/styles/Borderless.json: not a regular file"},
  };
  // Every case starts from Forest and Flat, so the checks after the load can name exactly what
  // must still be in force.
  for (const auto& c : cases) {
    ASSERT_TRUE(LoadTheme("Forest"));
    ASSERT_TRUE(LoadStyle("Flat"));
    const auto theme = ctx().currentTheme;
    const auto style = ctx().currentStyle;
    // c.make puts the broken file over a compiled-in name under the fixture's folder dir_.
    c.make(dir_ / c.file);
    const bool palette = std::string_view(c.file).starts_with("themes/palettes/");

    // The log goes to stderr, so it is captured around the load to check its line.
    testing::internal::CaptureStderr();
    auto s = palette ? LoadTheme("Coffee") : LoadStyle("Borderless");
    std::string log = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(s) << c.what;
    EXPECT_EQ(s.error().text(), c.error) << c.what;
    // The trailing newline makes sure the logged line ends right after the expected text; the date
    // before it is not matched.
    EXPECT_NE(log.find(c.log + "\n"), std::string::npos) << c.what << ": " << log;
    EXPECT_EQ(ctx().currentTheme, theme) << c.what;
    EXPECT_EQ(ctx().currentThemeName, "Forest") << c.what;
    EXPECT_EQ(ctx().currentStyle, style) << c.what;
    EXPECT_EQ(ctx().currentStyleName, "Flat") << c.what;

    // Coffee recommends Borderless, so loading Coffee reaches the broken style file too; the
    // palette still loads while the style in force stays.
    if (!palette) {
      // Coffee recommends the broken style: the palette loads, the style in force stays,
      // and the log says why.
      testing::internal::CaptureStderr();
      s = LoadTheme("Coffee");
      log = testing::internal::GetCapturedStderr();
      ASSERT_TRUE(s) << c.what << ": " << s.error().text();
      EXPECT_EQ(ctx().currentThemeName, "Coffee") << c.what;
      EXPECT_EQ(ctx().currentStyle, style) << c.what;
      EXPECT_NE(log.find(c.log + "\n"), std::string::npos) << c.what << ": " << log;
    }
    // Removing the file lets the next case see the compiled-in Coffee and Borderless again.
    fs::remove(dir_ / c.file);
  }
}

// Any name that keeps the file inside its folder is looked up as given, the same way for
// palettes and styles; one that could lead elsewhere is refused before anything is read.
TEST_F(ThemeTest, NamesThatStayInTheirFolder) {
  // Names with a space, a dot, non-ASCII bytes, two dots inside and a leading dash are all
  // accepted as file names.
  for (const char* name : {"My Style", "Round.v2", "\xC3\x9Cn\xC3\xAF" "code", "a..b", "-x_"}) {
    writeFile(std::string("themes/palettes/") + name + ".json", R"({"Window": {"Padding": 7}})");
    writeFile(std::string("themes/styles/") + name + ".json", R"({"TextPadding": 9})");
    auto t = LoadTheme(name);
    ASSERT_TRUE(t) << name << ": " << t.error().text();
    EXPECT_EQ(ctx().currentThemeName, name);
    EXPECT_EQ(ctx().currentTheme->Window.Padding, 7) << name;
    auto s = LoadStyle(name);
    ASSERT_TRUE(s) << name << ": " << s.error().text();
    EXPECT_EQ(ctx().currentStyleName, name);
    EXPECT_EQ(ctx().currentStyle->TextPadding, 9) << name;
  }

  // Files a refused name would reach.
  writeFile("themes/evil.json", R"({"Window": {"Padding": 1}, "TextPadding": 1})");
  // a.json is what the name with an embedded NUL would reach if it were cut at the NUL, and
  // evil.json is the file ../evil points to.
  writeFile("themes/palettes/a.json", R"({"Window": {"Padding": 1}})");
  writeFile("themes/styles/a.json", R"({"TextPadding": 1})");
  ASSERT_TRUE(LoadTheme("Forest"));
  ASSERT_TRUE(LoadStyle("Flat"));
  const auto theme = ctx().currentTheme;
  const auto style = ctx().currentStyle;
  // The last name is built with an explicit length of 3 so the NUL stays inside it; a plain string
  // literal would end at the NUL.
  for (const std::string& name : std::vector<std::string>{"../evil", "a/b", "/etc/evil", "..", std::string("a\0b", 3)}) {
    auto t = LoadTheme(name);
    ASSERT_FALSE(t) << name;
    EXPECT_EQ(t.error().text(), "invalid palette name " + base::quote(name));
    auto s = LoadStyle(name);
    ASSERT_FALSE(s) << name;
    EXPECT_EQ(s.error().text(), "invalid style name " + base::quote(name));
    EXPECT_EQ(ctx().currentTheme, theme) << name;
    EXPECT_EQ(ctx().currentStyle, style) << name;
  }
}

// The decoding rules: key names match in any case, colours can be named, hex, HSV strings or
// objects, or null, unknown keys are ignored, and a type error names its field path.
TEST_F(ThemeTest, DecodingRules) {
  // An empty palette: the built-in templates with the style applied, default syntax.
  writeFile("themes/palettes/Empty.json", "{}");
  ASSERT_TRUE(LoadStyle("Flat"));
  ASSERT_TRUE(LoadTheme("Empty"));
  EXPECT_TRUE(ctx().paletteColors.empty());
  EXPECT_EQ(ctx().currentStyleName, "Flat") << "no recommended style";
  EXPECT_EQ(ctx().currentTheme->Button.Color, ctx().baseTheme->Button.Color);
  EXPECT_EQ(ctx().currentTheme->Button.Fillet, 2) << "Flat's button fillet";
  EXPECT_EQ(ctx().currentTheme->Syntax, DefaultSyntaxColors(ctx().baseTheme->Input.Color));

  // Keys differ in case (colors, WINDOW, bgcolor) and are still matched; " base " is trimmed and
  // matched to Base; Unknown is ignored; the second Window object adds to the first instead of
  // replacing it.
  writeFile("themes/palettes/Rules.json", R"({
    "colors": {"Base": "#102030", "Alias": " base "},
    "WINDOW": {"HoverColor": "nan,1,1", "TitleHeight": 30, "bgcolor": "alias", "Unknown": [1]},
    "Window": {"BorderColor": {"HSV": [0, 1, 1, 1]}},
    "Slider": {"SelectedColor": "#000000", "SliderFilled": "Base"},
    "Syntax": {"Keywords": "#ffffff"},
    "Dropdown": {"MaxVisible": 7, "ShadowColor": null},
    "RecommendedStyle": "../../evil"
  })");
  auto rules = LoadTheme("Rules");
  ASSERT_TRUE(rules) << rules.error().text();
  const Theme& th = *ctx().currentTheme;
  // The hue string starts with nan, read as 0, so hue 0 with saturation 1 and value 1 gives pure
  // red 255, 0, 0, the same as the HSV object on the next field.
  EXPECT_EQ(th.Window.HoverColor, (Color{255, 0, 0, 255})) << "a hue that is not finite reads as 0";
  EXPECT_EQ(th.Window.TitleHeight, 30) << "objects of one name are applied in turn";
  EXPECT_EQ(th.Window.BGColor, (Color{0x10, 0x20, 0x30, 255}));
  EXPECT_EQ(th.Window.BorderColor, (Color{255, 0, 0, 255}));
  // SelectedColor is set to black explicitly, yet SliderFilled, which names Base, takes its place.
  EXPECT_EQ(th.Slider.SelectedColor, (Color{0x10, 0x20, 0x30, 255})) << "the slider fill wins";
  // The slider fill is stored in the palette map under the lower-case key sliderfilled.
  EXPECT_EQ(ctx().paletteColors["sliderfilled"], (Color{0x10, 0x20, 0x30, 255}));
  EXPECT_EQ(ctx().paletteColors["alias"], (Color{0x10, 0x20, 0x30, 255}));
  EXPECT_EQ(th.Syntax.Keywords, (Color{255, 255, 255, 255}));
  EXPECT_EQ(th.Syntax.Comments, DefaultSyntaxColors(th.Input.Color).Comments) << "missing keys keep the defaults";
  EXPECT_EQ(th.Dropdown.MaxVisible, 7);
  EXPECT_EQ(th.Dropdown.ShadowColor, Color{}) << "null clears a colour";
  // The recommended style is a path rather than a name, so it is ignored and Flat stays, while the
  // same string passed to LoadStyle is refused outright.
  EXPECT_EQ(ctx().currentStyleName, "Flat") << "a recommended style that is no name is not looked up";

  auto s = LoadStyle("../../evil");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text(), R"(invalid style name "../../evil")");

  // A number too large for any float reads as 0.
  base::json::Value huge, doc;
  huge.type = base::json::Value::Type::Float;
  huge.f = std::numeric_limits<double>::infinity();
  doc.type = base::json::Value::Type::Object;
  doc.members.push_back({"Padding", huge});
  windowData w;
  // Padding starts at 3 so the result 0 shows the field was written, not skipped.
  w.Padding = 3;
  ASSERT_TRUE(decodeWindowFields(w, doc, {}, "Window"));
  EXPECT_EQ(w.Padding, 0);

  writeFile("themes/palettes/Wrong.json", R"({"Button": {"FontSize": "big"}})");
  s = LoadTheme("Wrong");
  ASSERT_FALSE(s);
  // A value of the wrong type fails the load, and the error names the path Button.FontSize.
  EXPECT_NE(s.error().text().find("Button.FontSize"), std::string::npos) << s.error().text();
}

// A style file is decoded over the built-in default style, not over the style in force, and its
// keys match in any case, here textpadding and tab after a byte-order mark.
TEST_F(ThemeTest, StyleFilesDecodeOverTheBuiltInDefault) {
  ASSERT_TRUE(LoadStyle("Rounded"));
  writeFile("themes/styles/Pad.json", "\xEF\xBB\xBF{\"textpadding\": 11, \"Fillet\": {\"tab\": 5}}");
  ASSERT_TRUE(LoadStyle("Pad"));
  StyleTheme want = ctx().defaultStyle;
  want.TextPadding = 11;
  want.Fillet.Tab = 5;
  EXPECT_EQ(*ctx().currentStyle, want) << "everything else from the built-in default, not from Rounded";
  EXPECT_EQ(ctx().stylePath, "themes/styles/Pad.json");
  // An empty object is a valid style; Filled expects booleans, so the number 1 is refused.
  EXPECT_TRUE(ValidateStyleSource("{}"));
  EXPECT_FALSE(ValidateStyleSource(R"({"Filled": {"Window": 1}})"));
}

// A theme switch overwrites only what still follows the theme: a colour the caller set, a private
// theme and a window's own shadow colour all stay.
TEST_F(ThemeTest, SwitchingKeepsWhatTheCallerChanged) {
  ASSERT_TRUE(LoadTheme("AccentDark"));
  auto window = NewWindow();
  auto kept = NewButton(), follows = NewButton(), own = NewButton();
  kept->Color = Color{1, 2, 3, 255};
  auto healthTheme = std::make_shared<Theme>(*ctx().currentTheme);
  healthTheme->Progress.SelectedColor = Color{200, 0, 0, 255};
  own->Theme = healthTheme;
  // The private-theme button's colour is recorded before the switch and must not change.
  const Color ownColor = own->Color;
  window->AddItem(NewColumn({kept, follows, own}));
  window->ShadowColor = Color{9, 9, 9, 9};
  // The window is pushed into ctx().windows directly, and that list is how LoadTheme reaches
  // existing windows and their items.
  ctx().windows.push_back(window);

  ASSERT_TRUE(LoadTheme("Coffee"));
  EXPECT_EQ(kept->Color, (Color{1, 2, 3, 255}));
  EXPECT_EQ(follows->Color, ctx().currentTheme->Button.Color);
  EXPECT_EQ(follows->Theme, ctx().currentTheme);
  EXPECT_EQ(own->Theme, healthTheme) << "a private theme stays";
  EXPECT_EQ(own->Color, ownColor);
  EXPECT_EQ(window->Theme, ctx().currentTheme);
  EXPECT_EQ(window->ShadowColor, (Color{9, 9, 9, 9}));
  EXPECT_EQ(window->ShadowSize, ctx().currentTheme->Window.ShadowSize);
  EXPECT_EQ(follows->Fillet, ctx().currentTheme->Button.Fillet) << "the style reaches existing items";
  // Items restyled by the switch are marked dirty so they are drawn again.
  EXPECT_TRUE(follows->Dirty);
}

// SetAccentColor takes only the hue of the given colour: pure blue gives hue 240, while the
// saturation already held stays.
TEST_F(ThemeTest, Accent) {
  ASSERT_TRUE(LoadTheme("Coffee"));
  const double saturation = ctx().accentHSVA[1];
  SetAccentColor(Color{0, 0, 255, 255});
  EXPECT_EQ(ctx().accentHSVA[0], 240);
  EXPECT_EQ(ctx().accentHSVA[1], saturation) << "the saturation stays";
  const Color accent = AccentColor();
  EXPECT_EQ(ctx().paletteColors["accent"], accent);
  EXPECT_EQ(ctx().currentTheme->Window.ActiveColor, accent);
  EXPECT_EQ(ctx().currentTheme->Progress.SelectedColor, accent);
  EXPECT_EQ(ctx().currentTheme->Slider.SelectedColor, accent);
  // Only the palette entry and the Window, Progress and Slider templates follow the accent;
  // Coffee's Dropdown selection keeps its own colour.
  EXPECT_NE(ctx().currentTheme->Dropdown.SelectedColor, accent) << "Coffee's dropdown selection is not the accent";

  // A palette without an accent entry leaves the accent set before in place.
  writeFile("themes/palettes/NoAccent.json", "{}");
  ASSERT_TRUE(LoadTheme("NoAccent"));
  EXPECT_EQ(AccentColor(), accent) << "the accent outlives a palette without one";
}

// checkThemeStyleMods reloads a changed palette or style file, logging each reload, and returns
// early when checked less than 500 ms ago.
TEST_F(ThemeTest, Watcher) {
  writeFile("themes/palettes/Watched.json", R"({"Window": {"Padding": 3}})");
  ASSERT_TRUE(LoadTheme("Watched"));
  ASSERT_TRUE(LoadStyle("Flat"));
  ctx().autoReloadThemes = true;
  auto poll = [] {
    // Moving lastModCheck a second back gets each poll past the 500 ms limit.
    ctx().lastModCheck = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    testing::internal::CaptureStderr();
    checkThemeStyleMods();
    return testing::internal::GetCapturedStderr();
  };
  std::string log = poll();
  // Flat is compiled in with no file behind it, so the watcher logs that it cannot stat it and
  // does nothing else.
  EXPECT_NE(log.find("Unable to stat Flat: "), std::string::npos) << "the style came from the program: " << log;
  EXPECT_EQ(log.find("Palette reload"), std::string::npos);

  std::filesystem::last_write_time("themes/palettes/Watched.json", ctx().themeModTime + std::chrono::seconds(5));
  writeFile("themes/palettes/Watched.json", R"({"Window": {"Padding": 5}})");
  // The modification time is set 5 s past the recorded themeModTime after the write, so the
  // watcher sees the file as newer however coarse the clock is.
  std::filesystem::last_write_time("themes/palettes/Watched.json", ctx().themeModTime + std::chrono::seconds(5));
  log = poll();
  EXPECT_NE(log.find("Palette reload"), std::string::npos) << log;
  EXPECT_EQ(ctx().currentTheme->Window.Padding, 5);

  // Once Flat.json exists, the next poll finds it and reloads the style from it.
  writeFile("themes/styles/Flat.json", R"({"TextPadding": 13})");
  log = poll();
  EXPECT_NE(log.find("Style theme reload"), std::string::npos) << log;
  EXPECT_EQ(ctx().currentStyle->TextPadding, 13);

  // With lastModCheck set to now, the poll returns before any check and logs nothing.
  ctx().lastModCheck = std::chrono::steady_clock::now();
  testing::internal::CaptureStderr();
  checkThemeStyleMods();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "at most every 500 ms";
}

}  // namespace
}  // namespace vorn
