// Writes the seed corpus of the preferences fuzz target into the folder named by argv[1]:
// the defaults as the game writes them, files with key bindings (their own, swapped, mouse
// buttons, unbound slots), names that may not be bound, an action that is no control, keys
// in other letter case, null values and a damaged file.

#include <cstdio>
#include <fstream>
#include <string>

#include "game/client/core/preferences.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  client::clientPreferences bound;
  bound.ToggleWalk = true;
  bound.LowMemory = true;
  bound.Keybinds["move_north"] = {"ArrowUp", "W"};
  bound.Keybinds["attack"] = {"MouseRight", "Space"};
  bound.Keybinds["chat"] = {"T", ""};
  bound.Keybinds["interact"] = {"MouseLeft", "F"};
  const struct {
    const char* name;
    std::string text;
  } seeds[] = {
      {"defaults.json", client::encodePreferences({})},
      {"bound.json", client::encodePreferences(bound)},
      {"refused.json",
       R"({"keybinds": {"walk": ["Escape", "Shift"], "move_west": ["MouseLeft", "A"], "crouch": ["Control", "Nope"]}})"},
      {"other.json", R"({"Keybinds": {"dance": ["K", "L"], "MOVE_EAST": ["D", null]}, "VSYNC": false, "vsync": true,)"
                     R"( "tree_movement": null, "unknown": [1, 2, {"a": 3}]})"},
      {"damaged.json", R"({"toggle_walk": "yes", "keybinds": {"chat": ["Enter"]}})"},
  };
  for (const auto& s : seeds) {
    std::ofstream out(dir + "/" + s.name, std::ios::binary);
    out << s.text;
    if (!out) return 1;
  }
  return 0;
}
