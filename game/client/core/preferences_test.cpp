/*
 * Checks how the preference record is read, written and placed, and how the game's setters keep it
 * saved. A case table drives loadPreferences over missing, partial, case-varied, null, malformed,
 * wrong-kind and binding-filled files, followed by the size and file-type limits. Further tests
 * pin the exact encoding, the atomic save with its folder mode, and a failed save leaving the old
 * file alone. They also cover the path chosen for each kind of run, and how launch overrides and
 * setters reach the stored file. Files live in per-test scratch folders through the spit, slurp
 * and listing helpers.
 */
#include "game/client/core/preferences.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "engine/window.h"
#include "game/client/client_testing.h"
#include "game/client/core/game.h"
#include "game/client/screens/ui_testing.h"

namespace client {

// Lets gtest print a mismatched record as its JSON encoding.
void PrintTo(const clientPreferences& p, std::ostream* os) { *os << encodePreferences(p); }

namespace {

using namespace client::testsupport;

// The default record's exact bytes; "keybinds" is absent because the map is empty.
const std::string defaultsJSON =
    R"({"light_speech_bubbles":false,"toggle_walk":false,"toggle_crouch":false,"tree_movement":true,)"
    R"("mobile_antialiasing":true,"vsync":true,"low_memory":false,"texture_compression":false})";

TEST(Preferences, Loading) {
  scratch tmp("prefs-load");
  const std::string path = (tmp.dir / "preferences.json").string();
  struct Case {
    const char* name;
    std::optional<std::string> file;  // none: no file
    std::function<void(clientPreferences&)> want;  // applied to the defaults
    std::string err;                  // start of the error text; empty: none
  } cases[] = {
      {"missing", std::nullopt, [](clientPreferences&) {}, ""},
      {"partial", R"({"vsync":false})", [](clientPreferences& p) { p.VSync = false; }, ""},
      {"every key",
       R"({"light_speech_bubbles":true,"toggle_walk":true,"toggle_crouch":true,"tree_movement":false,)"
       R"("mobile_antialiasing":false,"vsync":false,"low_memory":true,"texture_compression":true,"extra":[1]})",
       [](clientPreferences& p) {
         // Keybinds stays empty here, and the "extra" key in the file is ignored.
         p = {.LightSpeechBubbles = true, .ToggleWalk = true, .ToggleCrouch = true, .TreeMovement = false,
              .MobileAntialiasing = false, .VSync = false, .LowMemory = true, .TextureCompression = true};
       },
       ""},
      {"keys without regard to case", R"({"VSync":false,"Tree_Movement":false})",
       [](clientPreferences& p) { p.VSync = p.TreeMovement = false; }, ""},
      {"null", "null", [](clientPreferences&) {}, ""},
      {"null member", R"({"vsync":null})", [](clientPreferences&) {}, ""},
      {"malformed", R"({"vsync":false)", [](clientPreferences&) {}, path + ": "},
      {"wrong kind keeps nothing", R"({"tree_movement":false,"vsync":"off"})", [](clientPreferences&) {}, path + ": json"},
      {"not an object", "[]", [](clientPreferences&) {}, path + ": json: cannot read array"},
      {"trailing data", R"({"vsync":false} {})", [](clientPreferences&) {}, path + ": "},
      {"bindings",
       R"({"keybinds":{"walk":["MouseLeft",""],"chat":["Escape","Enter"],"move_north":["W","Nonsense"],)"
       R"("interact":["MouseRight","Space"],"attack":["MouseMiddle"],"crouch":["Backspace","C"],"map":["","N"]}})",
       [](clientPreferences& p) {
         // Walk, chat, move_north and crouch are dropped because each holds at least one name its
         // action may not take. Attack's single element leaves the second slot empty, and map
         // stays because its empty slot is skipped.
         p.Keybinds = {{"interact", {"MouseRight", "Space"}}, {"attack", {"MouseMiddle", ""}}, {"map", {"", "N"}}};
       },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the file a previous case wrote, so the "missing" case really has none.
    fs::remove(path);
    if (c.file) spit(path, *c.file);
    clientPreferences want;
    c.want(want);
    loadedPreferences got = loadPreferences(path);
    EXPECT_EQ(got.preferences, want);
    if (c.err.empty()) {
      EXPECT_FALSE(got.err) << got.err->text();
    } else {
      ASSERT_TRUE(got.err);
      // rfind at position 0 returning 0 checks that the text starts with c.err.
      EXPECT_EQ(got.err->text().rfind(c.err, 0), 0u) << got.err->text();
    }
  }
  EXPECT_EQ(loadPreferences("").preferences, clientPreferences{});

  // Too large, or not a regular file: the defaults, with the reason.
  spit(path, R"({"vsync":false,"pad":")" + std::string(maxPreferencesSize, 'x') + R"("})");
  loadedPreferences large = loadPreferences(path);
  EXPECT_EQ(large.preferences, clientPreferences{});
  ASSERT_TRUE(large.err);
  EXPECT_NE(large.err->text().find("larger than 65536 bytes"), std::string::npos) << large.err->text();
  fs::remove(path);
  // A folder at the path reads as not a regular file.
  fs::create_directories(path);
  loadedPreferences folder = loadPreferences(path);
  ASSERT_TRUE(folder.err);
  EXPECT_NE(folder.err->text().find("not a regular file"), std::string::npos) << folder.err->text();
}

TEST(Preferences, EncodingAndAtomicSave) {
  EXPECT_EQ(encodePreferences({}), defaultsJSON);
  clientPreferences p;
  p.Keybinds["chat"] = {"", "NumpadEnter"};
  p.Keybinds["attack"] = {"MouseRight", "<&>"};
  EXPECT_EQ(encodePreferences(p),
            R"({"light_speech_bubbles":false,"toggle_walk":false,"toggle_crouch":false,)"
            R"("keybinds":{"attack":["MouseRight","\u003c\u0026\u003e"],"chat":["","NumpadEnter"]},)"
            R"("tree_movement":true,"mobile_antialiasing":true,"vsync":true,"low_memory":false,"texture_compression":false})");

  // The "<&>" name would be dropped on load, so the pair is reset before the round trip.
  p.Keybinds["attack"] = {"MouseRight", ""};  // a pair that loads back
  scratch tmp("prefs-save");
  const fs::path path = tmp.dir / "cfg" / "brackwold" / "preferences.json";
  ASSERT_TRUE(savePreferences(path.string(), p));
  // Only the target file remains; no temporary is left behind.
  EXPECT_EQ(listing(path.parent_path()), std::vector<std::string>{"preferences.json"});
  struct stat st {};
  ASSERT_EQ(::stat(path.parent_path().c_str(), &st), 0);
  // The folders created on the way to the file get mode 0700.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(loadPreferences(path.string()).preferences, p);
  EXPECT_TRUE(savePreferences("", p));  // a run without a preferences file writes nothing
}

TEST(Preferences, FailedSaveKeepsTheOldFile) {
  scratch tmp("prefs-failed");
  const fs::path path = tmp.dir / "preferences.json";
  spit(path, "{}");
  // Writes fail past 4 bytes: the temporary file cannot take the JSON.
  auto s = withWritesFailingPast(4, [&] { return savePreferences(path.string(), clientPreferences{}); });
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().text().find("write "), std::string::npos) << s.error().text();
  EXPECT_EQ(slurp(path), "{}");
  EXPECT_EQ(listing(tmp.dir), std::vector<std::string>{"preferences.json"});  // the temporary is gone
}

TEST(Preferences, PathPerRun) {
  scratch tmp("prefs-path");
  // Pointing the configuration folder at scratch makes the expected paths predictable; a relative
  // value, set further down, gives an empty path.
  scopedEnv xdg("XDG_CONFIG_HOME", tmp.dir.string());
  const std::string dir = (tmp.dir / "brackwold").string();
  EXPECT_EQ(defaultPreferencesPath({}), dir + "/preferences.json");
  EXPECT_EQ(defaultPreferencesPath({.Dev = true}), dir + "/dev-preferences.json");
  EXPECT_EQ(defaultPreferencesPath({.Screenshot = "shot.png"}), "");
  EXPECT_EQ(defaultPreferencesPath({.Preview = true}), "");
  scopedEnv relative("XDG_CONFIG_HOME", "relative");
  EXPECT_EQ(defaultPreferencesPath({}), "");  // logged as "Preferences: ..."
}

// A game object over a preferences file with the given launch options.
struct prefsGame {
  // Declaration order matters here: tmp must exist before path is built from tmp.dir, and path
  // before the constructor body uses it.
  scratch tmp{"prefs-game"};
  fs::path path = tmp.dir / "preferences.json";
  std::unique_ptr<Game> g;
  explicit prefsGame(Options o, std::optional<std::string> file) {
    if (file) spit(path, *file);
    o.preferencesPath = path.string();
    g = std::make_unique<Game>(std::move(o));
    g->readPreferences();
  }
  // Reads the file back to see what was actually saved.
  clientPreferences stored() const { return loadPreferences(path.string()).preferences; }
};

TEST(Preferences, LaunchOverridesAreSavedWithTheRecordInUse) {
  // -vsync=false and -half-vram for this launch over a file that says otherwise.
  prefsGame t({.HalfVRAM = true, .VSync = false}, R"({"vsync":true,"texture_compression":false})");
  Game& g = *t.g;
  EXPECT_FALSE(g.preferences.VSync);
  EXPECT_TRUE(g.preferences.TextureCompression);
  EXPECT_TRUE(g.preferences.MobileAntialiasing);
  // Reading alone never writes, even when the overrides differ from the file.
  EXPECT_EQ(slurp(t.path), R"({"vsync":true,"texture_compression":false})");  // nothing written yet

  // Changing an unrelated preference saves the overrides along with it.
  g.setTreeMovement(false);  // another preference: the whole record in use is saved
  EXPECT_FALSE(g.ui.errorWindow);
  clientPreferences want;
  want.TreeMovement = false;
  want.VSync = false;
  want.TextureCompression = true;
  EXPECT_EQ(t.stored(), want);
  EXPECT_EQ(g.preferences, want);

  g.setVSync(true);  // the player's own choice of an overridden setting
  want.VSync = true;
  EXPECT_EQ(t.stored(), want);
}

TEST(Preferences, MalformedFileStaysUntilAPreferenceChanges) {
  // The malformed file gives the defaults plus the launch override and stays untouched until a
  // setter replaces it.
  prefsGame t({.MobileAntialiasing = false}, R"({"vsync":false,"tree_movement":)");
  Game& g = *t.g;
  EXPECT_TRUE(g.preferences.VSync);  // the defaults
  EXPECT_FALSE(g.preferences.MobileAntialiasing);
  EXPECT_EQ(slurp(t.path), R"({"vsync":false,"tree_movement":)");  // nothing written yet
  g.setToggleWalk(true);
  clientPreferences want;
  want.ToggleWalk = true;
  want.MobileAntialiasing = false;
  EXPECT_EQ(t.stored(), want);  // the defaults with the launch override and the change
}

TEST(Preferences, SettersApplyAndReportFailedSaves) {
  prefsGame t({}, std::nullopt);
  Game& g = *t.g;
  // Preset so the setters can be seen to reset these flags.
  g.walkToggled = g.crouchToggled = true;
  g.ui.portrait.portrait3D = true;
  g.setToggleWalk(true);
  g.setToggleCrouch(true);
  EXPECT_FALSE(g.walkToggled);
  EXPECT_FALSE(g.crouchToggled);
  EXPECT_TRUE(g.ui.toggleWalk && g.ui.toggleCrouch);
  g.setMobileAntialiasing(false);
  EXPECT_FALSE(g.ui.portrait.portrait3D);
  g.setVSync(false);
  EXPECT_FALSE(engine::vsync());
  g.setVSync(true);
  EXPECT_TRUE(engine::vsync());
  g.setLowMemory(true);
  g.setTextureCompression(true);
  EXPECT_TRUE(t.stored().LowMemory && t.stored().TextureCompression && t.stored().ToggleCrouch);

  // A save that cannot be written: the dialog, and the value stays in use.
  g.options.preferencesPath = (t.path / "not-a-folder" / "preferences.json").string();
  g.setTreeMovement(false);
  EXPECT_EQ(testsupport::dialogTitle(g), "Could not save preferences");
  EXPECT_FALSE(g.preferences.TreeMovement);
  EXPECT_TRUE(t.stored().TreeMovement);
}

}  // namespace
}  // namespace client
