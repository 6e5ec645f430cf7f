// Toolkit images: the two constructors, the toolkit's render-target pool, handing targets
// back, releasing a window's images, and the debug dump of every item's images.

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

#include "engine/png.h"
#include "internal/base/log.h"
#include "vorn/draw_internal.h"

namespace vorn {

namespace {

// Negative sizes are raised to 0 before the engine is asked. A failed creation is logged and
// returns a default-constructed Image instead of an error.
engine::Image makeImage(int width, int height, engine::ImageKind kind) {
  auto img = engine::Image::create(std::max(0, width), std::max(0, height), kind);
  if (!img) {
    base::logf("vorn: {}", img.error().text());
    return {};
  }
  return std::move(*img);
}

}  // namespace

engine::Image newUnmanagedImage(int width, int height, std::source_location caller) {
  // Without a hook the image is made with no timing. With a hook, creation is timed on the steady
  // clock and reported with the clamped size and the caller's function name, or "vorn.unknown"
  // when that name is null or empty.
  if (!ctx().unmanagedImageHook) return makeImage(width, height, engine::ImageKind::Unmanaged);
  const auto start = std::chrono::steady_clock::now();
  engine::Image img = makeImage(width, height, engine::ImageKind::Unmanaged);
  const auto took = std::chrono::steady_clock::now() - start;
  const char* name = caller.function_name();
  ctx().unmanagedImageHook(
      std::max(0, width), std::max(0, height), took,
      name != nullptr && *name != '\0' ? std::string_view(name) : std::string_view("vorn.unknown"));
  return img;
}

engine::Image newManagedImage(int width, int height, std::source_location caller) {
  // useUnmanagedImages turns every managed request into an unmanaged one, which then also goes
  // through the timing hook.
  if (ctx().useUnmanagedImages) return newUnmanagedImage(width, height, caller);
  return makeImage(width, height, engine::ImageKind::Managed);
}

renderpool::Pool& uiRenderPool() {
  // The pool is built on first use and lives for the rest of the process. Its factory picks the
  // unmanaged or managed constructor by the flag the pool passes in.
  static renderpool::Pool pool(67108864, [](int w, int h, bool unmanaged) {
    return unmanaged ? newUnmanagedImage(w, h) : newManagedImage(w, h);
  });
  return pool;
}

ImageRef acquireRenderTarget(int width, int height) {
  // The current useUnmanagedImages setting is passed along with every request.
  return uiRenderPool().Acquire(width, height, ctx().useUnmanagedImages);
}

void releaseUIRenderTarget(ImageRef& image) {
  if (!image) return;
  // An image the pool does not take back is disposed here. Either way the caller's reference ends
  // up cleared, and a null reference is left alone.
  if (!uiRenderPool().Release(image)) image->dispose();
  image.reset();
}

// ---- the debug dump -------------------------------------------------------------------

namespace {

void writePng(const engine::Image& image, const std::filesystem::path& path) {
  // A file that cannot be written is skipped, as is an encoding error.
  (void)engine::savePng(image, path.string());
}

void dumpItems(const std::vector<ItemRef>& items, const std::string& prefix, const std::filesystem::path& dir) {
  for (std::size_t j = 0; j < items.size(); ++j) {
    itemData* item = items[j].get();
    if (item == nullptr) continue;
    // Names chain each index down the tree: the second item inside the first item of window 0
    // becomes window_0_0_1. Its tab pages add _tab, as in window_0_0_1_tab_0.
    const std::string name = prefix + "_" + std::to_string(j);
    // Flow items write no images of their own, but their contents and tab pages are still walked
    // below.
    if (item->ItemType != ItemFlow) {
      if (item->Render && item->Render->valid()) writePng(*item->Render, dir / (name + ".png"));
      if (item->Image && item->Image->valid()) writePng(*item->Image, dir / (name + "_src.png"));
    }
    dumpItems(item->Contents, name, dir);
    dumpItems(item->Tabs, name + "_tab", dir);
  }
}

}  // namespace

base::Status DumpCachedImages() {
  const std::filesystem::path dir = "debug";
  // An existing debug directory is used as is. Any other mkdir failure is returned before anything
  // is written, while a PNG that fails to save is skipped silently, and null windows are passed
  // over.
  if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return base::fail(base::systemError("mkdir", dir.string(), errno));
  for (std::size_t i = 0; i < ctx().windows.size(); ++i) {
    if (ctx().windows[i]) dumpItems(ctx().windows[i]->Contents, "window_" + std::to_string(i), dir);
  }
  return base::ok();
}

}  // namespace vorn
