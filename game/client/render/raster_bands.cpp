#include "game/client/render/raster_bands.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

#include "internal/assetutil/resample.h"

namespace client {
namespace {

// Fewer rows than this per band cost more in thread start and shared edge rows than they
// save.
constexpr int minBandRows = 128;
// The largest raster split into bands: larger sizes take the whole-picture path, which
// reports them as it always does.
constexpr long long maxBandedBytes = 1LL << 30;

// Calls band(k, y0, y1) for consecutive bands k = 0, 1, ... covering rows [0, rows), at
// most `threads` of them, each at least minBandRows high and starting at a multiple of `step`; the first on
// the calling thread, the others on threads of their own. Returns once all have ended; an
// exception thrown by a band is rethrown here (the first band's first).
template <class Band>
void inBands(int rows, int threads, int step, const Band& band) {
  const int units = (rows + step - 1) / step;
  const int n = std::clamp(std::min(threads, rows / minBandRows), 1, std::max(units, 1));
  auto edge = [&](int k) {
    return std::min(rows, static_cast<int>(static_cast<long long>(units) * k / n) * step);
  };
  std::vector<std::exception_ptr> thrown(static_cast<std::size_t>(n));
  auto run = [&](int k) {
    try {
      band(k, edge(k), edge(k + 1));
    } catch (...) {
      thrown[static_cast<std::size_t>(k)] = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> others;
    others.reserve(static_cast<std::size_t>(n - 1));
    for (int k = 1; k < n; ++k) others.emplace_back(run, k);
    run(0);
  }  // joins
  for (const std::exception_ptr& e : thrown) {
    if (e) std::rethrow_exception(e);
  }
}

}  // namespace

int processorShare::borrow(int most) {
  int busy = busy_.load();
  for (;;) {
    const int n = std::clamp(processors_ - busy, 0, std::max(most, 0));
    if (n == 0) return 0;
    if (busy_.compare_exchange_weak(busy, busy + n)) return n;
  }
}

base::Result<base::RGBA> resampleInBands(const base::Image& src, const base::Rectangle& sourceRect, base::Point size,
                                         int threads) {
  const bool banded = threads > 1 && size.x > 0 && size.y >= 2 * minBandRows && !sourceRect.empty() &&
                      sourceRect.in(src.Bounds()) &&
                      static_cast<long long>(size.x) * size.y * 4 <= maxBandedBytes;
  if (!banded) return assetutil::Resample(src, sourceRect, size);
  base::RGBA out(base::Rectangle{0, 0, size.x, size.y});
  const base::Point source{sourceRect.dx(), sourceRect.dy()};
  std::vector<std::optional<base::Error>> failed(static_cast<std::size_t>(threads));
  inBands(size.y, threads, 1, [&](int k, int y0, int y1) {
    auto scaler = assetutil::NewCroppedScaler(size, source, base::Rectangle{0, y0, size.x, y1});
    base::Status done = scaler ? scaler->Scale(out, src, sourceRect) : base::fail(scaler.error());
    if (!done) failed[static_cast<std::size_t>(k)] = done.error();
  });
  for (auto& e : failed) {
    if (e) return base::fail(std::move(*e));
  }
  return out;
}

compacttex::Source encodeInBands(const base::RGBA& raster, int threads) {
  const base::Rectangle b = raster.Rect;
  const int w = b.dx(), h = b.dy();
  if (threads <= 1 || w <= 0 || h < 2 * minBandRows || static_cast<long long>(w) * h * 4 > maxBandedBytes) {
    return compacttex::Encode(raster);
  }
  const int storageWidth = compacttex::StorageWidth(w);
  compacttex::Source out(base::RGBA(base::Rectangle{0, 0, storageWidth, compacttex::StorageHeight(h)}),
                         base::Rectangle{0, 0, w, h});
  const std::size_t rowBytes = static_cast<std::size_t>(storageWidth) * 4;
  // Bands start on even rows, so each band's blocks are whole blocks of the picture.
  inBands(h, threads, 2, [&](int, int y0, int y1) {
    const base::RGBA rows(base::Rectangle{b.x0, b.y0 + y0, b.x1, b.y0 + y1},
                          raster.Pix.subspan(raster.PixOffset(b.x0, b.y0 + y0)), raster.Stride, nullptr);
    const compacttex::Source part = compacttex::Encode(rows);
    for (int r = 0; r < compacttex::StorageHeight(y1 - y0); ++r) {
      std::memcpy(&out.Pixels.Pix[out.Pixels.PixOffset(0, y0 / 2 + r)], &part.Pixels.Pix[part.Pixels.PixOffset(0, r)],
                  rowBytes);
    }
  });
  return out;
}

}  // namespace client
