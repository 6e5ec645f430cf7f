/*
 * Builds a current and an older sample release in a temporary folder, writes the server files for
 * the current one, and checks that both routes rebuild the current release file for file. The full
 * archive is unpacked, and the patch is applied to the older release. In both cases the result
 * must match the current folder's file digests exactly.
 */
#include "tools/release-tool/assetserver.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "game/assetpack/install.h"
#include "game/assetpack/patch.h"
#include "game/assetpack/release.h"
#include "tools/release-tool/sample.h"

namespace releasetool {
namespace {

using namespace assetpack;
namespace fs = std::filesystem;

struct Folder {
  std::string path;
  Folder() {
    path = (fs::temp_directory_path() / "assetserver-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so it writes through path.data(); a failure
    // throws rather than going on without a folder.
    if (::mkdtemp(path.data()) == nullptr) throw std::runtime_error("mkdtemp");
  }
  // Removes the folder recursively, along with everything the test wrote under it.
  ~Folder() { fs::remove_all(path); }
};

// The files of a folder with their digests.
std::map<std::string, std::string> digests(const std::string& folder) {
  std::map<std::string, std::string> out;
  // Only the folder's direct entries are hashed, keyed by file name, so the compared maps ignore
  // the folder path.
  for (const auto& e : fs::directory_iterator(folder)) out[e.path().filename()] = FileHash(e.path())->hex;
  return out;
}

// What the server offers for the sample release rebuilds it exactly, by the full archive
// and by the patch from the older sample release.
TEST(AssetServer, SampleFiles) {
  Folder dir;
  const std::string current = dir.path + "/8", older = dir.path + "/7", served = dir.path + "/www";
  fs::create_directories(current);
  fs::create_directories(older);
  fs::create_directories(served);
  ASSERT_TRUE(sampleRelease(8).write(current));
  ASSERT_TRUE(olderSampleRelease(7).write(older));
  // The older folder must open as installed release 7 before it can serve as the patch base.
  ASSERT_TRUE(OpenInstalled(older, 7));

  auto m = writeServerFiles(served, current, {older});
  ASSERT_TRUE(m) << m.error().text();
  std::ifstream text(served + "/manifest.json");
  auto back = readDownloadManifest(std::string(std::istreambuf_iterator<char>(text), {}));
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_TRUE(back->Validate());
  EXPECT_EQ(back->CatalogSHA256, FileHash(current + "/catalog.pak")->hex);
  ASSERT_EQ(back->Patches.size(), 1u);
  const PatchDownload& p = back->Patches[0];
  EXPECT_EQ(p.Name, "patch-7-8.pak");
  EXPECT_EQ(p.Base, 7u);
  EXPECT_EQ(p.BaseCatalog, FileHash(older + "/catalog.pak")->hex);
  // The patch must be smaller than the full archive, which holds only when many entries are reused
  // from release 7.
  EXPECT_LT(p.Size, back->Full.Size);

  ASSERT_TRUE(unpack(served + "/assets.zip", dir.path + "/full"));
  EXPECT_EQ(digests(dir.path + "/full"), digests(current));
  auto s = ApplyPatch(older, served + "/" + p.Name, dir.path + "/patched");
  ASSERT_TRUE(s) << s.error().text();
  EXPECT_EQ(digests(dir.path + "/patched"), digests(current));
}

}  // namespace
}  // namespace releasetool
