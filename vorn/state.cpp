// The package state's one instance, its start and its reset, and the constant tables of
// legacy palette and style names.

#include "internal/base/log.h"
#include "vorn/internal.h"

namespace vorn {

const std::map<std::string, std::string, std::less<>> styleAliases = {
    {"CleanLines", "Default"},  {"MinimalPro", "Default"}, {"MinimalFade", "Flat"},     {"SquareFlat", "Flat"},
    {"NeoRounded", "Rounded"},  {"SoftRound", "Rounded"},  {"RoundFlat", "Rounded"},    {"RoundHybrid", "Rounded"},
    {"MonoEdge", "Outline"},    {"RoundOutline", "Outline"}, {"SharpEdge", "Outline"}, {"SquareOutline", "Outline"},
    {"ThinOutline", "Outline"}, {"SolidBlock", "HighContrast"},
};

const std::map<std::string, std::string, std::less<>> themeAliases = {
    {"Black", "Midnight"},        {"ConcreteGray", "AccentDark"}, {"OceanWave", "AccentDark"},
    {"CorporateBlue", "AccentLight"}, {"ForestMist", "Forest"},   {"SlateNight", "Dusk"},
    {"SoftNeutral", "Paper"},     {"SolarFlare", "Paper"},
};

// The built-in tables, the built-in style in force, then the start-up palette and style
// and the file watcher. The record counts as started first, so that the loaders below
// reach it through ctx().
void detail::startPackage() {
  context& c = packageContext;
  c.started = true;
  c.baseTheme = std::make_shared<Theme>(builtinTheme());
  c.defaultStyle = builtinStyle();
  c.currentStyle = std::make_shared<StyleTheme>(builtinStyle());
  if (auto s = LoadTheme(c.currentThemeName); !s) base::logf("LoadTheme error: {}", s.error().text());
  if (auto s = LoadStyle(c.currentStyleName); !s) base::logf("LoadStyle error: {}", s.error().text());
  startThemeWatcher();
}

void resetPackageState() {
  detail::packageContext = context{};
  engine::setCursorShape(engine::CursorShape::Default);
}

}  // namespace vorn
