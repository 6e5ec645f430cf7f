#pragma once
// vorn-gallery: one window of the toolkit per kind of item, in the palette "Coffee", at a
// fixed logical size: buttons (default, split, with an icon, a colour swatch, disabled, with
// a tooltip mark), check boxes and radios, inputs (a focused one, a password), sliders and
// progress bars (one moving), an open dropdown list with icons, the colour wheel, images,
// tabs, a scrolled column with scroll marks, text (selection, underlines, a link, a
// completion), and a faded window; every floating window casts its shadow.
//
// Each window is built by a function of its own, so that a scripted run can build the same
// windows; `buildGallery` makes them all and lists them. With --screenshot the program
// writes one frame as PNG and exits; --page editing shows the editing page instead of the
// grid. With --script FILE the toolkit's input step is fed,
// tick by tick, from a small text script (script.h) instead of the devices; a screenshot
// is then taken after the script's last tick.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "internal/base/error.h"
#include "vorn/textwindow.h"
#include "vorn/vorn.h"

namespace vorn_gallery {

inline constexpr int screenWidth = 1600;
inline constexpr int screenHeight = 900;

// Pictures the windows show (made procedurally once a window is open).
struct Pictures {
  vorn::ImageRef leaf;     // 32 x 32, a round leaf: button and list icons
  vorn::ImageRef berry;    // 32 x 32
  vorn::ImageRef fish;     // 32 x 32
  vorn::ImageRef sunset;   // 96 x 64, a smooth gradient: the linear image
  vorn::ImageRef checker;  // 8 x 8, a checker: the nearest-filtered image
};
base::Result<Pictures> makePictures();

// One window per concern; each returns the window (not yet listed) placed at (x, y).
vorn::WindowRef buttonsWindow(const Pictures& p, float x, float y);
vorn::WindowRef choicesWindow(float x, float y);
vorn::WindowRef inputsWindow(float x, float y);
vorn::WindowRef slidersWindow(float x, float y);
vorn::WindowRef dropdownWindow(const Pictures& p, float x, float y);
vorn::WindowRef colorWheelWindow(float x, float y);
vorn::WindowRef imagesWindow(const Pictures& p, float x, float y);
vorn::WindowRef tabsWindow(float x, float y);
vorn::WindowRef scrollingWindow(float x, float y);
vorn::WindowRef textWindow(float x, float y);
vorn::WindowRef fadedWindow(float x, float y);

// Loads "Coffee", builds every window above in a grid, lists and opens them.
void buildGallery(const Pictures& p);

// The editing page (--page editing), built, listed and opened by its constructor: a
// trader's notes in a wrapped editor with highlighted numbers and creatures and colour codes
// shown as swatches, a scratch pad holding a selection across an empty line, a destination
// input that completes place names, and the catch log, a text-list window with headers,
// icon strips and alternate rows whose input area appends a line when "Post" (the window's
// default button) is pressed.
class EditingPage {
 public:
  explicit EditingPage(const Pictures& p);
  // The page's own logic after each input step: a pressed "Post" appends the input's text.
  void afterUpdate();

  vorn::ItemRef editor, scratch, destination;
  vorn::WindowRef window;            // the catch log
  vorn::ItemRef list, input, post;   // its list, input area and "Post" button
  std::vector<std::string> lines;    // its lines

 private:
  void buildEditor();
  void buildCatchLog();
  void update();

  Pictures pictures_;
  vorn::WindowRef editorWindow_;
  std::vector<std::vector<vorn::ImageRef>> icons_;
  std::vector<bool> headers_;
  vorn::TextWindowWrapCache cache_;
  bool postPending_ = false;
};

// A pixel of the screenshot and what it must show.
struct Probe {
  int x, y;
  engine::Color color;  // straight, opaque
  int tolerance;        // per channel
  const char* what;
};
std::span<const Probe> probes();

struct Options {
  std::optional<std::string> screenshot;  // write one frame there and stop
  std::optional<std::string> script;      // input read from this script first
  std::string page = "widgets";           // "widgets" (the grid above) or "editing"
};

// Exit statuses besides 0 (done) and 1 (an error ended the run).
inline constexpr int usageStatus = 2;
inline constexpr int noWindowStatus = 3;

// Runs the program with its command line; returns the exit status.
int run(int argc, char** argv);

}  // namespace vorn_gallery
