// The package state and the package start. Every variable of state.h is defined here, in
// one translation unit, so that the start below (run when the program is loaded, after
// them) finds them all initialised.

#include "internal/base/log.h"
#include "vorn/internal.h"

namespace vorn {

// Defined ahead of the start at the bottom of this file; namespace-scope variables in one
// translation unit are initialised in order of definition, so packageStart finds every value below
// already set.
std::vector<WindowRef> windows;
std::vector<WindowRef> hitOrder;
std::vector<ItemRef> overlays;
WindowRef activeWindow;
ItemRef focusedItem;
ItemRef hoveredItem;
ItemRef pressedItem;
WindowRef pressWindow;
bool pointerCaptured = false;
WindowRef searchWindow;
ItemRef selectionItem;
WindowRef dragWindow;
dragType dragPart = PartNone;
ItemRef dragContainer;
Time inputTime{};
bool shiftKeyHeld = false;
bool inputSuppressed = false;
engine::Input tickInput;
itemData* editTrusted = nullptr;
int editTrustDepth = 0;

bool middleButtonDrag = false;
bool controlKeyHeld = false;
bool pointerHeld = false;
ItemRef pressClosedDropdown;
float lastPointerX = 0, lastPointerY = 0;
engine::CursorShape lastCursorShape = engine::CursorShape::Default;
std::function<void()> capsLockHook;
std::u32string typedCodePoints;
Duration clickFlashDuration = std::chrono::milliseconds(100);
bool wheelNormalise = false;
// resetPackageState builds a new bucket from these same arguments (8, 1), so a reset replaces its
// whole state, not just part of it.
tokenBucket wheelLimiter(8, 1);
bool pinchActive = false;
float pinchMidX = 0, pinchMidY = 0;

std::function<void()> windowChangeHook;
std::function<void(const RepaintStats&)> repaintHook;
std::function<void(const itemData&)> flowLayoutHook;
bool windowSnapping = true;
std::vector<tileDivider> tileDividers;
// -1 means no divider, so any index of 0 or more names an entry of tileDividers; a reset puts both
// back to -1.
std::int64_t hoveredDivider = -1;
std::int64_t draggedDivider = -1;

float uiScale = 1.0f;
std::int64_t screenWidth = 1024;
std::int64_t screenHeight = 1024;

std::shared_ptr<const FontSource> regularFaceSource;
std::shared_ptr<const FontSource> boldFaceSource;
std::map<double, FacePtr> regularFaceCache;
std::map<double, FacePtr> boldFaceCache;

std::shared_ptr<Theme> currentTheme;
std::shared_ptr<Theme> baseTheme;
std::shared_ptr<StyleTheme> currentStyle;
// packageStart overwrites this with builtinStyle() before any style is loaded, and every decoded
// style starts from a copy of it.
StyleTheme defaultStyle;
PaletteColors paletteColors;
std::array<double, 4> accentHSVA = {0, 1, 0, 1};
std::array<bool, 12> accentSlots{};
// The name packageStart loads; a reset writes the same name back, so the next start loads this
// palette again.
std::string currentThemeName = "AccentDark";
std::string themesDir = "themes";
std::string themePath;
std::string currentStyleName = "Default";
std::string stylePath;
bool autoReloadThemes = false;
Time lastModCheck{};
// min() sorts before every real write time, so the watcher's strictly-newer test treats a file
// that appears later as changed.
std::filesystem::file_time_type themeModTime = std::filesystem::file_time_type::min(),
                                styleModTime = std::filesystem::file_time_type::min();

// Consulted by LoadStyle only after no disk file of the requested name is found, to pick the
// compiled-in style; a name not listed is looked up compiled-in as it stands.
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

namespace {

// The built-in tables, the built-in style in force, then the start-up palette and style
// and the file watcher.
void packageStart() {
  // The built-in tables come first because the style loaded below is decoded over defaultStyle,
  // and applyStyleToTheme reads currentStyle.
  baseTheme = std::make_shared<Theme>(builtinTheme());
  defaultStyle = builtinStyle();
  currentStyle = std::make_shared<StyleTheme>(builtinStyle());
  // Failures are only logged, so a missing or broken start-up file leaves the state as the lines
  // above set it, and the program still starts.
  if (auto s = LoadTheme(currentThemeName); !s) base::logf("LoadTheme error: {}", s.error().text());
  // After the palette, because LoadStyle copies its geometry into templates and items only when
  // currentTheme is set.
  if (auto s = LoadStyle(currentStyleName); !s) base::logf("LoadStyle error: {}", s.error().text());
  // Last, so the recorded paths and modification times belong to the palette and style just
  // loaded.
  startThemeWatcher();
}

// The comma expression runs packageStart once during static initialisation, after every definition
// above, and stores true.
const bool started = (packageStart(), true);

}  // namespace

// Puts each variable back to its starting value and then runs the start again; baseTheme,
// defaultStyle, currentStyle and the watcher's paths and times are left for packageStart to
// overwrite.
void resetPackageState() {
  windows.clear();
  hitOrder.clear();
  overlays.clear();
  activeWindow = pressWindow = searchWindow = dragWindow = nullptr;
  focusedItem = hoveredItem = pressedItem = selectionItem = dragContainer = nullptr;
  pointerCaptured = shiftKeyHeld = inputSuppressed = false;
  middleButtonDrag = controlKeyHeld = pointerHeld = false;
  pressClosedDropdown = nullptr;
  lastPointerX = lastPointerY = 0;
  lastCursorShape = engine::CursorShape::Default;
  // The shape is also handed to the library, so the cursor on screen agrees with lastCursorShape
  // after a reset.
  engine::setCursorShape(lastCursorShape);
  capsLockHook = nullptr;
  typedCodePoints.clear();
  clickFlashDuration = std::chrono::milliseconds(100);
  wheelNormalise = false;
  wheelLimiter = tokenBucket(8, 1);
  pinchActive = false;
  pinchMidX = pinchMidY = 0;
  windowChangeHook = nullptr;
  repaintHook = nullptr;
  flowLayoutHook = nullptr;
  windowSnapping = true;
  tileDividers.clear();
  hoveredDivider = draggedDivider = -1;
  dragPart = PartNone;
  inputTime = {};
  tickInput = engine::Input();
  editTrusted = nullptr;
  editTrustDepth = 0;
  uiScale = 1.0f;
  screenWidth = screenHeight = 1024;
  // Cleared before the restart; LoadStyle in packageStart applies its geometry only when
  // currentTheme is set again.
  currentTheme = nullptr;
  paletteColors.clear();
  accentHSVA = {0, 1, 0, 1};
  accentSlots = {};
  currentThemeName = "AccentDark";
  themesDir = "themes";
  currentStyleName = "Default";
  autoReloadThemes = false;
  (void)started;
  // Runs the same start as at load time, using the palette and style names restored above.
  packageStart();
}

}  // namespace vorn
