#pragma once
// renderpool: keeps released offscreen render targets of the toolkit and hands them out
// again for later requests of a similar size, so that resizing windows does not make a GPU
// image per frame.
//
// A request is served by a backing image whose sides are rounded up in 32-pixel steps (a
// managed one to one pixel less than a multiple of 32, an unmanaged one to a multiple of
// 32); the caller gets a view of exactly the size it asked for. Released backing images
// wait, oldest first, for a request of the same kind that fits and costs at most twice the
// request's estimate; at most 128 of them and at most `budget` bytes stay idle. Managed
// and unmanaged requests never share a backing image. The pool never refuses: when nothing
// idle fits it makes a new backing image even past the budget (the budget bounds only idle
// memory).
//
// Every operation takes the pool's lock; the images themselves are GPU objects and are
// used on the game-loop thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/image.h"

namespace renderpool {

// One image lent out (a view of a backing image), shared by its holder's references.
using ImagePtr = std::shared_ptr<engine::Image>;

// Makes a new backing image of that size; an empty image when it cannot.
using AllocateFunc = std::function<engine::Image(int width, int height, bool unmanaged)>;
// Frees a backing image.
using DisposeFunc = std::function<void(engine::Image&)>;

// The memory estimate of a request of width x height (rounded sides W x H): managed
// (W + 1) x (H + 1) x 4; unmanaged P(W) x P(H) x 4, with P(n) the smallest power of two
// that is at least 16 and at least n.
std::int64_t BytesForSize(std::int64_t width, std::int64_t height, bool unmanaged);

// The side of the backing image for a requested side (any side below 2 counts as 1).
std::int64_t roundedSide(std::int64_t side, bool unmanaged);

class Pool {
 public:
  // A pool whose idle images may hold `budget` bytes (a negative budget counts as 0). A
  // missing `allocate` makes images with the library's constructor; a missing
  // `disposeImage` deallocates them.
  explicit Pool(std::int64_t budget, AllocateFunc allocate = nullptr, DisposeFunc disposeImage = nullptr);
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // A transparent image of exactly max(1, width) x max(1, height) pixels, lent out until
  // `Release`.
  ImagePtr Acquire(std::int64_t width, std::int64_t height, bool unmanaged);
  // True when the image was lent out by this pool and is now taken back (the view is
  // emptied, so that a stale reference draws nothing); false for any other image, which
  // the caller must free itself.
  bool Release(const ImagePtr& image);

  // Frees every idle backing image (lent images stay lent): a host giving memory back, and
  // tests that count live GPU objects.
  void ReleaseIdle();

  // What the pool holds, for tests and statistics.
  struct Stats {
    std::size_t inUse = 0;
    std::size_t idle = 0;
    std::int64_t inUseBytes = 0;
    std::int64_t idleBytes = 0;
  };
  Stats stats() const;
  // The rounded sizes of the idle backing images, oldest first.
  std::vector<engine::Size> idleSizes() const;
  // The backing size behind a lent image ((0, 0) for one the pool does not know).
  engine::Size backingSize(const ImagePtr& image) const;

 private:
  // One backing image of the pool.
  struct allocation {
    std::unique_ptr<engine::Image> parent;  // the backing image, of the rounded size
    engine::Size size;                      // its rounded size
    bool unmanaged = false;
    std::int64_t bytes = 0;  // the estimate BytesForSize gave for it
  };

  void dispose(allocation& a);

  std::int64_t budget_;
  AllocateFunc allocate_;
  DisposeFunc disposeImage_;
  mutable std::mutex mu_;
  std::unordered_map<std::uint64_t, allocation> inUse_;  // by the lent view's id
  std::vector<allocation> idle_;  // oldest first
  std::int64_t inUseBytes_ = 0;
  std::int64_t idleBytes_ = 0;
};

}  // namespace renderpool
