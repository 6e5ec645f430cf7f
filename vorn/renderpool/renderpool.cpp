// The render-target pool: rounding, the memory estimate, lending and taking back.

#include "vorn/renderpool/renderpool.h"

#include <algorithm>

#include "internal/base/log.h"

namespace renderpool {

namespace {

// Sides past this are clamped before rounding so that no product overflows; no GPU makes
// images this large, so such a request fails in the library's constructor anyway.
constexpr std::int64_t maxSide = std::int64_t{1} << 24;

// The smallest power of two that is at least 16 and at least n.
std::int64_t powerOfTwoAtLeast(std::int64_t n) {
  std::int64_t p = 16;
  while (p < n) p *= 2;
  return p;
}

int toInt(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, 0, maxSide)); }

engine::Image libraryImage(int width, int height, bool unmanaged) {
  auto img = engine::Image::create(width, height, unmanaged ? engine::ImageKind::Unmanaged : engine::ImageKind::Managed);
  if (!img) {
    base::logf("renderpool: {}", img.error().text());
    return {};
  }
  return std::move(*img);
}

}  // namespace

std::int64_t roundedSide(std::int64_t side, bool unmanaged) {
  side = std::clamp<std::int64_t>(side, 1, maxSide);
  if (unmanaged) return (side + 31) / 32 * 32;
  // The smallest 32k - 1 (k >= 1) not below the side.
  return (side + 1 + 31) / 32 * 32 - 1;
}

std::int64_t BytesForSize(std::int64_t width, std::int64_t height, bool unmanaged) {
  const std::int64_t w = roundedSide(width, unmanaged), h = roundedSide(height, unmanaged);
  if (unmanaged) return powerOfTwoAtLeast(w) * powerOfTwoAtLeast(h) * 4;
  return (w + 1) * (h + 1) * 4;
}

Pool::Pool(std::int64_t budget, AllocateFunc allocate, DisposeFunc disposeImage)
    : budget_(budget), allocate_(std::move(allocate)), disposeImage_(std::move(disposeImage)) {}

Pool::~Pool() {
  for (auto& a : idle_) dispose(a);
  for (auto& [_, a] : inUse_) dispose(a);
}

void Pool::dispose(allocation& a) {
  if (!a.parent) return;
  if (disposeImage_) {
    disposeImage_(*a.parent);
  } else {
    a.parent->dispose();
  }
  a.parent.reset();
}

ImagePtr Pool::Acquire(std::int64_t width, std::int64_t height, bool unmanaged) {
  std::lock_guard lock(mu_);
  const std::int64_t W = roundedSide(width, unmanaged), H = roundedSide(height, unmanaged);
  const std::int64_t b = BytesForSize(width, height, unmanaged);

  // The cheapest idle backing image of the same kind that fits and costs at most twice the
  // request; the oldest among equals.
  auto best = idle_.end();
  for (auto it = idle_.begin(); it != idle_.end(); ++it) {
    if (it->unmanaged != unmanaged || it->size.width < W || it->size.height < H || it->bytes > 2 * b) continue;
    if (best == idle_.end() || it->bytes < best->bytes) best = it;
  }
  allocation a;
  if (best != idle_.end()) {
    a = std::move(*best);
    idle_.erase(best);
    idleBytes_ -= a.bytes;
    a.parent->clear();
  } else {
    engine::Image made = allocate_ ? allocate_(toInt(W), toInt(H), unmanaged) : libraryImage(toInt(W), toInt(H), unmanaged);
    a = allocation{std::make_unique<engine::Image>(std::move(made)), engine::Size{toInt(W), toInt(H)}, unmanaged, b};
  }
  const int w = toInt(std::max<std::int64_t>(1, width)), h = toInt(std::max<std::int64_t>(1, height));
  auto view = std::make_shared<engine::Image>(a.parent->subImage(engine::Rect{0, 0, w, h}));
  if (!a.parent->valid()) {
    // Nothing to lend (the constructor failed): the empty view is the caller's.
    return view;
  }
  inUseBytes_ += a.bytes;
  inUse_.emplace(view->id(), std::move(a));
  return view;
}

bool Pool::Release(const ImagePtr& image) {
  if (!image) return false;
  std::lock_guard lock(mu_);
  auto it = inUse_.find(image->id());
  if (it == inUse_.end()) return false;
  allocation a = std::move(it->second);
  inUse_.erase(it);
  image->dispose();
  inUseBytes_ -= a.bytes;
  idleBytes_ += a.bytes;
  idle_.push_back(std::move(a));
  const std::int64_t budget = std::max<std::int64_t>(budget_, 0);
  while (idle_.size() > 128 || idleBytes_ > budget) {
    allocation& oldest = idle_.front();
    idleBytes_ -= oldest.bytes;
    dispose(oldest);
    idle_.erase(idle_.begin());
  }
  return true;
}

void Pool::ReleaseIdle() {
  std::lock_guard lock(mu_);
  for (auto& a : idle_) dispose(a);
  idle_.clear();
  idleBytes_ = 0;
}

Pool::Stats Pool::stats() const {
  std::lock_guard lock(mu_);
  return Stats{inUse_.size(), idle_.size(), inUseBytes_, idleBytes_};
}

std::vector<engine::Size> Pool::idleSizes() const {
  std::lock_guard lock(mu_);
  std::vector<engine::Size> out;
  for (const auto& a : idle_) out.push_back(a.size);
  return out;
}

engine::Size Pool::backingSize(const ImagePtr& image) const {
  if (!image) return {};
  std::lock_guard lock(mu_);
  auto it = inUse_.find(image->id());
  return it == inUse_.end() ? engine::Size{} : it->second.size;
}

}  // namespace renderpool
