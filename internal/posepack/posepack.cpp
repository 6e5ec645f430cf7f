/*
 * Finds the smallest power-of-two page that holds every pose, and where each pose goes on it. Pack
 * checks the sizes and lists every power-of-two page at least as wide and tall as the largest pose
 * whose area covers the total. It sorts those pages by area, then longer side, then width, and
 * builds three orders of the pose indices. For each page in turn it tries place with each order
 * and returns the first success. place runs MaxRects with best-short-side-fit over a list of free
 * rectangles that it splits and prunes after each placement.
 */
#include "internal/posepack/posepack.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace posepack {
namespace {

struct size {
  int w, h;
  // Area in 64 bits, like the page areas and totals it sits beside; longer is the first order's
  // main key.
  std::int64_t area() const { return std::int64_t{w} * h; }
  int longer() const { return std::max(w, h); }
};

// Half-open rectangles: sharing only an edge, as when a.x1 equals b.x0, is not an overlap.
bool overlaps(const base::Rectangle& a, const base::Rectangle& b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// Also true when a equals b, a case the pruning below has to break by index.
bool inside(const base::Rectangle& a, const base::Rectangle& b) {
  return a.x0 >= b.x0 && a.y0 >= b.y0 && a.x1 <= b.x1 && a.y1 <= b.y1;
}

// One MaxRects attempt for one order on one page; the placements by input index.
std::optional<std::vector<base::Rectangle>> place(const std::vector<size>& poses, const std::vector<int>& order,
                                                  int pageW, int pageH) {
  std::vector<base::Rectangle> placed(poses.size());
  std::vector<base::Rectangle> free{{0, 0, pageW, pageH}};
  for (int index : order) {
    const size p = poses[static_cast<std::size_t>(index)];
    // best is the index in free of the chosen rectangle, -1 while none fits; bestShort and
    // bestLong are its leftover sides.
    int best = -1;
    int bestShort = 0, bestLong = 0;
    for (int k = 0; k < static_cast<int>(free.size()); ++k) {
      const base::Rectangle& f = free[static_cast<std::size_t>(k)];
      if (f.dx() < p.w || f.dy() < p.h) continue;
      const int lw = f.dx() - p.w, lh = f.dy() - p.h;
      // Example: a 100x60 pose in a 128x64 free rectangle leaves 28 and 4, so s is 4 and l is 28.
      const int s = std::min(lw, lh), l = std::max(lw, lh);
      bool better = best < 0;
      if (!better) {
        const base::Rectangle& b = free[static_cast<std::size_t>(best)];
        // Smaller short leftover wins, then smaller long leftover, then the higher rectangle, then
        // the one further left, so the choice is deterministic.
        if (s != bestShort) {
          better = s < bestShort;
        } else if (l != bestLong) {
          better = l < bestLong;
        } else if (f.y0 != b.y0) {
          better = f.y0 < b.y0;
        } else {
          better = f.x0 < b.x0;
        }
      }
      if (better) best = k, bestShort = s, bestLong = l;
    }
    // No free rectangle holds this pose, so the whole attempt fails and Pack moves on to the next
    // order or page.
    if (best < 0) return std::nullopt;
    const base::Rectangle& at = free[static_cast<std::size_t>(best)];
    // The pose goes at the top-left corner of the chosen free rectangle.
    const base::Rectangle r{at.x0, at.y0, at.x0 + p.w, at.y0 + p.h};
    placed[static_cast<std::size_t>(index)] = r;

    // Split every free rectangle the placement overlaps into its parts outside it.
    std::vector<base::Rectangle> next;
    next.reserve(free.size() + 4);
    for (const base::Rectangle& f : free) {
      if (!overlaps(f, r)) {
        next.push_back(f);
        continue;
      }
      // The strips of f left of, right of, above and below r; they may overlap one another, as
      // MaxRects allows. A strip with no room, such as the left one when r starts at f.x0, is
      // empty and dropped.
      const base::Rectangle parts[] = {
          {f.x0, f.y0, r.x0, f.y1}, {r.x1, f.y0, f.x1, f.y1}, {f.x0, f.y0, f.x1, r.y0}, {f.x0, r.y1, f.x1, f.y1}};
      for (const auto& part : parts)
        if (!part.empty()) next.push_back(part);
    }
    // Prune rectangles inside another; of identical ones the earlier stays.
    free.clear();
    // Quadratic in the list size. A rectangle inside a different one is dropped; of exact
    // duplicates only the lowest index stays, so an equal pair does not drop both.
    for (std::size_t i = 0; i < next.size(); ++i) {
      bool drop = false;
      for (std::size_t j = 0; j < next.size() && !drop; ++j) {
        if (i == j || !inside(next[i], next[j])) continue;
        drop = !(next[i] == next[j]) || j < i;
      }
      if (!drop) free.push_back(next[i]);
    }
  }
  // Each index of order has its placement here; the orders Pack passes hold every input index
  // once.
  return placed;
}

}  // namespace

base::Result<Page> Pack(const std::vector<base::Rectangle>& poses) {
  // An empty list has no largest pose and no page to choose.
  if (poses.empty()) return base::failf("posepack: no poses");
  std::vector<size> sizes;
  sizes.reserve(poses.size());
  int maxW = 0, maxH = 0;
  std::int64_t total = 0;
  for (const auto& r : poses) {
    // Only the size is kept and the offset is dropped; 64-bit subtraction cannot overflow for any
    // int corners before the range check.
    const std::int64_t w = std::int64_t{r.x1} - r.x0, h = std::int64_t{r.y1} - r.y0;
    if (w <= 0 || h <= 0 || w > kMaxPage || h > kMaxPage)
      return base::failf("posepack: invalid pose size ({},{})", w, h);
    sizes.push_back({static_cast<int>(w), static_cast<int>(h)});
    maxW = std::max(maxW, static_cast<int>(w));
    maxH = std::max(maxH, static_cast<int>(h));
    total += w * h;  // at most 2^26 per pose; the list would need 2^37 poses to overflow
  }

  struct page {
    int w, h;
  };
  std::vector<page> pages;
  // Sides run 1, 2, 4 up to 8192, fourteen values each. Covering the total area is needed for a
  // page but does not prove the poses fit, so place still decides.
  for (int w = 1; w <= kMaxPage; w *= 2)
    for (int h = 1; h <= kMaxPage; h *= 2)
      if (w >= maxW && h >= maxH && std::int64_t{w} * h >= total) pages.push_back({w, h});
  // Example: two 100x100 poses exclude 128x128 (area 16384 < 20000); 128x256 and 256x128 tie on
  // area and longer side, so the narrower 128x256 is tried first.
  std::sort(pages.begin(), pages.end(), [](page a, page b) {
    const std::int64_t aa = std::int64_t{a.w} * a.h, ba = std::int64_t{b.w} * b.h;
    if (aa != ba) return aa < ba;
    if (std::max(a.w, a.h) != std::max(b.w, b.h)) return std::max(a.w, a.h) < std::max(b.w, b.h);
    return a.w < b.w;
  });

  std::vector<int> input(sizes.size());
  for (std::size_t k = 0; k < input.size(); ++k) input[k] = static_cast<int>(k);
  // stable_sort keeps input order among poses the comparator ties, so each order and the result
  // are the same on every run.
  auto ordered = [&](auto before) {
    std::vector<int> o = input;
    std::stable_sort(o.begin(), o.end(), [&](int a, int b) { return before(sizes[a], sizes[b]); });
    return o;
  };
  // Longest side first, largest area first, tallest first; all three are tried on a page before
  // any larger page.
  const std::vector<int> orders[] = {
      ordered([](size a, size b) {
        if (a.longer() != b.longer()) return a.longer() > b.longer();
        return a.area() > b.area();
      }),
      ordered([](size a, size b) {
        if (a.area() != b.area()) return a.area() > b.area();
        return a.longer() > b.longer();
      }),
      ordered([](size a, size b) {
        if (a.h != b.h) return a.h > b.h;
        return a.w > b.w;
      }),
  };

  for (const page& p : pages) {
    for (const auto& order : orders) {
      if (auto placed = place(sizes, order, p.w, p.h)) return Page{p.w, p.h, std::move(*placed)};
    }
  }
  // Either every listed page failed or no page was listed, as when the total area is above 8192
  // squared.
  return base::failf("posepack: poses exceed {}x{} page", kMaxPage, kMaxPage);
}

}  // namespace posepack
