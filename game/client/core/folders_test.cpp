/*
 * Tests the folder rules against fake platforms built from maps and strings, so every operating
 * system's rule runs on any host. The table tests call the pure functions directly. The last test
 * instead goes through the host platform, pointing XDG_CONFIG_HOME at a scratch folder, so it
 * relies on the Linux rule for finding the configuration folder.
 */
#include "game/client/core/folders.h"

#include <gtest/gtest.h>

#include <map>

#include "game/client/client_testing.h"

namespace client {
namespace {

using namespace client::testsupport;

// A platform with the given environment, home and executable.
platform fake(std::string os, std::map<std::string, std::string> env, std::string home = "", std::string exe = "",
              std::string arch = "amd64") {
  // A name missing from the map reads as "", and an empty home or executable makes that lookup
  // fail, as an unset variable would.
  platform p;
  p.os = std::move(os);
  p.arch = std::move(arch);
  // The map and the strings are captured by value, so the lookups outlive the arguments.
  p.env = [env](std::string_view name) {
    auto it = env.find(std::string(name));
    return it == env.end() ? std::string() : it->second;
  };
  p.home = [home]() -> base::Result<std::string> {
    if (home.empty()) return base::failf("$HOME is not defined");
    return home;
  };
  p.executable = [exe]() -> base::Result<std::string> {
    if (exe.empty()) return base::failf("no executable path");
    return exe;
  };
  return p;
}

std::string dataDir(const platform& p) { return platformDataDir(p.os, p.arch, p.env, p.home, p.executable); }

TEST(Folders, DataFolderPerPlatform) {
  // Notable rows: a relative home is ignored, so "linux relative home" falls through to the
  // executable's folder and gives "/opt/bw/bin/data". "C:Local" is drive-relative, so with no home
  // the Windows row uses the executable's "D:\Games\Brackwold". A home named Data outside the
  // container is not taken for the container. freebsd has no rule, so its XDG_DATA_HOME is ignored
  // and the executable decides.
  struct Case {
    const char* name;
    platform p;
    std::string want;
  } cases[] = {
      {"js", fake("js", {}, "/home/a"), "data"},
      {"wasm", fake("linux", {}, "/home/a", "", "wasm"), "data"},
      {"linux xdg", fake("linux", {{"XDG_DATA_HOME", " /xdg/data\n"}}, "/home/a"), "/xdg/data/brackwold"},
      {"linux relative xdg", fake("linux", {{"XDG_DATA_HOME", "xdg"}}, "/home/a"), "/home/a/.local/share/brackwold"},
      {"linux home", fake("linux", {}, "/home/a/"), "/home/a/.local/share/brackwold"},
      {"linux relative home", fake("linux", {}, "home/a", "/opt/bw/bin/brackwold"), "/opt/bw/bin/data"},
      {"linux nothing", fake("linux", {}), "data"},
      {"windows local", fake("windows", {{"LOCALAPPDATA", "C:\\Users\\a\\AppData\\Local"}}, "C:\\Users\\a"),
       "C:\\Users\\a\\AppData\\Local\\brackwold"},
      {"windows relative local", fake("windows", {{"LOCALAPPDATA", "AppData"}}, "C:\\Users\\a"),
       "C:\\Users\\a\\AppData\\Local\\brackwold"},
      {"windows drive-relative", fake("windows", {{"LOCALAPPDATA", "C:Local"}}, "", "D:\\Games\\Brackwold\\brackwold.exe"),
       "D:\\Games\\Brackwold\\data"},
      {"windows unc", fake("windows", {{"LOCALAPPDATA", "\\\\host\\share\\Local"}}), "\\\\host\\share\\Local\\brackwold"},
      {"darwin", fake("darwin", {}, "/Users/a"), "/Users/a/Library/Containers/com.brackwold.client"},
      {"darwin container", fake("darwin", {}, "/Users/a/Library/Containers/com.brackwold.client/Data"),
       "/Users/a/Library/Containers/com.brackwold.client"},
      {"darwin other data", fake("darwin", {}, "/Users/a/Data"), "/Users/a/Data/Library/Containers/com.brackwold.client"},
      {"other os", fake("freebsd", {{"XDG_DATA_HOME", "/xdg"}}, "/home/a", "/usr/local/bin/brackwold"),
       "/usr/local/bin/data"},
  };
  // The case name is streamed after each check, so a failing row can be identified.
  for (const auto& c : cases) EXPECT_EQ(dataDir(c.p), c.want) << c.name;
}

TEST(Folders, ConfigAndCacheFolders) {
  struct Case {
    const char* name;
    platform p;
    std::string config, cache;  // "!" + text: the error
  } cases[] = {
      {"linux xdg", fake("linux", {{"XDG_CONFIG_HOME", "/cfg"}, {"XDG_CACHE_HOME", "/cache"}, {"HOME", "/h"}}), "/cfg",
       "/cache"},
      {"linux home", fake("linux", {{"HOME", "/h"}}), "/h/.config", "/h/.cache"},
      {"linux relative", fake("linux", {{"XDG_CONFIG_HOME", "c"}, {"XDG_CACHE_HOME", "k"}, {"HOME", "/h"}}),
       "!path in $XDG_CONFIG_HOME is relative", "!path in $XDG_CACHE_HOME is relative"},
      {"linux none", fake("linux", {}), "!neither $XDG_CONFIG_HOME nor $HOME are defined",
       "!neither $XDG_CACHE_HOME nor $HOME are defined"},
      {"windows", fake("windows", {{"AppData", "C:\\R"}, {"LocalAppData", "C:\\L"}}), "C:\\R", "C:\\L"},
      {"windows none", fake("windows", {}), "!%AppData% is not defined", "!%LocalAppData% is not defined"},
      {"darwin", fake("darwin", {{"HOME", "/Users/a"}}), "/Users/a/Library/Application Support",
       "/Users/a/Library/Caches"},
  };
  // A failure becomes "!" plus its text, so success and error compare in one string column. The
  // "linux relative" row shows that a relative XDG variable is an error even when HOME is set.
  auto shown = [](const base::Result<std::string>& r) { return r ? *r : "!" + r.error().text(); };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(userConfigDir(c.p)), c.config) << c.name;
    EXPECT_EQ(shown(userCacheDir(c.p)), c.cache) << c.name;
  }
}

TEST(Folders, AssetStorage) {
  // HOME is given both as a variable and as the home lookup, because the data folder uses the
  // lookup while the cache folder reads the variable.
  const platform linux = fake("linux", {{"HOME", "/h"}}, "/h");
  auto a = assetStorageDirectories("", linux);
  EXPECT_EQ(a.cache, "/h/.local/share/brackwold/assets");
  // The data folder's "assets" and the user cache's "/h/.cache/brackwold/assets" differ, so the
  // former folder is kept.
  EXPECT_EQ(a.former, "/h/.cache/brackwold/assets");
  // With asset-cache there is nothing to import from.
  auto b = assetStorageDirectories("/big/disk", linux);
  EXPECT_EQ(b.cache, "/big/disk");
  EXPECT_EQ(b.former, "");
  // The same folder twice is no former folder; an unknown cache folder neither.
  auto c = assetStorageDirectories("", fake("linux", {{"HOME", "/h"}, {"XDG_CACHE_HOME", "/d"}, {"XDG_DATA_HOME", "/d"}}, "/h"));
  EXPECT_EQ(c.cache, "/d/brackwold/assets");
  EXPECT_EQ(c.former, "");
  // The relative XDG_CACHE_HOME makes userCacheDir fail, while the home lookup alone still yields
  // the data folder.
  auto d = assetStorageDirectories("", fake("linux", {{"XDG_CACHE_HOME", "rel"}}, "/h"));
  EXPECT_EQ(d.cache, "/h/.local/share/brackwold/assets");
  EXPECT_EQ(d.former, "");
  // Both spellings are set because the data folder reads LOCALAPPDATA and the cache folder reads
  // LocalAppData; both lead to "C:\L\brackwold\assets".
  auto w = assetStorageDirectories("", fake("windows", {{"LOCALAPPDATA", "C:\\L"}, {"LocalAppData", "C:\\L"}}));
  EXPECT_EQ(w.cache, "C:\\L\\brackwold\\assets");
  EXPECT_EQ(w.former, "");  // the cache folder itself
}

TEST(Folders, Paths) {
  // The elements are joined as "/a//b/../c/./d"; cleaning then drops the empty element and ".",
  // and ".." cancels "b".
  EXPECT_EQ(joinPath("linux", {"/a/", "b/../c", "", "./d"}), "/a/c/d");
  // On a relative path, nothing is left for the second ".." to cancel, so it stays.
  EXPECT_EQ(joinPath("linux", {"a", "../.."}), "..");
  EXPECT_EQ(joinPath("windows", {"C:/Users", "x\\y"}), "C:\\Users\\x\\y");
  EXPECT_TRUE(isAbsolutePath("linux", "/x"));
  EXPECT_FALSE(isAbsolutePath("linux", "x"));
  EXPECT_TRUE(isAbsolutePath("windows", "C:\\x"));
  EXPECT_FALSE(isAbsolutePath("windows", "C:x"));
  EXPECT_FALSE(isAbsolutePath("windows", "\\x"));
  EXPECT_TRUE(isAbsolutePath("windows", "\\\\host\\share"));
}

TEST(Folders, FormerFolderIsReadWhileTheCurrentOneLacksTheFile) {
  scratch tmp("folders");
  // The host's configuration folder becomes the scratch folder, so "brackwold" and "quillMarshes"
  // under it are the current and former folders.
  scopedEnv xdg("XDG_CONFIG_HOME", tmp.dir.string());
  const fs::path current = tmp.dir / "brackwold", former = tmp.dir / "quillMarshes";
  spit(former / "preferences.json", "old");
  spit(former / "dev-preferences.json", "dev");
  spit(former / "other.json", "x");

  // The current folder holds no such file, so the former copy is read.
  EXPECT_EQ(readClientConfig((current / "preferences.json").string()).value(), "old");
  // Only login.json and preferences.json, and only directly in the configuration folder.
  EXPECT_TRUE(readClientConfig((current / "dev-preferences.json").string()).error().is(base::ErrorKind::NotExist));
  EXPECT_TRUE(readClientConfig((current / "other.json").string()).error().is(base::ErrorKind::NotExist));
  EXPECT_TRUE(readClientConfig((current / "sub" / "preferences.json").string()).error().is(base::ErrorKind::NotExist));
  // Missing in both: the former folder's not-found error.
  auto none = readClientConfig((current / "login.json").string());
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().is(base::ErrorKind::NotExist));
  // The text names the former folder, which shows the error comes from the fallback read.
  EXPECT_NE(none.error().text().find("quillMarshes"), std::string::npos) << none.error().text();

  // Once the current folder has the file, it wins; the former copy stays.
  ASSERT_TRUE(saveClientConfig((current / "preferences.json").string(), "new", ".preferences-"));
  EXPECT_EQ(readClientConfig((current / "preferences.json").string()).value(), "new");
  EXPECT_EQ(slurp(former / "preferences.json"), "old");
}

}  // namespace
}  // namespace client
