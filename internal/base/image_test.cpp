/*
 * Table tests of the image primitives, the file-system helpers and one JSON binding rule. Colour
 * conversions are checked against hand-computed premultiplied values, and rectangles against each
 * containment edge. Rasters are checked for stride, offset and adopted buffers, and
 * PremultipliedCopy for converted, packed output. Paths and a MemoryFS tree are checked against
 * the NotExist kind, and fixed arrays against short, long and mistyped input.
 */
#include <gtest/gtest.h>

#include "internal/base/fs.h"
#include "internal/base/image.h"
#include "internal/base/json.h"

namespace base {
namespace {

TEST(Color, ConvertsLikeThePremultipliedConversion) {
  struct Case {
    Color in;
    Model to;
    Color want;
  } cases[] = {
      {Color::nrgba(255, 0, 0, 128), Model::RGBA, Color::rgba(128, 0, 0, 128)},
      {Color::rgba(128, 0, 0, 128), Model::NRGBA, Color::nrgba(255, 0, 0, 128)},
      {Color::rgba(10, 0, 0, 20), Model::NRGBA, Color::nrgba(127, 0, 0, 20)},
      {Color::rgba(0, 0, 0, 0), Model::NRGBA, Color::nrgba(0, 0, 0, 0)},
      {Color::gray(200), Model::NRGBA, Color::nrgba(200, 200, 200, 255)},
      {Color::nrgba(0, 0, 0, 0), Model::Gray, Color::gray(0)},
      {Color::nrgba(255, 255, 255, 255), Model::Gray, Color::gray(255)},
      {Color::nrgba(255, 0, 0, 255), Model::Gray, Color::gray(76)},
  };
  // A failure prints the input's r and alpha, enough to tell the cases apart.
  for (const auto& c : cases) EXPECT_EQ(c.in.convert(c.to), c.want) << int(c.in.r) << " " << int(c.in.a);
}

TEST(Rectangle, In) {
  // Each false case pushes exactly one edge of outer one pixel outward.
  const Rectangle outer{-2, 0, 4, 3};
  struct Case {
    Rectangle r;
    bool want;
  } cases[] = {
      {outer, true},           {{-1, 1, 3, 2}, true},  {{-3, 0, 4, 3}, false}, {{-2, 0, 5, 3}, false},
      {{-2, -1, 4, 3}, false}, {{-2, 0, 4, 4}, false}, {{9, 9, 9, 12}, true},  // empty: in every rectangle
  };
  for (const auto& c : cases) EXPECT_EQ(c.r.in(outer), c.want) << c.r.str();
}

TEST(Raster, BoundsOffsetsAndAdoption) {
  // A 3 by 3 raster at (2,3): stride 3*4 = 12, 36 bytes.
  NRGBA img(Rectangle{2, 3, 5, 6});
  EXPECT_EQ(img.Stride, 12);
  EXPECT_EQ(img.Pix.size(), 36u);
  // The offset of (4,5) is (5-3)*12 + (4-2)*4 = 32; +3 is its alpha, the last byte.
  img.Pix[img.PixOffset(4, 5) + 3] = 9;
  EXPECT_EQ(img.At(4, 5), Color::nrgba(0, 0, 0, 9));
  // x = 5 is the exclusive right edge, so it reads as transparent.
  EXPECT_EQ(img.At(5, 5), Color::nrgba(0, 0, 0, 0));
  EXPECT_EQ(img.Bounds().str(), "(2,3)-(5,6)");

  auto [owner, pix] = adoptBytes(std::string("\x01\x02\x03\x04", 4));
  // Stride 2 over four bytes: (1,1) is offset 1*2+1 = 3, the fourth byte.
  Gray g(Rectangle{0, 0, 2, 2}, pix, 2, owner);
  EXPECT_EQ(g.At(1, 1), Color::gray(4));
  EXPECT_EQ(g.At(-1, 0), Color::gray(0));
}

TEST(Raster, PremultipliedCopy) {
  // A straight picture is converted; the copy keeps its bounds and packs its rows.
  NRGBA straight(Rectangle{2, 3, 4, 5});
  const std::uint8_t px[4] = {255, 0, 0, 128};
  // (3,4) is the bottom-right pixel; straight red at alpha 128 premultiplies to red 128.
  std::copy_n(px, 4, &straight.Pix[straight.PixOffset(3, 4)]);
  const RGBA a = PremultipliedCopy(straight);
  EXPECT_EQ(a.Rect, straight.Rect);
  EXPECT_EQ(a.Stride, 8);
  EXPECT_EQ(a.At(3, 4), Color::rgba(128, 0, 0, 128));
  EXPECT_EQ(a.At(2, 3), Color::rgba(0, 0, 0, 0));

  // A premultiplied view into a wider raster is copied as it stands, only its own pixels.
  auto [owner, pix] = adoptBytes(std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 12));
  // One pixel wide but stride 8, so the copy must take bytes 1-4 and 9-12 and pack them.
  const RGBA wide(Rectangle{0, 0, 1, 2}, pix, 8, owner);
  const RGBA b = PremultipliedCopy(wide);
  EXPECT_EQ(std::vector<std::uint8_t>(b.Pix.begin(), b.Pix.end()), (std::vector<std::uint8_t>{1, 2, 3, 4, 9, 10, 11, 12}));

  // A zeroed grey pixel becomes opaque black.
  EXPECT_EQ(PremultipliedCopy(Gray(Rectangle{0, 0, 1, 1})).At(0, 0), Color::rgba(0, 0, 0, 255));
  // A default raster has empty bounds, so the copy returns before touching any row.
  EXPECT_TRUE(PremultipliedCopy(NRGBA()).Pix.empty());
}

TEST(FS, ValidPathAndMemoryTree) {
  struct Case {
    const char* name;
    bool valid;
  } cases[] = {{".", true},     {"a", true},       {"a/b.png", true}, {"", false},    {"/a", false},  {"a/", false},
               {"a//b", false}, {"a/../b", false}, {"./a", false},    {"a/.", false}, {"\xff", false}};
  for (const auto& c : cases) EXPECT_EQ(fs::ValidPath(c.name), c.valid) << c.name;

  // "shaders" opens as a folder only because a file lies under it; the prefix "shader" does not
  // exist.
  fs::MemoryFS tree({{"shaders/terrain.glsl", "void main(){}"}, {"a.txt", "abc"}});
  EXPECT_EQ(*tree.ReadFile("a.txt"), "abc");
  auto f = tree.Open("shaders/terrain.glsl");
  ASSERT_TRUE(f);
  EXPECT_EQ((*f)->Stat()->name, "terrain.glsl");
  EXPECT_EQ(*fs::ReadAll(**f), "void main(){}");
  EXPECT_TRUE((*f)->Close());
  EXPECT_TRUE(tree.Open("."));
  EXPECT_TRUE((*tree.Open("shaders"))->Stat()->dir);
  // Invalid paths such as "../a.txt" or "" report NotExist, as the MemoryFS contract says.
  for (const char* missing : {"b.txt", "shader", "../a.txt", ""}) {
    auto e = tree.Open(missing);
    ASSERT_FALSE(e);
    EXPECT_TRUE(e.error().is(ErrorKind::NotExist)) << missing;
  }
  EXPECT_EQ(tree.ReadFile("b.txt").error().text(), "open b.txt: file does not exist");
}

TEST(Json, FixedArraysSkipExtraAndZeroMissing) {
  // Starting at 7 shows that a missing element is zeroed, not kept.
  std::array<int, 2> a{7, 7};
  ASSERT_TRUE(json::readValue(*json::parse("[1]"), a, "x"));
  EXPECT_EQ(a, (std::array<int, 2>{1, 0}));
  ASSERT_TRUE(json::readValue(*json::parse(R"([3, 4, "skipped"])"), a, "x"));
  EXPECT_EQ(a, (std::array<int, 2>{3, 4}));
  // An object, or an element that is not an integer, fails the whole read.
  EXPECT_FALSE(json::readValue(*json::parse(R"({"a":1})"), a, "x"));
  EXPECT_FALSE(json::readValue(*json::parse(R"([1.5])"), a, "x"));
}

}  // namespace
}  // namespace base
