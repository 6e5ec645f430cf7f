// release-tool run as a user runs it: its help, its refusals, the sample written and
// verified, and verify on releases whose catalogue document is not one JSON value with only
// white space around it.

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fmt/core.h>

#include "game/assetpack/pack_testing.h"
#include "game/assetpack/release.h"
#include "game/buildinfo/buildinfo.h"
#include "internal/subprocess/subprocess.h"
#include "tools/release-tool/sample.h"

namespace releasetool {
namespace {

using namespace assetpack::test;
namespace fs = std::filesystem;

// Runs the tool with the arguments to its end.
subprocess::Outcome releaseTool(std::vector<std::string> args) {
  // The program path goes first, as the child's argument zero.
  args.insert(args.begin(), RELEASE_TOOL_PROGRAM);
  // A safety net only: writing the sample takes over a minute under ThreadSanitizer.
  auto r = subprocess::run(args, std::chrono::minutes(10));
  // Only a failure to run the child at all throws, which fails the test; a nonzero exit is
  // returned as an outcome for the cases to check.
  if (!r) throw std::runtime_error(r.error().text());
  return *r;
}

TEST(ReleaseTool, CommandLine) {
  // mkdtemp replaces the trailing XXXXXX in place, so it is given the string's own writable
  // buffer.
  std::string scratch = (fs::temp_directory_path() / "release-tool-cli-XXXXXX").string();
  ASSERT_NE(::mkdtemp(scratch.data()), nullptr);
  // Three kinds of non-release path: an empty folder, a plain file and a path never created.
  const std::string empty = scratch + "/empty", file = scratch + "/file", missing = scratch + "/missing";
  fs::create_directory(empty);
  std::ofstream(file) << "not a release";

  // Refusals of a bad path exit with status 1, and usage errors exit with status 2. Standard
  // output must match exactly, while standard error need only begin with err.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;  // the whole of standard output and the start of standard error
  } cases[] = {
      {{"verify", empty}, 1, "", "release-tool: not a release folder: " + empty + "\n"},
      {{"verify", file}, 1, "", "release-tool: not a release folder: " + file + "\n"},
      {{"verify", missing}, 1, "", "release-tool: not a release folder: " + missing + "\n"},
      {{"frob", "x"}, 2, "", "release-tool: unknown command \"frob\"\nRun 'release-tool help' for the commands.\n"},
      {{}, 2, "", "release-tool: no command given\n"},
      {{"verify"}, 2, "", "release-tool: verify takes one argument, DIR\n"},
      {{"sample", file}, 1, "", "release-tool: " + file + " exists and is not a release folder\n"},
  };
  for (const auto& c : cases) {
    const auto r = releaseTool(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
  }

  // Each of the three spellings must print the usage to standard output only and exit 0.
  for (const char* help : {"help", "-h", "--help"}) {
    const auto r = releaseTool({help});
    EXPECT_EQ(r.status, 0) << help;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.starts_with("usage: release-tool COMMAND PATH\n")) << r.out;
    // Each command is searched with a leading newline and two spaces and a trailing space, so it
    // must begin a line of the usage.
    for (const char* command : {"\n  sample OUT ", "\n  verify DIR ", "\n  server OUT ", "\n  help "}) {
      EXPECT_NE(r.out.find(command), std::string::npos) << command;
    }
  }

  // The sample release, written and verified as scripts/run does.
  const std::string release = scratch + "/release";
  // scratch/release does not exist yet, so sample creates it rather than meeting the "exists and
  // is not a release folder" refusal.
  const auto wrote = releaseTool({"sample", release});
  EXPECT_EQ(wrote.status, 0) << wrote.err;
  EXPECT_EQ(wrote.out, fmt::format("wrote release {} to {}\n", buildinfo::Release(), release));
  const auto verified = releaseTool({"verify", release});
  EXPECT_EQ(verified.status, 0) << verified.err;
  EXPECT_EQ(verified.out, "ok\n");
  // If releaseTool throws before this point, the scratch folder is left behind.
  fs::remove_all(scratch);
}

TEST(Verify, CatalogMustBeOneJSONValue) {
  TempDir dir;
  // The sample is written with the build's own release number, so the tool accepts it as current.
  const auto release = static_cast<std::uint64_t>(buildinfo::Release());
  ASSERT_TRUE(sampleRelease(release).write(dir.path()));
  std::string catalog;
  {
    // The scope closes the loaded release before the catalog pack is rewritten under it.
    auto rel = assetpack::LoadRelease(dir.path());
    ASSERT_TRUE(rel) << rel.error().text();
    auto text = rel->Readers.at("catalog.pak")->Decode("release.json");
    ASSERT_TRUE(text) << text.error().text();
    catalog = textOf(*text);
    rel->Close();
  }
  using namespace std::string_literals;
  // Only the catalog as written and the catalog padded with white space must verify. The
  // byte-order mark, a NUL, a second copy and stray text must each fail. The "\0"s literals keep
  // the NUL, where a plain "\0" would append nothing.
  struct Case {
    const char* name;
    std::string json;
    bool ok;
  } cases[] = {
      {"as written", catalog, true},
      {"white space around", " \n" + catalog + "\r\n\t ", true},
      {"byte-order mark", "\xef\xbb\xbf" + catalog, false},
      {"NUL and a second document", catalog + "\0"s + catalog, false},
      {"NUL at the end", catalog + "\0"s, false},
      {"a second document", catalog + catalog, false},
      {"stray text", catalog + "\nok", false},
  };
  for (const auto& c : cases) {
    // Each case overwrites the catalog in the same folder, so no case depends on another's
    // catalog.
    assetpack::test::writeCatalog(dir.path(), release, c.json);
    const auto r = releaseTool({"verify", dir.path()});
    EXPECT_EQ(r.status, c.ok ? 0 : 1) << c.name << ": " << r.err;
    if (c.ok) {
      EXPECT_EQ(r.out, "ok\n") << c.name;
    } else {
      // A refusal must name the folder and the JSON parser's invalid-character error.
      EXPECT_TRUE(r.err.starts_with("release-tool: verify " + dir.path() + ": json: invalid character")) << c.name
                                                                                                          << ": " << r.err;
    }
  }
}

}  // namespace
}  // namespace releasetool
