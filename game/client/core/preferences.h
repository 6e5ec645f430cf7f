#pragma once
// The player's preferences: `clientPreferences`, stored as one compact JSON object in
// "preferences.json" ("dev-preferences.json" for the development login) in the configuration
// folder (folders.h), read over the defaults and saved atomically.
//
// Reading never fails the start: a missing file gives the defaults, an unreadable or
// malformed one the defaults with the error (the game object logs it), and a stored key
// binding that is not allowed drops that action's entry so it falls back to its defaults.
// Preview and screenshot runs read and write no preferences (their path is empty).
//
// Launch overrides: `half-vram`, `mobile-aa` and `vsync` replace `texture_compression`,
// `mobile_antialiasing` and `vsync` in the record in use. A save writes the record in use,
// so an override given for this launch is stored as soon as any preference changes.

#include <array>
#include <map>
#include <optional>
#include <string>

#include "game/client/core/options.h"
#include "internal/base/error.h"

namespace client {

// A control's name in the key-binding table ("move_north", "chat", ...).
using controlAction = std::string;

// The stored preferences with the key bindings; fields in the order of the file's keys.
struct clientPreferences {
  bool LightSpeechBubbles = false;                              // "light_speech_bubbles"
  bool ToggleWalk = false;                                      // "toggle_walk"
  bool ToggleCrouch = false;                                    // "toggle_crouch"
  std::map<controlAction, std::array<std::string, 2>> Keybinds;  // "keybinds", omitted when empty
  bool TreeMovement = true;                                     // "tree_movement"
  bool MobileAntialiasing = true;                               // "mobile_antialiasing"
  bool VSync = true;                                            // "vsync"
  bool LowMemory = false;                                       // "low_memory"
  bool TextureCompression = false;                              // "texture_compression"

  // The action's two binding names: its stored entry, else its defaults, else two empty
  // names for an action that is not a control (keybinds.cpp).
  std::array<std::string, 2> bindings(const controlAction& action) const;
  // Changes one slot of an action (keybinds.cpp); does not save.
  base::Status setBinding(const controlAction& action, int slot, const std::string& name);

  friend bool operator==(const clientPreferences&, const clientPreferences&) = default;
};

// The largest preferences file read; a larger one (or one that is not a regular file) is
// unreadable and the defaults apply.
inline constexpr std::size_t maxPreferencesSize = 64 * 1024;

// The preferences file of the options, or empty when the run keeps none (preview and
// screenshot runs, or an unknown configuration folder, logged as "Preferences: %v").
std::string defaultPreferencesPath(const Options& options);

// The preferences of the file over the defaults. The record is usable also with an error:
// it then holds the defaults (nothing of a partial decode).
struct loadedPreferences {
  clientPreferences preferences;
  std::optional<base::Error> err;
};
loadedPreferences loadPreferences(const std::string& path);

// The record with the launch overrides of the options applied.
clientPreferences applyLaunchOverrides(clientPreferences p, const Options& options);
// `loadPreferences` of the options' `preferencesPath`, the overrides applied.
loadedPreferences loadPreferencesForOptions(const Options& options);

// The file's bytes: compact JSON, keys in the record's order, "keybinds" left out when
// empty, its actions sorted.
std::string encodePreferences(const clientPreferences& p);
// Writes the record atomically; nothing for an empty path.
base::Status savePreferences(const std::string& path, const clientPreferences& p);

}  // namespace client
