#include "internal/assetutil/resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "internal/assetutil/resample_internal.h"
#include "internal/compacttex/compacttex.h"

namespace assetutil {

// ---------------------------------------------------------------------------------------
// Kernel, weights and byte conversion

double catmullRom(double t) {
  if (t < 1) return (1.5 * t - 2.5) * t * t + 1;
  return ((-0.5 * t + 2.5) * t - 4) * t + 2;
}

cropAxis croppedAxis(int n, int m, int start, int end) {
  cropAxis axis;
  const double scale = double(m) / double(n);
  double halfWidth = 2, argScale = 1;
  if (scale > 1) {
    halfWidth = 2 * scale;
    argScale = 1 / scale;
  }
  axis.samples.reserve(static_cast<std::size_t>(end - start));
  for (int x = start; x < end; ++x) {
    const double centre = (double(x) + 0.5) * scale - 0.5;
    // Both bounds lie within [0, m] once clamped, so the conversions are exact.
    const double lo = std::clamp(std::floor(centre - halfWidth), 0.0, double(m));
    const double hi = std::clamp(std::ceil(centre + halfWidth), lo, double(m));
    cropSample sample;
    sample.first = static_cast<int>(axis.contributions.size());
    double total = 0;
    for (int k = static_cast<int>(lo); k < static_cast<int>(hi); ++k) {
      const double t = std::abs((centre - double(k)) * argScale);
      if (t >= 2) continue;
      const double w = catmullRom(t);
      if (w == 0) continue;
      axis.contributions.push_back({k, w});
      total += w;
    }
    sample.last = static_cast<int>(axis.contributions.size());
    sample.inverse = 1 / total;
    axis.samples.push_back(sample);
  }
  return axis;
}

std::uint8_t cropByte(double v) {
  const double x = v * 65535 + 0.5;
  // Clamping before the conversion keeps it defined for any value (NaN gives 0); the
  // result is the same as converting first and clamping the integer to 0..65535.
  if (!(x >= 1)) return 0;
  if (x >= 65535) return 255;
  return static_cast<std::uint8_t>(static_cast<std::int32_t>(x) >> 8);
}

// ---------------------------------------------------------------------------------------
// Scaler state

struct CroppedScaler::State {
  base::Point source, destination;
  base::Rectangle crop;
  cropAxis horizontal, vertical;
  int firstRow = 0, lastRow = 0;

  // The horizontal weights as a dense table: every window column reads `taps` source
  // columns from columnStart[j] on (relative to firstColumn), with zero weights where the
  // column's contributions have gaps or end early. Adding a zero term leaves a sum as it
  // is, so the sums equal those over the contributions alone.
  int firstColumn = 0, lastColumn = 0, taps = 0;
  std::vector<std::int32_t> columnStart;
  std::vector<double> columnWeights, columnInverse;

  // Working memory: one widened source row (with `taps` zero pixels after the columns read)
  // and a ring of horizontal-pass rows deep enough for every window row's contributions;
  // for a compact source, the row decoded to straight colour before it is widened.
  int ringRows = 0;
  std::vector<double> widened, ring;
  base::NRGBA decodedRow;
  std::vector<const double*> rowPointers;
  std::vector<double> rowWeights;

  int windowWidth() const { return crop.x1 - crop.x0; }
  int windowHeight() const { return crop.y1 - crop.y0; }

  // Where source pixels come from: a 4-byte raster read row by row, a compact texture
  // decoded row by row, or a picture read pixel by pixel.
  struct sourcePixels {
    const base::Raster* raster = nullptr;
    bool straight = false;  // the raster's colour is not premultiplied
    const base::Image* picture = nullptr;
    const compacttex::Source* compact = nullptr;
  };

  // Writes the window into dst (which contains it) from the source picture whose top-left
  // is at origin in src; source pixels outside the source read as transparent.
  void run(base::RGBA& dst, const sourcePixels& src, base::Point origin);
  void widenRow(const sourcePixels& src, int y, int x0);
};

namespace {

base::Error invalidDimensions() { return base::Error("invalid cropped scaler dimensions"); }

// A rectangle's sides in 64 bits, so that no extent overflows.
std::int64_t rectWidth(const base::Rectangle& r) { return std::int64_t{r.x1} - r.x0; }
std::int64_t rectHeight(const base::Rectangle& r) { return std::int64_t{r.y1} - r.y0; }

// a * b * c as a count of elements, or false when it overflows or is out of reach.
bool elementCount(std::size_t a, std::size_t b, std::size_t c, std::size_t& out) {
  std::size_t ab = 0;
  return !__builtin_mul_overflow(a, b, &ab) && !__builtin_mul_overflow(ab, c, &out) &&
         out <= std::numeric_limits<std::size_t>::max() / 64;
}

// The source coordinates that an axis's window reads, [first, last), and the most that any
// one window coordinate reads; all 0 when no window coordinate reads any.
struct axisReach {
  int first = 0, last = 0, depth = 0;
};

axisReach reach(const cropAxis& axis) {
  axisReach r{std::numeric_limits<int>::max(), 0, 0};
  for (const auto& sample : axis.samples) {
    if (sample.first == sample.last) continue;
    const int lo = axis.contributions[sample.first].coordinate;
    const int hi = axis.contributions[sample.last - 1].coordinate + 1;
    r.first = std::min(r.first, lo);
    r.last = std::max(r.last, hi);
    r.depth = std::max(r.depth, hi - lo);
  }
  if (r.last == 0) r.first = 0;
  return r;
}

base::Result<std::unique_ptr<CroppedScaler::State>> buildState(base::Point destination, base::Point source,
                                                               const base::Rectangle& crop) {
  if (destination.x <= 0 || destination.y <= 0 || source.x <= 0 || source.y <= 0 || crop.empty() ||
      !crop.in({0, 0, destination.x, destination.y})) {
    return base::fail(invalidDimensions());
  }
  auto s = std::make_unique<CroppedScaler::State>();
  s->source = source;
  s->destination = destination;
  s->crop = crop;
  s->horizontal = croppedAxis(destination.x, source.x, crop.x0, crop.x1);
  s->vertical = croppedAxis(destination.y, source.y, crop.y0, crop.y1);

  // Rows the window reads, and the deepest span any one window row reads.
  const axisReach rows = reach(s->vertical);
  s->firstRow = rows.first;
  s->lastRow = rows.last;
  s->ringRows = rows.depth;

  // Columns the window reads and the dense horizontal table.
  const axisReach columns = reach(s->horizontal);
  s->firstColumn = columns.first;
  s->lastColumn = columns.last;
  s->taps = columns.depth;

  const std::size_t width = static_cast<std::size_t>(s->windowWidth());
  const std::size_t taps = static_cast<std::size_t>(s->taps);
  std::size_t tableSize = 0, ringSize = 0, widenedSize = 0;
  if (!elementCount(width, taps, 1, tableSize) ||
      !elementCount(width, static_cast<std::size_t>(s->ringRows), 4, ringSize) ||
      !elementCount(static_cast<std::size_t>(s->lastColumn - s->firstColumn) + taps, 4, 1, widenedSize)) {
    return base::fail(invalidDimensions());
  }
  s->columnStart.assign(width, 0);
  s->columnWeights.assign(tableSize, 0);
  s->columnInverse.assign(width, 0);
  for (std::size_t j = 0; j < width; ++j) {
    const auto& sample = s->horizontal.samples[j];
    s->columnInverse[j] = sample.inverse;
    if (sample.first == sample.last) continue;
    const int lo = s->horizontal.contributions[sample.first].coordinate;
    s->columnStart[j] = lo - s->firstColumn;
    for (int i = sample.first; i < sample.last; ++i) {
      const auto& c = s->horizontal.contributions[i];
      s->columnWeights[j * taps + static_cast<std::size_t>(c.coordinate - lo)] = c.weight;
    }
  }
  s->widened.assign(widenedSize, 0);
  s->ring.assign(ringSize, 0);
  s->rowPointers.reserve(static_cast<std::size_t>(s->ringRows));
  s->rowWeights.reserve(static_cast<std::size_t>(s->ringRows));
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The two passes

void CroppedScaler::State::widenRow(const sourcePixels& from, int y, int x0) {
  // Source columns [x0, x0 + count) of row y; those outside the source read as transparent.
  const int count = lastColumn - firstColumn;
  double* out = widened.data();
  if (from.compact) {
    // Each source row is widened once, so decoding it here costs what decoding the whole
    // picture first would, without holding it.
    if (decodedRow.Rect.dx() != count) decodedRow = base::NRGBA(base::Rectangle{0, 0, count, 1});
    from.compact->CopyNRGBA(decodedRow, decodedRow.Rect, base::Point{x0, y});
    widenStraight(decodedRow.Pix.data(), count, out);
    return;
  }
  if (from.picture) {
    for (int i = 0; i < count; ++i) {
      std::uint32_t r = 0, g = 0, b = 0, a = 0;
      from.picture->At(x0 + i, y).rgba16(r, g, b, a);
      out[i * 4 + 0] = r;
      out[i * 4 + 1] = g;
      out[i * 4 + 2] = b;
      out[i * 4 + 3] = a;
    }
    return;
  }
  const base::Raster& src = *from.raster;
  const std::int64_t a = std::clamp<std::int64_t>(src.Rect.x0, x0, std::int64_t{x0} + count);
  const std::int64_t b = std::clamp<std::int64_t>(src.Rect.x1, a, std::int64_t{x0} + count);
  const bool rowInside = y >= src.Rect.y0 && y < src.Rect.y1;
  if (!rowInside || a >= b) {
    std::fill(out, out + std::size_t(count) * 4, 0.0);
    return;
  }
  const std::size_t before = static_cast<std::size_t>(a - x0), inside = static_cast<std::size_t>(b - a);
  std::fill(out, out + before * 4, 0.0);
  std::fill(out + (before + inside) * 4, out + std::size_t(count) * 4, 0.0);
  // a lies in [src.Rect.x0, src.Rect.x1), so it is a column of the raster.
  const std::uint8_t* p = src.Pix.data() + src.PixOffset(static_cast<int>(a), y);
  if (from.straight) {
    widenStraight(p, static_cast<int>(inside), out + before * 4);
  } else {
    widenPremultiplied(p, static_cast<int>(inside), out + before * 4);
  }
}

void CroppedScaler::State::run(base::RGBA& dst, const sourcePixels& src, base::Point origin) {
  const int width = windowWidth();
  const std::size_t rowSize = static_cast<std::size_t>(width) * 4;
  int computed = firstRow;  // the next source row the horizontal pass produces
  for (int r = 0; r < windowHeight(); ++r) {
    const auto& sample = vertical.samples[static_cast<std::size_t>(r)];
    rowPointers.clear();
    rowWeights.clear();
    if (sample.first < sample.last) {
      // Every row from firstRow on is produced in order, once; the ring holds the last
      // ringRows of them, which covers this row's contributions.
      const int last = vertical.contributions[sample.last - 1].coordinate;
      for (; computed <= last; ++computed) {
        widenRow(src, origin.y + computed, origin.x + firstColumn);
        double* out = ring.data() + static_cast<std::size_t>(computed % ringRows) * rowSize;
        horizontalPass(widened.data(), columnStart.data(), columnWeights.data(), columnInverse.data(), width, taps,
                       out);
      }
      for (int i = sample.first; i < sample.last; ++i) {
        const auto& c = vertical.contributions[i];
        rowPointers.push_back(ring.data() + static_cast<std::size_t>(c.coordinate % ringRows) * rowSize);
        rowWeights.push_back(c.weight);
      }
    }
    std::uint8_t* out = dst.Pix.data() + dst.PixOffset(crop.x0, crop.y0 + r);
    verticalPass(rowPointers.data(), rowWeights.data(), static_cast<int>(rowWeights.size()), sample.inverse, width,
                 out);
  }
}

// ---------------------------------------------------------------------------------------
// Public operations

CroppedScaler::CroppedScaler(std::unique_ptr<State> state) : state_(std::move(state)) {}
CroppedScaler::CroppedScaler(CroppedScaler&&) noexcept = default;
CroppedScaler& CroppedScaler::operator=(CroppedScaler&&) noexcept = default;
CroppedScaler::~CroppedScaler() = default;

base::Point CroppedScaler::source() const { return state_->source; }
base::Point CroppedScaler::destination() const { return state_->destination; }
base::Rectangle CroppedScaler::crop() const { return state_->crop; }

base::Result<CroppedScaler> NewCroppedScaler(base::Point destination, base::Point source, const base::Rectangle& crop) {
  auto state = buildState(destination, source, crop);
  if (!state) return base::fail(state.error());
  return CroppedScaler(std::move(*state));
}

namespace {

// Premultiplied and straight RGBA rasters and compact textures are read row by row, any
// other picture pixel by pixel.
CroppedScaler::State::sourcePixels sourceOf(const base::Image& img) {
  if (const auto* p = dynamic_cast<const base::RGBA*>(&img)) return {p, false, nullptr, nullptr};
  if (const auto* p = dynamic_cast<const base::NRGBA*>(&img)) return {p, true, nullptr, nullptr};
  if (const auto* p = dynamic_cast<const compacttex::Source*>(&img)) return {nullptr, false, nullptr, p};
  return {nullptr, false, &img, nullptr};
}

// True when a raster of r can be allocated as internal/base does (rows within 2^31 bytes).
bool addressable(const base::Rectangle& r) {
  std::size_t bytes = 0;
  return r.empty() || (rectWidth(r) <= std::numeric_limits<std::int32_t>::max() / 4 &&
                       !__builtin_mul_overflow(static_cast<std::size_t>(rectWidth(r)) * 4,
                                               static_cast<std::size_t>(rectHeight(r)), &bytes) &&
                       bytes <= std::numeric_limits<std::ptrdiff_t>::max() / 2);
}

}  // namespace

base::Status CroppedScaler::Scale(base::RGBA& dst, const base::Image& src, const base::Rectangle& sourceRect) {
  const State& s = *state_;
  if (rectWidth(sourceRect) != s.source.x || rectHeight(sourceRect) != s.source.y || !sourceRect.in(src.Bounds()) ||
      !s.crop.in(dst.Rect)) {
    return base::fail(base::Error("cropped scaler rectangle mismatch"));
  }
  state_->run(dst, sourceOf(src), sourceRect.min());
  return base::ok();
}

base::Result<base::RGBA> Resample(const base::Image& src, const base::Rectangle& sourceRect, base::Point size) {
  if (size.x <= 0 || size.y <= 0) return base::RGBA();
  const base::Rectangle bounds{0, 0, size.x, size.y};
  if (!addressable(bounds)) return base::failf("image of {}x{} pixels is too large", size.x, size.y);
  base::RGBA out(bounds);
  if (sourceRect.empty()) return out;
  if (rectWidth(sourceRect) > std::numeric_limits<int>::max() ||
      rectHeight(sourceRect) > std::numeric_limits<int>::max()) {
    return base::fail(invalidDimensions());
  }
  const base::Point source{static_cast<int>(rectWidth(sourceRect)), static_cast<int>(rectHeight(sourceRect))};
  auto state = buildState(size, source, bounds);
  if (!state) return base::fail(state.error());

  (*state)->run(out, sourceOf(src), sourceRect.min());
  return out;
}

}  // namespace assetutil
