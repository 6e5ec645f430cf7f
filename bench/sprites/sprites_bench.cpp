// Sprite throughput: 20,000 sprites drawn from 64 different small images per frame into a
// 1280 x 800 target, by the engine and, in the same run, by SDL2's own accelerated 2D
// renderer (SDL_Renderer with batching). One frame is: clear, move and draw every sprite,
// then read one pixel back so that the GPU has finished the frame before the clock stops.
// Every contender draws the same sprites in the same order with nearest filtering and alpha
// blending. The engine's images are managed (atlas-backed). The peers:
//   - SDL_Renderer with one atlas texture holding the 64 images (the fair peer: one
//     texture, so SDL can batch the whole frame);
//   - a minimal instanced-quad batcher written straight on OpenGL on the engine's kind of
//     context: one atlas, one instance buffer filled per frame, one draw call (the floor of
//     any sprite renderer on this GL);
//   - SDL_Renderer with 64 separate textures in random order, and sorted by texture
//     (informative: SDL breaks its batch at every change of texture).
// At the end the run prints the frames per second of each and the ratios.
//
// Run headless with SDL_VIDEODRIVER=offscreen (on Mesa's llvmpipe every renderer draws on
// the processor). With BW_SPRITES_SHOTS set to a folder, the engine and the batcher write
// their last frame there as engine.png and batcher.png, to be looked at.

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include "bench/support/summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/png.h"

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

// Where a picture sits in the shared atlas of the peers.
struct Cell {
  int x, y;
};

struct Scene {
  std::vector<Picture> pictures;
  std::vector<Sprite> sprites;
  // One atlas of every picture, 8 to a row in cells of 32 x 32, as straight and
  // premultiplied RGBA.
  static constexpr int atlasSize = 256;
  std::vector<Cell> cells;
  std::vector<std::uint8_t> atlasStraight, atlasPremultiplied;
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
    sc.atlasStraight.assign(std::size_t{Scene::atlasSize} * Scene::atlasSize * 4, 0);
    sc.atlasPremultiplied = sc.atlasStraight;
    for (int i = 0; i < imageCount; ++i) {
      const Picture& p = sc.pictures[static_cast<std::size_t>(i)];
      const Cell c{(i % 8) * 32, (i / 8) * 32};
      sc.cells.push_back(c);
      for (int y = 0; y < p.h; ++y) {
        const std::size_t from = static_cast<std::size_t>(y * p.w) * 4;
        const std::size_t to = (static_cast<std::size_t>(c.y + y) * Scene::atlasSize + c.x) * 4;
        std::copy_n(p.straight.begin() + static_cast<std::ptrdiff_t>(from), p.w * 4,
                    sc.atlasStraight.begin() + static_cast<std::ptrdiff_t>(to));
        std::copy_n(p.premultiplied.begin() + static_cast<std::ptrdiff_t>(from), p.w * 4,
                    sc.atlasPremultiplied.begin() + static_cast<std::ptrdiff_t>(to));
      }
    }
    std::uniform_real_distribution<float> px(0, width - 32), py(0, height - 32), v(-2, 2);
    std::uniform_int_distribution<int> img(0, imageCount - 1);
    for (int i = 0; i < spriteCount; ++i) sc.sprites.push_back(Sprite{px(rng), py(rng), v(rng), v(rng), img(rng)});
    return sc;
  }();
  return s;
}

// The folder for the last frames, or empty.
std::string shotFolder() {
  const char* folder = std::getenv("BW_SPRITES_SHOTS");
  return folder != nullptr ? folder : "";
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
    if (const std::string folder = shotFolder(); !folder.empty()) {
      if (auto saved = engine::savePng(*screen, folder + "/engine.png"); !saved) {
        state.SkipWithError(saved.error().text().c_str());
      }
    }
  }
  window->close();
}

enum class SdlMode { Textures, SortedByTexture, Atlas };

void runSdl(benchmark::State& state, SdlMode mode) {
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
  if (mode == SdlMode::Atlas) {
    SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, Scene::atlasSize,
                                       Scene::atlasSize);
    SDL_UpdateTexture(t, nullptr, scene().atlasStraight.data(), Scene::atlasSize * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    textures.push_back(t);
  } else {
    for (const Picture& p : scene().pictures) {
      SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, p.w, p.h);
      SDL_UpdateTexture(t, nullptr, p.straight.data(), p.w * 4);
      SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
      textures.push_back(t);
    }
  }
  std::vector<Sprite> sprites = scene().sprites;
  if (mode == SdlMode::SortedByTexture) {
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
      const auto i = static_cast<std::size_t>(s.image);
      const Picture& p = scene().pictures[i];
      const SDL_FRect dst{s.x, s.y, static_cast<float>(p.w), static_cast<float>(p.h)};
      if (mode == SdlMode::Atlas) {
        const SDL_Rect src{scene().cells[i].x, scene().cells[i].y, p.w, p.h};
        SDL_RenderCopyF(r, textures[0], &src, &dst);
      } else {
        SDL_RenderCopyF(r, textures[i], nullptr, &dst);
      }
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

void BM_SDLRenderer(benchmark::State& state) { runSdl(state, SdlMode::Textures); }
void BM_SDLRendererSortedByTexture(benchmark::State& state) { runSdl(state, SdlMode::SortedByTexture); }
void BM_SDLRendererAtlas(benchmark::State& state) { runSdl(state, SdlMode::Atlas); }

// ---- The instanced-quad batcher ----------------------------------------------------------

// Each instance is one sprite: its rectangle on the target and in the atlas, in pixels.
constexpr const char* batcherVertex = R"(#version 330 core
layout(location = 0) in vec4 rect;  // x, y, width, height on the target
layout(location = 1) in vec2 cell;  // top-left corner in the atlas
uniform vec2 target;                // target size
uniform vec2 atlas;                 // atlas size
out vec2 uv;
void main() {
  vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
  vec2 p = rect.xy + corner * rect.zw;
  uv = (cell + corner * rect.zw) / atlas;
  gl_Position = vec4(p / target * 2.0 - 1.0, 0.0, 1.0);
}
)";
constexpr const char* batcherFragment = R"(#version 330 core
in vec2 uv;
uniform sampler2D image;
out vec4 colour;
void main() { colour = texture(image, uv); }
)";

GLuint compile(GLenum kind, const char* source) {
  const GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  return ok ? s : 0;
}

void BM_InstancedBatcher(benchmark::State& state) {
  auto window = engine::Window::open(
      engine::WindowOptions{.title = "sprites", .width = width, .height = height, .vsync = false, .hidden = true});
  if (!window) {
    state.SkipWithError(("no OpenGL context: " + window.error().text()).c_str());
    return;
  }
  const GLuint vs = compile(GL_VERTEX_SHADER, batcherVertex), fs = compile(GL_FRAGMENT_SHADER, batcherFragment);
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (vs == 0 || fs == 0 || !linked) {
    state.SkipWithError("the batcher's shaders do not build");
    window->close();
    return;
  }
  GLuint atlas = 0, colour = 0, framebuffer = 0, vao = 0, instances = 0;
  glGenTextures(1, &atlas);
  glBindTexture(GL_TEXTURE_2D, atlas);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, Scene::atlasSize, Scene::atlasSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               scene().atlasPremultiplied.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glGenTextures(1, &colour);
  glBindTexture(GL_TEXTURE_2D, colour);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
  glViewport(0, 0, width, height);
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &instances);
  glBindBuffer(GL_ARRAY_BUFFER, instances);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
  glVertexAttribDivisor(0, 1);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<void*>(4 * sizeof(float)));
  glVertexAttribDivisor(1, 1);
  glUseProgram(program);
  glUniform2f(glGetUniformLocation(program, "target"), width, height);
  glUniform2f(glGetUniformLocation(program, "atlas"), Scene::atlasSize, Scene::atlasSize);
  glUniform1i(glGetUniformLocation(program, "image"), 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, atlas);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);  // premultiplied source-over

  std::vector<Sprite> sprites = scene().sprites;
  std::vector<float> data(sprites.size() * 6);
  std::uint8_t pixel[4];
  for (auto _ : state) {
    glClearColor(20 / 255.0f, 24 / 255.0f, 28 / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    step(sprites);
    float* d = data.data();
    for (const Sprite& s : sprites) {
      const auto i = static_cast<std::size_t>(s.image);
      const Picture& p = scene().pictures[i];
      *d++ = s.x, *d++ = s.y, *d++ = static_cast<float>(p.w), *d++ = static_cast<float>(p.h);
      *d++ = static_cast<float>(scene().cells[i].x), *d++ = static_cast<float>(scene().cells[i].y);
    }
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STREAM_DRAW);
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(sprites.size()));
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    benchmark::DoNotOptimize(pixel);
  }
  if (glGetError() != GL_NO_ERROR) state.SkipWithError("OpenGL error in the batcher");
  if (const std::string folder = shotFolder(); !folder.empty()) {
    // Rows come bottom first, and the batcher's y = 0 is the bottom: top first for the PNG.
    std::vector<std::uint8_t> frame(std::size_t{width} * height * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    auto png = engine::encodePng(width, height, frame);
    if (png) std::ofstream(folder + "/batcher.png", std::ios::binary) << *png;
  }
  glDeleteBuffers(1, &instances);
  glDeleteVertexArrays(1, &vao);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &colour);
  glDeleteTextures(1, &atlas);
  glDeleteProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  window->close();
}

BENCHMARK(BM_Engine)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_SDLRendererAtlas)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_InstancedBatcher)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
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
  const double e = fps("BM_Engine"), atlas = fps("BM_SDLRendererAtlas"), batcher = fps("BM_InstancedBatcher");
  const double s = fps("BM_SDLRenderer"), sorted = fps("BM_SDLRendererSortedByTexture");
  std::printf("\nsprites: %d sprites from %d images per frame at %dx%d\n", spriteCount, imageCount, width, height);
  if (e > 0) std::printf("engine %.1f fps\n", e);
  // Ratios of frame times: the peer's time over the engine's (above 1: the engine is faster).
  if (e > 0 && atlas > 0) std::printf("SDL_Renderer, one atlas: %.1f fps, ratio %.2f\n", atlas, e / atlas);
  if (e > 0 && batcher > 0) std::printf("instanced-quad batcher: %.1f fps, ratio %.2f\n", batcher, e / batcher);
  if (e > 0 && s > 0) std::printf("SDL_Renderer, 64 textures (informative): %.1f fps, ratio %.2f\n", s, e / s);
  if (sorted > 0) std::printf("SDL_Renderer, 64 textures sorted by texture (informative): %.1f fps\n", sorted);
  return 0;
}
