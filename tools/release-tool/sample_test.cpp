/*
 * Tests that the sample release and a sized release write to a fresh temporary directory, reopen
 * with the same number and pass Verify. The sample test also checks the entry kinds, image format
 * and codec pairs, and name prefixes; the sized test checks the pack count and spread of sizes.
 */
#include <stdlib.h>

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "game/assetpack/release.h"
#include "tools/release-tool/sample.h"
#include "tools/release-tool/sized.h"

namespace releasetool {
namespace {

using namespace assetpack;

struct TempDir {
  std::string path;
  // mkdtemp replaces the trailing XXXXXX of path in place, so path must stay a writable template;
  // the destructor removes the directory with everything written under it.
  TempDir() {
    path = (std::filesystem::temp_directory_path() / "release-tool-XXXXXX").string();
    if (::mkdtemp(path.data()) == nullptr) throw std::runtime_error("mkdtemp");
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

TEST(Sample, OpensAndVerifies) {
  TempDir dir;
  ASSERT_TRUE(sampleRelease(8).write(dir.path));
  auto rel = OpenInstalled(dir.path, 8);
  ASSERT_TRUE(rel) << rel.error().text();
  EXPECT_TRUE(rel->Verify());

  // Every pixel format with both codecs, JSON documents and a sample, under both namespaces.
  std::set<std::pair<int, int>> images;
  std::set<int> kinds;
  bool assets = false, areas = false;
  for (const auto& [pack, reader] : rel->Readers) {
    for (const Entry& e : reader->Entries()) {
      kinds.insert(e.Kind);
      // Each (pixel format, codec) pair counts once, however many images share it.
      if (e.Kind == KindImage) images.insert({e.Pixel, e.Codec});
      assets |= e.Name.starts_with("assets/");
      areas |= e.Name.starts_with("areas/");
    }
  }
  EXPECT_EQ(images.size(), 10u);
  EXPECT_EQ(kinds, (std::set<int>{KindMetadata, KindSample, KindImage}));
  EXPECT_TRUE(assets && areas);
  EXPECT_GE(rel->Catalog.Packs.size(), 1u);
}

TEST(Sized, ManyPacksOfMixedSizes) {
  TempDir dir;
  ASSERT_TRUE(writeSizedRelease(dir.path, 3, 4u << 20, 12));
  auto rel = OpenInstalled(dir.path, 3);
  ASSERT_TRUE(rel) << rel.error().text();
  EXPECT_EQ(rel->Catalog.Packs.size(), 12u);
  std::int64_t total = 0, smallest = INT64_MAX, largest = 0;
  for (const PackInfo& p : rel->Catalog.Packs) {
    total += p.Size;
    smallest = std::min(smallest, p.Size);
    largest = std::max(largest, p.Size);
  }
  // The pack sizes must sum to within 10% of the 4 MiB requested, and the largest must exceed four
  // times the smallest.
  EXPECT_NEAR(static_cast<double>(total), 4 << 20, 0.1 * (4 << 20));
  EXPECT_GT(largest, 4 * smallest);
  EXPECT_TRUE(rel->Verify());
}

}  // namespace
}  // namespace releasetool
