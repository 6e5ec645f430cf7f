#pragma once
// Pixel work on one large raster shared out among threads in bands of rows.
//
// An artwork load is one unit of work for the parallel runner, so a single large picture
// (a terrain master painted above its cap) keeps one worker busy while the others have
// long finished. These helpers split such a picture's scaling and compact encoding into
// horizontal bands, one per thread (the calling thread takes the first), and give byte for
// byte what the whole-picture operation gives. With one thread they are that operation.

#include <atomic>

#include "internal/base/error.h"
#include "internal/base/image.h"
#include "internal/compacttex/compacttex.h"

namespace client {

// The processors of one parallel run, shared between its loads and the band threads they
// start: each running load holds one, and a load with a large picture borrows those that
// are free at that moment, so that the run never keeps more threads busy than it has
// processors (a long picture reaching its reduction after the short ones gets them all).
class processorShare {
 public:
  explicit processorShare(int processors) : processors_(processors) {}
  // A load starts or ends on a worker.
  void loadStarted() { busy_ += 1; }
  void loadEnded() { busy_ -= 1; }
  // Takes up to `most` processors that nothing holds now (perhaps none) and returns how
  // many were taken; `giveBack` returns them.
  int borrow(int most);
  void giveBack(int n) { busy_ -= n; }

 private:
  const int processors_;
  std::atomic<int> busy_{0};
};

// assetutil::Resample of the source rectangle to size, its rows computed in up to
// `threads` bands on as many threads. Errors as Resample's.
base::Result<base::RGBA> resampleInBands(const base::Image& src, const base::Rectangle& sourceRect, base::Point size,
                                         int threads);

// compacttex::Encode of the raster, its block rows encoded in up to `threads` bands.
compacttex::Source encodeInBands(const base::RGBA& raster, int threads);

}  // namespace client
