/*
 * Tests the packer's two contracts. Allocations come out exactly the requested size, stay inside
 * the page and never overlap. Freeing restores room, either merging back into one page-sized
 * rectangle or making a freed slot reusable.
 */
#include "engine/atlas_internal.h"

#include <gtest/gtest.h>

#include <vector>

namespace engine::detail {
namespace {

TEST(Packer, AllocationsDoNotOverlapAndFreeingMergesBack) {
  Packer p(64, 64);
  std::vector<Packer::Node*> nodes;
  const int sizes[][2] = {{10, 10}, {30, 5}, {54, 8}, {1, 1}, {20, 40}, {7, 13}, {33, 9}};
  for (auto& s : sizes) {
    Packer::Node* n = p.allocate(s[0], s[1]);
    ASSERT_NE(n, nullptr) << s[0] << "x" << s[1];
    const Rect r = Packer::rect(n);
    EXPECT_EQ(r.width(), s[0]);
    EXPECT_EQ(r.height(), s[1]);
    EXPECT_TRUE((Rect{0, 0, 64, 64}).contains(r));
    for (Packer::Node* other : nodes) EXPECT_TRUE(Packer::rect(other).intersect(r).empty());
    nodes.push_back(n);
  }
  // 65 is wider than the page, and 0 fails allocate's side check, so both return null.
  EXPECT_EQ(p.allocate(65, 1), nullptr);
  EXPECT_EQ(p.allocate(0, 4), nullptr);
  EXPECT_FALSE(p.empty());
  for (Packer::Node* n : nodes) p.free(n);
  EXPECT_TRUE(p.empty());
  EXPECT_NE(p.allocate(64, 64), nullptr) << "the whole page is one rectangle again";
}

TEST(Packer, FillsUpAndReusesFreedRoom) {
  Packer p(32, 32);
  std::vector<Packer::Node*> nodes;
  for (int i = 0; i < 16; ++i) {
    Packer::Node* n = p.allocate(8, 8);
    ASSERT_NE(n, nullptr) << i;
    nodes.push_back(n);
  }
  EXPECT_EQ(p.allocate(8, 8), nullptr);
  // Sixteen 8x8 squares cover the 32x32 page exactly, so every leaf is used and no sibling of
  // nodes[5] is a free leaf. Freeing therefore merges nothing, and the next 8x8 search lands in
  // that same slot.
  p.free(nodes[5]);
  Packer::Node* again = p.allocate(8, 8);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Packer::rect(again), Packer::rect(nodes[5]));
}

}  // namespace
}  // namespace engine::detail
