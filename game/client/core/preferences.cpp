/*
 * Loads, decodes, encodes and saves the player's preference record, and holds the game object's
 * setters that change one preference at a time. At start, readPreferences reads the file named by
 * options.preferencesPath through loadPreferences. That read is capped in size, decoded leniently
 * into a fresh record, and stripped of stored bindings an action may not take;
 * applyLaunchOverrides then lays the command-line values over the result. Each setter updates the
 * record, its ui mirror and its panel checkbox, applies any side effect, and finally saves the
 * whole record. An empty path turns off both reading and writing.
 */
#include "game/client/core/preferences.h"


#include "engine/window.h"
#include "game/client/core/folders.h"
#include "game/client/core/game.h"
#include "game/client/core/keybinds.h"
#include "game/client/render/renderer.h"
#include "internal/base/json.h"
#include "internal/base/log.h"

namespace client {

// ---- The file --------------------------------------------------------------------------

std::string defaultPreferencesPath(const Options& options) {
  // Preview and screenshot runs get an empty path, which loadPreferences and savePreferences both
  // treat as having no file at all.
  if (options.Preview || !options.Screenshot.empty()) return {};
  const platform host = platform::host();
  auto dir = clientConfigDir(host);
  // An unknown configuration folder is only logged; the run goes on without a preferences file
  // instead of failing.
  if (!dir) {
    base::logf("Preferences: {}", dir.error().text());
    return {};
  }
  return joinPath(host.os, {*dir, options.Dev ? "dev-preferences.json" : "preferences.json"});
}

namespace {

// Decodes into p in place, so any key absent from the text keeps the value p already held. Lenient
// mode, as the tests show, matches keys without regard to case, skips null members and ignores
// unknown keys, but a value of the wrong kind fails the whole decode.
base::Status decodePreferences(std::string_view text, clientPreferences& p) {
  auto tree = base::json::parse(text);
  if (!tree) return base::fail(tree.error());
  base::json::ObjectReader r(*tree, base::json::Mode::Lenient, "clientPreferences");
  r.field("light_speech_bubbles", p.LightSpeechBubbles)
      .field("toggle_walk", p.ToggleWalk)
      .field("toggle_crouch", p.ToggleCrouch)
      .field("keybinds", p.Keybinds)
      .field("tree_movement", p.TreeMovement)
      .field("mobile_antialiasing", p.MobileAntialiasing)
      .field("vsync", p.VSync)
      .field("low_memory", p.LowMemory)
      .field("texture_compression", p.TextureCompression);
  return r.finish();
}

}  // namespace

loadedPreferences loadPreferences(const std::string& path) {
  loadedPreferences out;
  // No path: the defaults, with no error.
  if (path.empty()) return out;
  auto data = readClientConfig(path, maxPreferencesSize);
  if (!data) {
    // A missing file is an ordinary first run and gives no error. Any other read failure, such as
    // a file too large or not a regular file, is kept in err while the defaults still apply.
    if (!data.error().is(base::ErrorKind::NotExist)) out.err = data.error();
    return out;
  }
  // Decoding into a separate record means a failed decode leaves out.preferences at exactly the
  // defaults.
  clientPreferences decoded;
  if (auto s = decodePreferences(*data, decoded); !s) {
    out.err = base::Error::wrap(path, s.error());
    return out;  // the defaults, nothing of a partial decode
  }
  // A stored pair with a name that may not be bound falls back to the action's defaults.
  std::erase_if(decoded.Keybinds, [](const auto& entry) {
    // Empty names are unbound slots and never cause removal. A single disallowed name in either
    // slot drops the whole entry, e.g. {"W","Nonsense"} for move_north, so that action falls back
    // to its defaults.
    for (const std::string& name : entry.second) {
      if (!name.empty() && !bindingAllowed(entry.first, name)) return true;
    }
    return false;
  });
  out.preferences = std::move(decoded);
  return out;
}

// Only options that were given replace a field; the others leave the record's values as they are.
clientPreferences applyLaunchOverrides(clientPreferences p, const Options& options) {
  if (options.HalfVRAM) p.TextureCompression = *options.HalfVRAM;
  if (options.MobileAntialiasing) p.MobileAntialiasing = *options.MobileAntialiasing;
  if (options.VSync) p.VSync = *options.VSync;
  return p;
}

loadedPreferences loadPreferencesForOptions(const Options& options) {
  loadedPreferences loaded = loadPreferences(options.preferencesPath);
  // Overrides are applied even when err is set, since the record then holds the defaults and stays
  // usable.
  loaded.preferences = applyLaunchOverrides(std::move(loaded.preferences), options);
  return loaded;
}

// Keys come out in the struct's field order, with "keybinds" between "toggle_crouch" and
// "tree_movement". Both slots of each pair are always written, with an empty string for an unbound
// slot.
std::string encodePreferences(const clientPreferences& p) {
  base::json::Writer w;
  w.beginObject();
  w.key("light_speech_bubbles").value(p.LightSpeechBubbles);
  w.key("toggle_walk").value(p.ToggleWalk);
  w.key("toggle_crouch").value(p.ToggleCrouch);
  if (!p.Keybinds.empty()) {
    w.key("keybinds").beginObject();
    // std::map iterates in key order, so equal records always encode to identical bytes.
    for (const auto& [action, pair] : p.Keybinds) {  // sorted by action
      w.key(action).beginArray().value(pair[0]).value(pair[1]).endArray();
    }
    w.endObject();
  }
  w.key("tree_movement").value(p.TreeMovement);
  w.key("mobile_antialiasing").value(p.MobileAntialiasing);
  w.key("vsync").value(p.VSync);
  w.key("low_memory").value(p.LowMemory);
  w.key("texture_compression").value(p.TextureCompression);
  w.endObject();
  return w.take();
}

base::Status savePreferences(const std::string& path, const clientPreferences& p) {
  if (path.empty()) return {};
  // The tests show that a failed write leaves the old file in place and removes the temporary file
  // this prefix names.
  return saveClientConfig(path, encodePreferences(p), ".preferences-");
}

// ---- Setters of the game object --------------------------------------------------------

void Game::readPreferences() {
  loadedPreferences loaded = loadPreferences(options.preferencesPath);
  // The error is only logged; the game starts with the defaults.
  if (loaded.err) base::logf("Read preferences: {} (the default preferences are used)", loaded.err->text());
  // The launch overrides live only in the in-memory record until the next save, which then stores
  // them.
  preferences = applyLaunchOverrides(std::move(loaded.preferences), options);
}

base::Status Game::writePreferences() { return savePreferences(options.preferencesPath, preferences); }

namespace {

// The common tail of every setter: save, and report a failure without undoing the change.
void savePreferenceChange(Game& g) {
  // The new value is not reverted when the save fails, so it stays in use for the rest of the
  // session.
  if (auto saved = g.writePreferences(); !saved) g.showErrorDialog("Could not save preferences", saved.error());
}

}  // namespace

// Every setter follows the same order: record, ui flag, panel check, any side effect, and the save
// last.
void Game::setTreeMovement(bool on) {
  preferences.TreeMovement = on;
  ui.treeMovement = on;
  checkPreference(panels.treeMovement, on);
  savePreferenceChange(*this);
}

void Game::setMobileAntialiasing(bool on) {
  preferences.MobileAntialiasing = on;
  ui.mobileAntialiasing = on;
  checkPreference(panels.mobileAntialiasing, on);
  ui.portrait.portrait3D = false;  // the 3D equipment portrait is drawn again
  savePreferenceChange(*this);
}

void Game::setVSync(bool on) {
  preferences.VSync = on;
  ui.vsync = on;
  checkPreference(panels.vsync, on);
  // Applied to the window at once, unlike texture compression.
  engine::setVsync(on);
  savePreferenceChange(*this);
}

void Game::setToggleWalk(bool on) {
  preferences.ToggleWalk = on;
  ui.toggleWalk = on;
  checkPreference(panels.toggleWalk, on);
  // Clears any latched toggle, so the new mode starts out not walking.
  walkToggled = false;
  savePreferenceChange(*this);
}

void Game::setToggleCrouch(bool on) {
  preferences.ToggleCrouch = on;
  ui.toggleCrouch = on;
  checkPreference(panels.toggleCrouch, on);
  // As for walking, the latched crouch is cleared when the mode changes.
  crouchToggled = false;
  savePreferenceChange(*this);
}

void Game::setLowMemory(bool on) {
  preferences.LowMemory = on;
  ui.lowMemory = on;
  checkPreference(panels.lowMemory, on);
  // Switched off after the world renderer released its artwork sources, a resize brings
  // them back.
  if (!on && terrain && terrain->sourcesReleased) artworkResize.requestRestore();
  savePreferenceChange(*this);
}

void Game::setTextureCompression(bool on) {
  preferences.TextureCompression = on;  // the renderer takes it at the next launch
  ui.textureCompression = on;
  checkPreference(panels.textureCompression, on);
  savePreferenceChange(*this);
}

void Game::setLightSpeechBubbles(bool on) {
  preferences.LightSpeechBubbles = on;
  ui.lightSpeechBubbles = on;
  checkPreference(panels.lightSpeechBubbles, on);
  savePreferenceChange(*this);
}

}  // namespace client
