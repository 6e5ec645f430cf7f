// `release-tool verify` run as a user runs it, on releases whose catalogue document is not
// one JSON value with only white space around it.

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/assetpack/packtest.h"
#include "game/assetpack/release.h"
#include "game/buildinfo/buildinfo.h"
#include "internal/subprocess/subprocess.h"
#include "tools/release-tool/sample.h"

namespace releasetool {
namespace {

using namespace assetpack::test;

// Runs the tool with the arguments; its exit status and what it wrote (output, then errors).
std::pair<int, std::string> run(std::vector<std::string> args) {
  args.insert(args.begin(), RELEASE_TOOL_PROGRAM);
  auto r = subprocess::run(args, std::chrono::seconds(60));
  if (!r) return {-1, r.error().text()};
  return {r->status, r->out + r->err};
}

TEST(Verify, CatalogMustBeOneJSONValue) {
  TempDir dir;
  const auto release = static_cast<std::uint64_t>(buildinfo::Release());
  ASSERT_TRUE(sampleRelease(release).write(dir.path()));
  std::string catalog;
  {
    auto rel = assetpack::LoadRelease(dir.path());
    ASSERT_TRUE(rel) << rel.error().text();
    auto text = rel->Readers.at("catalog.pak")->Decode("release.json");
    ASSERT_TRUE(text) << text.error().text();
    catalog = textOf(*text);
    rel->Close();
  }
  using namespace std::string_literals;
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
    assetpack::test::writeCatalog(dir.path(), release, c.json);
    const auto [status, out] = run({"verify", dir.path()});
    EXPECT_EQ(status, c.ok ? 0 : 1) << c.name << ": " << out;
    if (c.ok) {
      EXPECT_EQ(out, "ok\n") << c.name;
    } else {
      EXPECT_NE(out.find("json: invalid character"), std::string::npos) << c.name << ": " << out;
    }
  }
}

}  // namespace
}  // namespace releasetool
