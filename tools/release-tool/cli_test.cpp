/*
 * Runs the built release-tool program as a child process and checks its exit status, its whole
 * standard output and the start of its standard error. The cases cover refused command lines,
 * paths that are not release folders, the help text under each of its spellings, and a sample
 * release that is written and then verified. `releaseTool` puts the program's path before the
 * arguments, gives each run sixty seconds and turns a failure to start or finish the process into
 * an exception. One scratch folder holds every path the test uses and is removed at the end.
 */
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "game/buildinfo/buildinfo.h"
#include "internal/subprocess/subprocess.h"

namespace releasetool {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

subprocess::Outcome releaseTool(std::vector<std::string> args) {
  // The callers pass only the command's own arguments; the program's path becomes argv[0] here.
  args.insert(args.begin(), RELEASE_TOOL_PROGRAM);
  auto r = subprocess::run(args, 60s);
  // A process that could not be run throws, so the test fails instead of comparing an empty
  // outcome.
  if (!r) throw std::runtime_error(r.error().text());
  return *r;
}

TEST(ReleaseTool, CommandLine) {
  std::string scratch = (fs::temp_directory_path() / "release-tool-cli-XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX in place, so `scratch` then names the folder it made.
  ASSERT_NE(::mkdtemp(scratch.data()), nullptr);
  const std::string empty = scratch + "/empty", file = scratch + "/file", missing = scratch + "/missing";
  fs::create_directory(empty);
  std::ofstream(file) << "not a release";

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
    // The standard error is streamed on failure, so a wrong status shows the tool's own message.
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
  }

  for (const char* help : {"help", "-h", "--help"}) {
    const auto r = releaseTool({help});
    EXPECT_EQ(r.status, 0) << help;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.starts_with("usage: release-tool COMMAND PATH\n")) << r.out;
    // Each command's help line starts after a newline with two spaces, the name, its argument and
    // a space, so "server OUT" cannot match inside another sentence.
    for (const char* command : {"\n  sample OUT ", "\n  verify DIR ", "\n  server OUT ", "\n  help "}) {
      EXPECT_NE(r.out.find(command), std::string::npos) << command;
    }
  }

  // The sample release, written and verified as scripts/run does.
  const std::string release = scratch + "/release";
  const auto wrote = releaseTool({"sample", release});
  EXPECT_EQ(wrote.status, 0) << wrote.err;
  EXPECT_EQ(wrote.out, fmt::format("wrote release {} to {}\n", buildinfo::Release(), release));
  const auto verified = releaseTool({"verify", release});
  EXPECT_EQ(verified.status, 0) << verified.err;
  EXPECT_EQ(verified.out, "ok\n");
  fs::remove_all(scratch);
}

}  // namespace
}  // namespace releasetool
