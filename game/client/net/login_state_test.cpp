/*
 * Tests the login.json helpers against real files in scratch folders. Saving normalises the name,
 * makes missing folders owner-only and leaves only the target file. Invalid names and failing
 * writes leave the old file as it was. Loading maps contents to names or errors and reads only
 * small regular files. The former configuration folder is consulted when the file is missing, and
 * the default path depends on the options and XDG_CONFIG_HOME.
 */
#include "game/client/net/login_state.h"

#include "game/client/client_testing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace client {
namespace {

using namespace client::testsupport;

TEST(LoginState, SaveNormalisesAndLeavesOnlyTheFile) {
  scratch tmp("save");
  const fs::path dir = tmp.dir;
  const fs::path path = dir / "a" / "b" / "login.json";  // missing folders are made
  // The padded mixed-case name must come out trimmed and lower-cased in the file.
  ASSERT_TRUE(saveLoginName(path.string(), "  Alice_1 "));
  EXPECT_EQ(slurp(path), R"({"player_name":"alice_1"})");
  // Only login.json remains, so no temporary file was left beside it.
  EXPECT_EQ(listing(path.parent_path()), std::vector<std::string>{"login.json"});
  struct stat st {};
  ASSERT_EQ(::stat((dir / "a").c_str(), &st), 0);
  // Both folders created on the way get mode 0700.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((dir / "a" / "b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A second save replaces the file.
  ASSERT_TRUE(saveLoginName(path.string(), std::string(24, 'z')));
  // Twenty-four characters pass here, while twenty-five fail in the invalid-name test.
  EXPECT_EQ(slurp(path), R"({"player_name":")" + std::string(24, 'z') + R"("})");
  EXPECT_EQ(listing(path.parent_path()), std::vector<std::string>{"login.json"});

  EXPECT_TRUE(saveLoginName("", "alice"));  // nothing to remember
}

TEST(LoginState, InvalidNamesLeaveTheFileAlone) {
  scratch tmp("invalid");
  const fs::path path = tmp.dir / "login.json";
  ASSERT_TRUE(saveLoginName(path.string(), "bob"));
  // Rejected names: two characters (three pass), a hyphen, twenty-five characters, and blanks that
  // normalise to empty.
  for (std::string name : {std::string("ab"), std::string("al-ice"), std::string(25, 'x'), std::string("   ")}) {
    auto s = saveLoginName(path.string(), name);
    ASSERT_FALSE(s) << name;
    EXPECT_EQ(s.error().text(), "invalid player name");
  }
  // None of the failed saves touched the stored file.
  EXPECT_EQ(slurp(path), R"({"player_name":"bob"})");
}

TEST(LoginState, FailedSaveKeepsTheOldFile) {
  scratch tmp("failed");
  const fs::path dir = tmp.dir;
  const fs::path path = dir / "login.json";
  ASSERT_TRUE(saveLoginName(path.string(), "bob"));

  // Writes fail past 4 bytes: the temporary file cannot take the JSON.
  auto s = withWritesFailingPast(4, [&] { return saveLoginName(path.string(), "carol"); });

  ASSERT_FALSE(s);
  // Only the "write " part of the error text is checked, not the rest of its wording.
  EXPECT_NE(s.error().text().find("write "), std::string::npos) << s.error().text();
  // The old contents survive because the target is replaced only by a rename after a full write.
  EXPECT_EQ(slurp(path), R"({"player_name":"bob"})");
  EXPECT_EQ(listing(dir), std::vector<std::string>{"login.json"});  // the temporary is gone

  // A folder that cannot be made: a file stands in the way.
  std::ofstream(dir / "plain") << "x";
  // dir/plain is a file, so it cannot be made into a folder and the save must report an error.
  auto blocked = saveLoginName((dir / "plain" / "login.json").string(), "carol");
  ASSERT_FALSE(blocked);
  // Neither a folder nor a temporary file was left behind by the blocked save.
  EXPECT_EQ(listing(dir), (std::vector<std::string>{"login.json", "plain"}));
}

TEST(LoginState, Load) {
  scratch tmp("load");
  const fs::path dir = tmp.dir;
  // Each case writes content, then expects either want or an error whose text starts with err.
  struct Case {
    std::string name, content, want, err;
  } cases[] = {
      {"stored name", R"({"player_name":"Bob","other":1})", "bob", ""},
      {"padded name", R"({"PLAYER_NAME":" Dave "})", "dave", ""},
      {"empty object", "{}", "", "invalid remembered player name"},
      {"bad name", R"({"player_name":"a-b"})", "", "invalid remembered player name"},
      {"wrong kind", R"({"player_name":5})", "", "json: "},
      {"not JSON", "{", "", "json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / "login.json";
    // The same path is truncated for each case, so every case replaces the previous content.
    std::ofstream(path, std::ios::trunc) << c.content;
    auto got = loadLoginName(path.string());
    if (c.err.empty()) {
      ASSERT_TRUE(got) << got.error().text();
      EXPECT_EQ(*got, c.want);
    } else {
      ASSERT_FALSE(got);
      // rfind(c.err, 0) == 0 is a prefix test; "json" matches any error text that begins with it.
      EXPECT_EQ(got.error().text().rfind(c.err, 0), 0u) << got.error().text();
    }
  }
  // A missing file is not an error but an empty name.
  auto none = loadLoginName((dir / "missing.json").string());
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, "");
  EXPECT_EQ(loadLoginName("").value(), "");
}

// Only a regular file of at most 64 KiB is read; anything else reads as no remembered name
// (and is logged), without blocking on a FIFO or reading a device without end.
TEST(LoginState, OnlySmallRegularFilesAreRead) {
  scratch tmp("kinds");
  const fs::path dir = tmp.dir;
  // padded(n) pads the JSON with spaces to exactly n bytes so the size limit can be hit exactly; n
  // must be at least the JSON's length.
  auto padded = [](std::size_t size) {
    std::string json = R"({"player_name":"gale"})";
    return json + std::string(size - json.size(), ' ');
  };
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> make;
    std::string want;
  } cases[] = {
      {"exactly 64 KiB", [&](const fs::path& p) { std::ofstream(p) << padded(maxLoginStateSize); }, "gale"},
      {"a link to a regular file",
       [&](const fs::path& p) {
         std::ofstream(dir / "real.json") << padded(100);
         // The symlink to a regular file is followed and read.
         fs::create_symlink(dir / "real.json", p);
       },
       "gale"},
      {"one byte more", [&](const fs::path& p) { std::ofstream(p) << padded(maxLoginStateSize + 1); }, ""},
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, ""},
      {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, ""},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / "login.json";
    // remove_all clears whatever kind of node the previous case left, including the folder.
    fs::remove_all(path);
    c.make(path);
    const auto began = std::chrono::steady_clock::now();
    auto got = loadLoginName(path.string());
    // The load is timed from just before the call, so one that lingers on the FIFO or device fails
    // here.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
    // Every kind loads successfully; the rejected kinds yield an empty name.
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(*got, c.want);
  }
}

TEST(LoginState, FormerFolderFallback) {
  scratch tmp("config");
  const fs::path config = tmp.dir;
  // XDG_CONFIG_HOME points at the scratch folder, so defaultLoginStatePath resolves under it.
  scopedEnv xdg("XDG_CONFIG_HOME", config.string());
  const std::string path = defaultLoginStatePath({});
  EXPECT_EQ(path, (config / "brackwold" / "login.json").string());

  // Missing in both folders: nothing remembered.
  EXPECT_EQ(loadLoginName(path).value(), "");
  // Missing in brackwold: the former folder answers.
  fs::create_directories(config / "quillMarshes");
  std::ofstream(config / "quillMarshes" / "login.json") << R"({"player_name":"Erin"})";
  // With the new folder's file missing, the normalised name comes from the former folder.
  EXPECT_EQ(loadLoginName(path).value(), "erin");
  // Only for the configuration files themselves.
  std::ofstream(config / "quillMarshes" / "other.json") << "x";
  // The fallback does not extend to other file names, so this read fails.
  EXPECT_FALSE(readClientConfig((config / "brackwold" / "other.json").string()));
  // Once saved, brackwold wins.
  ASSERT_TRUE(saveLoginName(path, "frank"));
  // After the save, the new folder's file exists and is read ahead of the former one.
  EXPECT_EQ(loadLoginName(path).value(), "frank");
}

TEST(LoginState, DefaultPath) {
  scopedEnv xdg("XDG_CONFIG_HOME", "/cfg");
  EXPECT_EQ(defaultLoginStatePath({}), "/cfg/brackwold/login.json");
  // Each of the three special modes turns remembering off.
  EXPECT_EQ(defaultLoginStatePath({.Dev = true}), "");
  EXPECT_EQ(defaultLoginStatePath({.Preview = true}), "");
  EXPECT_EQ(defaultLoginStatePath({.Screenshot = "shot.png"}), "");
  scopedEnv relative("XDG_CONFIG_HOME", "relative/cfg");
  // A relative XDG_CONFIG_HOME gives no configuration folder, so the path is empty.
  EXPECT_EQ(defaultLoginStatePath({}), "");  // logged as "Remember player name: ..."
}

}  // namespace
}  // namespace client
