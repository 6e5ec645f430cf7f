// Sprite throughput: 20,000 sprites drawn from 64 different small images per frame into a
// 1280 x 800 target, by the engine and, in the same run, by SDL2's own accelerated 2D
// renderer (SDL_Renderer with batching). One frame is: clear, move and draw every sprite,
// then read one pixel back so that the GPU has finished the frame before the clock stops.
// Both draw the same sprites in the same order with nearest filtering and alpha blending;
// the engine's images are managed (atlas-backed), SDL's are one texture each. A third,
// informative run gives SDL the sprites sorted by texture, its best case for batching.
// At the end the run prints the frames per second of each and the ratio.
//
// Run headless with SDL_VIDEODRIVER=offscreen (on Mesa's llvmpipe both renderers draw on
// the processor).

#include <SDL.h>
#include <benchmark/benchmark.h>

#include "bench/support/summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace {

constexpr int width = 1280;
constexpr int height = 800;
constexpr int spriteCount = 20'000;
constexpr int imageCount = 64;

// One small picture: a disc in its own colour with a dark rim and transparent corners,
// as straight RGBA.
struct Picture {
  int w = 0;
  int h = 0;
  std::vector<std::uint8_t> straight;
  std::vector<std::uint8_t> premultiplied;
};

struct Sprite {
  float x, y, vx, vy;
  int image;
};

struct Scene {
  std::vector<Picture> pictures;
  std::vector<Sprite> sprites;
};

const Scene& scene() {
  static const Scene s = [] {
    Scene sc;
    std::mt19937 rng(12345);
    for (int i = 0; i < imageCount; ++i) {
      Picture p;
      p.w = 16 + i % 16;
      p.h = 16 + (i * 7) % 16;
      const double cx = p.w / 2.0, cy = p.h / 2.0, r = std::min(cx, cy);
      const int red = (i * 37) % 256, green = (i * 91) % 256, blue = (i * 53 + 80) % 256;
      for (int y = 0; y < p.h; ++y) {
        for (int x = 0; x < p.w; ++x) {
          const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / r;
          const int a = d > 1 ? 0 : 255;
          const double shade = d > 0.8 ? 0.5 : 1.0;
          const int c[4] = {static_cast<int>(red * shade), static_cast<int>(green * shade),
                            static_cast<int>(blue * shade), a};
          for (int k = 0; k < 4; ++k) {
            p.straight.push_back(static_cast<std::uint8_t>(c[k]));
            p.premultiplied.push_back(static_cast<std::uint8_t>(k == 3 ? a : (c[k] * a + 127) / 255));
          }
        }
      }
      sc.pictures.push_back(std::move(p));
    }
    std::uniform_real_distribution<float> px(0, width - 32), py(0, height - 32), v(-2, 2);
    std::uniform_int_distribution<int> img(0, imageCount - 1);
    for (int i = 0; i < spriteCount; ++i) sc.sprites.push_back(Sprite{px(rng), py(rng), v(rng), v(rng), img(rng)});
    return sc;
  }();
  return s;
}

// Moves the sprites one step, bouncing at the edges (the same work for every renderer).
void step(std::vector<Sprite>& sprites) {
  for (Sprite& s : sprites) {
    s.x += s.vx;
    s.y += s.vy;
    if (s.x < 0 || s.x > width - 32) s.vx = -s.vx;
    if (s.y < 0 || s.y > height - 32) s.vy = -s.vy;
  }
}

void BM_Engine(benchmark::State& state) {
  auto window = engine::Window::open(
      engine::WindowOptions{.title = "sprites", .width = width, .height = height, .vsync = false, .hidden = true});
  if (!window) {
    state.SkipWithError(("no OpenGL context: " + window.error().text()).c_str());
    return;
  }
  {
    std::vector<engine::Image> images;
    for (const Picture& p : scene().pictures) {
      auto img = engine::Image::fromPixels(p.w, p.h, p.premultiplied);
      if (!img) {
        state.SkipWithError(img.error().text().c_str());
        return;
      }
      images.push_back(std::move(*img));
    }
    auto screen = engine::Image::create(width, height, engine::ImageKind::Unmanaged);
    if (!screen) {
      state.SkipWithError(screen.error().text().c_str());
      return;
    }
    std::vector<Sprite> sprites = scene().sprites;
    const engine::Rect probe{0, 0, 1, 1};
    const auto callsBefore = engine::gpuStats().drawCalls;
    for (auto _ : state) {
      screen->fill(engine::Color{20, 24, 28, 255});
      step(sprites);
      for (const Sprite& s : sprites) {
        engine::DrawImageOptions op;
        op.geo.translate(s.x, s.y);
        screen->drawImage(images[static_cast<std::size_t>(s.image)], op);
      }
      benchmark::DoNotOptimize(screen->readPixels(probe));
    }
    state.counters["draw_calls_per_frame"] =
        static_cast<double>(engine::gpuStats().drawCalls - callsBefore) / static_cast<double>(state.iterations());
  }
  window->close();
}

void runSdl(benchmark::State& state, bool sortedByTexture) {
  SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  SDL_Window* win =
      SDL_CreateWindow("sprites", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, SDL_WINDOW_HIDDEN);
  SDL_Renderer* r = win ? SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE) : nullptr;
  SDL_Texture* target =
      r ? SDL_CreateTexture(r, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET, width, height) : nullptr;
  if (!target) {
    state.SkipWithError(SDL_GetError());
    if (r) SDL_DestroyRenderer(r);
    if (win) SDL_DestroyWindow(win);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return;
  }
  SDL_RendererInfo info;
  SDL_GetRendererInfo(r, &info);
  state.SetLabel(info.name);
  std::vector<SDL_Texture*> textures;
  for (const Picture& p : scene().pictures) {
    SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, p.w, p.h);
    SDL_UpdateTexture(t, nullptr, p.straight.data(), p.w * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    textures.push_back(t);
  }
  std::vector<Sprite> sprites = scene().sprites;
  if (sortedByTexture) {
    std::stable_sort(sprites.begin(), sprites.end(),
                     [](const Sprite& a, const Sprite& b) { return a.image < b.image; });
  }
  SDL_SetRenderTarget(r, target);
  Uint32 pixel = 0;
  const SDL_Rect probe{0, 0, 1, 1};
  for (auto _ : state) {
    SDL_SetRenderDrawColor(r, 20, 24, 28, 255);
    SDL_RenderClear(r);
    step(sprites);
    for (const Sprite& s : sprites) {
      const Picture& p = scene().pictures[static_cast<std::size_t>(s.image)];
      const SDL_FRect dst{s.x, s.y, static_cast<float>(p.w), static_cast<float>(p.h)};
      SDL_RenderCopyF(r, textures[static_cast<std::size_t>(s.image)], nullptr, &dst);
    }
    SDL_RenderReadPixels(r, &probe, SDL_PIXELFORMAT_ABGR8888, &pixel, 4);
    benchmark::DoNotOptimize(pixel);
  }
  for (SDL_Texture* t : textures) SDL_DestroyTexture(t);
  SDL_DestroyTexture(target);
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(win);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void BM_SDLRenderer(benchmark::State& state) { runSdl(state, false); }
void BM_SDLRendererSortedByTexture(benchmark::State& state) { runSdl(state, true); }

BENCHMARK(BM_Engine)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_SDLRenderer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_SDLRendererSortedByTexture)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchsupport::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto fps = [&](const char* name) {
    return reporter.functionTimes.count(name) ? 1000.0 / reporter.functionTimes[name] : 0.0;
  };
  const double e = fps("BM_Engine"), s = fps("BM_SDLRenderer"), sorted = fps("BM_SDLRendererSortedByTexture");
  std::printf("\nsprites: %d sprites from %d images per frame at %dx%d\n", spriteCount, imageCount, width, height);
  if (e > 0 && s > 0) {
    std::printf("engine %.1f fps, SDL_Renderer %.1f fps, ratio %.2f (goal: at least 1)\n", e, s, e / s);
  }
  if (sorted > 0) std::printf("SDL_Renderer with sprites sorted by texture (informative): %.1f fps\n", sorted);
  return 0;
}
