// Fuzzes "preferences.json" with its key bindings. The file is read as at start: a file
// that cannot be used gives the defaults and nothing of it; one that reads saves and reads
// back to the same record, and every binding it leaves an action is one that action may
// have. Over a file that reads, a game then starts (offline, over an open meadow) with the
// key-bindings window open, the player presses the keys of every action, and rebinds a few
// actions from the window, which saves the file again: it reads back as the game holds it.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "game/client/core/game.h"
#include "game/client/core/keybinds.h"
#include "game/client/core/preferences.h"
#include "game/world/world_testing.h"
#include "vorn/internal.h"

namespace {

using namespace client;

const std::filesystem::path& folder() {
  static const std::filesystem::path dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "preferences-fuzz-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    return std::filesystem::path(tmpl);
  }();
  return dir;
}

void checkBindings(const clientPreferences& p) {
  for (const controlDefault& c : controlDefaults()) {
    for (const std::string& name : p.bindings(std::string(c.action))) {
      if (!name.empty() && !bindingAllowed(c.action, name)) std::abort();
      (void)bindingLabel(name);
    }
  }
}

// A binding name's key or button held for one tick.
void press(Game& g, engine::InputSource& src, std::string_view name) {
  const auto it = bindingNames().find(name);
  if (it == bindingNames().end()) return;
  const controlBinding& b = it->second;
  if (b.isMouse) {
    src.mouseButtonDown(b.mouse);
  } else {
    src.keyDown(b.key);
  }
  (void)g.Update(src.tick());
  if (b.isMouse) {
    src.mouseButtonUp(b.mouse);
  } else {
    src.keyUp(b.key);
  }
  (void)g.Update(src.tick());
}

void play(const std::string& path) {
  vorn::resetPackageState();
  Options o;
  o.preferencesPath = path;
  {
    Game g(o);
    world::Definition d = world::testing::meadow();
    d.Spawn = {2048, 2048};
    g.area = std::make_shared<world::Map>(world::testing::mapOf(d));
    g.focus = {2048, 2048};
    g.readPreferences();
    g.makeUI();
    if (g.ui.login) g.ui.login->Close();
    g.openKeybinds();
    engine::InputSource src;
    for (const controlDefault& c : controlDefaults()) {
      for (const std::string& name : g.preferences.bindings(std::string(c.action))) press(g, src, name);
    }
    // Rebinding from the window: an action's second slot to another action's key.
    const auto& table = controlDefaults();
    for (std::size_t k = 0; k < 3; ++k) {
      g.openKeybinds();
      const controlDefault& c = table[(k * 5) % table.size()];
      g.beginKeybindCapture(c.action, 1);
      (void)g.Update(src.tick());  // the capture arms
      const std::string other = g.preferences.bindings(std::string(table[(k * 5 + 1) % table.size()].action))[0];
      press(g, src, other.empty() ? "K" : other);
    }
    checkBindings(g.preferences);
    const loadedPreferences saved = loadPreferences(path);
    if (!saved.err && saved.preferences != g.preferences) std::abort();
    g.Close();
  }
  vorn::resetPackageState();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = (folder() / "preferences.json").string(), again = (folder() / "again.json").string();
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const loadedPreferences loaded = loadPreferences(path);
  if (loaded.err) {
    if (loaded.preferences != clientPreferences{}) std::abort();  // nothing of a partial decode
  } else {
    if (!savePreferences(again, loaded.preferences)) std::abort();
    const loadedPreferences back = loadPreferences(again);
    if (back.err || back.preferences != loaded.preferences) std::abort();
  }
  checkBindings(loaded.preferences);
  if (!loaded.err) play(path);  // a file that cannot be used plays as the defaults do
  return 0;
}
