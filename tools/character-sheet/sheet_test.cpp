#include "tools/character-sheet/sheet.h"

#include <gtest/gtest.h>

#include "engine/window_testing.h"
#include "tools/release-tool/sample_install.h"

namespace charactersheet {
namespace {

// The figure's pixels in a cell: everything that is not the background.
struct silhouette {
  int minX = 1 << 20, maxX = -1, minY = 1 << 20, maxY = -1;
  std::vector<std::pair<int, int>> pixels;  // x, y within the cell
  int width() const { return maxX - minX + 1; }
  int height() const { return maxY - minY + 1; }
  // The mean x of the pixels in rows y0 (inclusive) to y1 (exclusive).
  double meanX(int y0, int y1) const {
    double sum = 0, n = 0;
    for (auto [x, y] : pixels) {
      if (y >= y0 && y < y1) sum += x, n += 1;
    }
    return n > 0 ? sum / n : 0;
  }
};

silhouette figureIn(const sheet& s, int row, int facing) {
  const engine::Rect cell = s.cell(row, facing);
  auto px = s.image.readPixels(cell);
  EXPECT_TRUE(px.has_value());
  silhouette out;
  for (int y = 1; y + 1 < cell.height(); ++y) {
    for (int x = 1; x + 1 < cell.width(); ++x) {
      const std::uint8_t* p = &(*px)[static_cast<std::size_t>((y * cell.width() + x) * 4)];
      const int d = std::abs(p[0] - background.r) + std::abs(p[1] - background.g) + std::abs(p[2] - background.b);
      if (d < 24) continue;
      out.pixels.push_back({x, y});
      out.minX = std::min(out.minX, x), out.maxX = std::max(out.maxX, x);
      out.minY = std::min(out.minY, y), out.maxY = std::max(out.maxY, y);
    }
  }
  return out;
}

class CharacterSheetTest : public engine::testing::GpuTest {};

TEST_F(CharacterSheetTest, TheRangersSilhouetteTurnsWithTheFacing) {
  releasetool::installSample();
  auto s = drawSheet("ranger", "mesh.json", 2, {"idle", "walk"});
  ASSERT_TRUE(s.has_value()) << s.error().text();
  ASSERT_EQ(s->clips, (std::vector<std::string>{"idle", "walk"}));
  std::array<silhouette, 8> idle;
  for (int f = 0; f < 8; ++f) {
    idle[static_cast<std::size_t>(f)] = figureIn(*s, 0, f);
    const silhouette& fig = idle[static_cast<std::size_t>(f)];
    ASSERT_FALSE(fig.pixels.empty()) << "facing " << f;
    EXPECT_GT(fig.height(), 1.5 * fig.width()) << "a standing figure, facing " << f;
    EXPECT_GT(fig.height(), s->cellHeight / 2) << "facing " << f;
  }
  // Shoulders are wider than the body is deep: front and back views are wide, side views
  // narrow.
  for (int side : {2, 6}) {
    for (int wide : {0, 4}) {
      EXPECT_GT(idle[static_cast<std::size_t>(wide)].width(), 1.4 * idle[static_cast<std::size_t>(side)].width())
          << wide << " against " << side;
    }
  }
  // Seen from the side, the feet point the way the figure faces: east, then west.
  auto toes = [](const silhouette& fig) {
    const int foot = fig.maxY - fig.height() / 20, head = fig.minY + fig.height() / 10;
    return fig.meanX(foot, fig.maxY + 1) - fig.meanX(fig.minY, head);
  };
  EXPECT_GT(toes(idle[2]), 2);
  EXPECT_LT(toes(idle[6]), -2);
  // The walk differs from the idle pose in every facing.
  for (int f = 0; f < 8; ++f) {
    const silhouette walk = figureIn(*s, 1, f);
    EXPECT_NE(walk.pixels, idle[static_cast<std::size_t>(f)].pixels) << "facing " << f;
  }
  EXPECT_FALSE(drawSheet("ranger", "mesh.json", 2, {"swim"}).has_value());
  EXPECT_FALSE(drawSheet("ranger", "mesh-axe.json", 2).has_value());
}

TEST(CharacterSheet, UsageErrors) {
  const char* none[] = {"character-sheet"};
  EXPECT_EQ(run(1, const_cast<char**>(none)), 2);
  const char* partial[] = {"character-sheet", "--family", "ranger", "--out"};
  EXPECT_EQ(run(4, const_cast<char**>(partial)), 2);
  const char* help[] = {"character-sheet", "-h"};
  EXPECT_EQ(run(2, const_cast<char**>(help)), 0);
  const char* missing[] = {"character-sheet", "--assets", "/nonexistent", "--family", "ranger", "--out", "/tmp/x.png"};
  EXPECT_EQ(run(7, const_cast<char**>(missing)), 1) << "no release there";
}

}  // namespace
}  // namespace charactersheet
