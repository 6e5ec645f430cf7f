/*
 * Tests the process-wide area file system before and after a release is installed. UsePacks
 * changes global state for the rest of the program, so this one test covers both phases in order.
 */
#include "game/areas/areas.h"

#include <gtest/gtest.h>

#include "game/assetpack/pack_testing.h"

namespace areas {
namespace {

using namespace assetpack::test;

// Runs first: nothing exists before a release is installed, then the release's areas do.
TEST(AreaFiles, BeforeAndAfterInstallation) {
  // Before installation every name fails as not existing, including "." and a parent path.
  for (const char* name : {"lantern-woodlands/area.json", ".", "../x"}) {
    auto f = AreaFiles().Open(name);
    ASSERT_FALSE(f) << name;
    EXPECT_TRUE(f.error().is(base::ErrorKind::NotExist)) << name;
  }
  EXPECT_TRUE(AreaFiles().ReadFile("lantern-woodlands/area.json").error().is(base::ErrorKind::NotExist));

  TempDir dir;
  writeRelease(dir.path(), 8,
               {{"areas.pak",
                 {jsonItem("areas/lantern-woodlands/area.json", R"({"id": "lantern-woodlands"})"),
                  jsonItem("assets/shadow.glsl", "not an area")}}});
  auto release = assetpack::LoadRelease(dir.path());
  ASSERT_TRUE(release) << release.error().text();
  UsePacks(*release);
  // The pack path "areas/lantern-woodlands/area.json" is served as "lantern-woodlands/area.json".
  EXPECT_EQ(*AreaFiles().ReadFile("lantern-woodlands/area.json"), R"({"id": "lantern-woodlands"})");
  auto missing = AreaFiles().Open("lantern-woodlands/masks.png");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is(base::ErrorKind::NotExist));
  EXPECT_EQ(missing.error().text(), "open lantern-woodlands/masks.png: file does not exist");
  // Climbing out of the namespace with ".." is an invalid argument. The asset's bare name is
  // simply not found, so files outside "areas/" cannot be reached.
  EXPECT_TRUE(AreaFiles().Open("../assets/shadow.glsl").error().is(base::ErrorKind::InvalidArgument));
  EXPECT_TRUE(AreaFiles().Open("shadow.glsl").error().is(base::ErrorKind::NotExist));
}

}  // namespace
}  // namespace areas
