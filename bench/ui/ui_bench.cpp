// bench/ui: twelve windows holding 400 items between them (rows of label, button and input,
// scrolling lists, a text window) at 1920 x 1080, drawn by the toolkit in the palette
// "Coffee" and by Dear ImGui with its SDL2 and OpenGL 3 backends, in the same run.
//
// Frame time when nothing changes and when one item's text changes each frame (a
// different window each frame). Every frame ends by reading one pixel back, so that the
// GPU work of the frame is finished and counted; with llvmpipe that work is the software
// rasteriser filling the windows' pixels, the same area for both. The counter "record_ms"
// is the part a hardware GPU leaves on the CPU: the toolkit's Draw, Dear ImGui's NewFrame
// to Render (its draw lists built). "repaints" counts the window repaints of the timed
// frames: none when nothing changes, one a frame otherwise. "record_median_ms" is the median
// frame's recording, steadier than the mean when other work shares the machine.

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <epoxy/gl.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/summary.h"
#include "engine/engine.h"
#include "vorn/draw_internal.h"

namespace {

constexpr int screenW = 1920, screenH = 1080;
constexpr int columns = 4, rowsOfWindows = 3;
constexpr float winW = 470, winH = 350;
constexpr int formWindows = 8, listWindows = 3;
constexpr int formRows = 11;     // label, button and input each: 33 items a window
constexpr int listEntries = 33;  // a scrolling list of labels
constexpr int textLines = 37;    // the text window
static_assert(formWindows * formRows * 3 + listWindows * listEntries + textLines == 400);

// Window i sits in column i % 4 and row i / 4 with a 10-pixel margin and gap. For i = 5 that is
// (10 + 480, 10 + 360) = (490, 370). The last window, i = 11, reaches exactly 1920 by 1080.
std::pair<float, float> windowPlace(int i) {
  return {10 + static_cast<float>(i % columns) * (winW + 10), 10 + static_cast<float>(i / columns) * (winH + 10)};
}

// ---- the toolkit ------------------------------------------------------------------------

struct VornScene {
  // These are the first label of each window, in window order, so index k belongs to window k + 1.
  // It holds 12 entries, one per window.
  std::vector<vorn::ItemRef> changing;  // one label per window, changed in turn
};

// Window indices 0 to 7 become forms of label, button and input rows. Indices 8 to 10 become fixed
// scrolling lists, and index 11 becomes the small-font text window. The first row, entry or line
// of each is kept in the scene as its changing label.
VornScene buildVorn() {
  VornScene scene;
  (void)vorn::Init();
  (void)vorn::LoadTheme("Coffee");
  vorn::SetScreenSize(screenW, screenH);
  for (int i = 0; i < columns * rowsOfWindows; ++i) {
    auto w = vorn::NewWindow();
    const auto [x, y] = windowPlace(i);
    w->Position = {x, y};
    w->Size = {winW, winH};
    w->Title = "Window " + std::to_string(i + 1);
    auto column = vorn::NewColumn();
    if (i < formWindows) {
      for (int r = 0; r < formRows; ++r) {
        auto label = vorn::NewLabel("Field " + std::to_string(r + 1));
        label->Size = {90, 24};
        auto button = vorn::NewButton();
        button->Text = "Apply";
        button->Size = {90, 24};
        auto input = vorn::NewInput();
        input->Text = "value " + std::to_string(r);
        input->Size = {200, 24};
        // Each row holds three items, which is the `formRows * 3` in the static_assert above.
        column->AddItem(vorn::NewRow({label, button, input}));
        if (r == 0) scene.changing.push_back(label);
      }
    } else if (i < formWindows + listWindows) {
      column->Scrollable = true;
      // The list is a fixed 440 by 300 column inside the 470 by 350 window, so its 33 entries sit
      // in a scrolling area rather than sizing the window.
      column->Fixed = true;
      column->Size = {winW - 30, winH - 50};
      for (int r = 0; r < listEntries; ++r) {
        auto entry = vorn::NewLabel("List entry " + std::to_string(r + 1) + " of window " + std::to_string(i + 1));
        column->AddItem(entry);
        if (r == 0) scene.changing.push_back(entry);
      }
    } else {
      for (int r = 0; r < textLines; ++r) {
        auto line = vorn::NewLabel("Line " + std::to_string(r + 1) + ": the boar sleeps by the pond at dusk.");
        line->FontSize = 10;
        column->AddItem(line);
        if (r == 0) scene.changing.push_back(line);
      }
    }
    w->AddItem(column);
    w->MarkOpen();
  }
  return scene;
}

// The windows are handed to deallocate while the list still holds them, and only then is the list
// cleared. The context, caches, render pool and glyph cache are then emptied so the next benchmark
// in the same process starts with none of this one's windows or cached artwork.
void releaseVorn() {
  for (const auto& w : vorn::ctx().windows) vorn::deallocate(w.get());
  vorn::ctx().windows.clear();
  vorn::ctx().activeWindow = nullptr;
  vorn::ctx().frameDropdowns.clear();
  vorn::clearPrimitiveCache();
  vorn::clearTextCache();
  vorn::clearShadowMasks();
  vorn::uiRenderPool().ReleaseIdle();
  engine::clearGlyphCache();
}

using Clock = std::chrono::steady_clock;

// The middle of the frames' times: steadier than their mean on a busy machine.
double median(std::vector<double> times) {
  // An empty list gives 0 rather than dereferencing `end()`.
  if (times.empty()) return 0;
  // This is index size / 2, the upper of the two middle values for an even count, with no
  // averaging. For 120 frames it is the 61st smallest. `nth_element` only partly orders the copy
  // taken by value.
  const auto mid = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
  std::nth_element(times.begin(), mid, times.end());
  return *mid;
}

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sums every window's repaint count. The difference across the timed loop gives the "repaints"
// counter.
std::uint64_t repaintCount() {
  std::uint64_t n = 0;
  for (const auto& w : vorn::ctx().windows) n += w->repaintStats.Count;
  return n;
}

// `DoNotOptimize` keeps the one-pixel read-back, and with it the wait for the frame's GPU work,
// from being dropped.
void finish(const engine::Image& screen) { benchmark::DoNotOptimize(screen.readPixels(engine::Rect{0, 0, 1, 1})); }

void runVorn(benchmark::State& state, bool change) {
  auto window = engine::Window::open(
      engine::WindowOptions{.title = "bench ui", .width = screenW, .height = screenH, .vsync = false, .hidden = true});
  // On failure the benchmark is skipped and reports no counters.
  if (!window) {
    state.SkipWithError(window.error().text().c_str());
    return;
  }
  {
    VornScene scene = buildVorn();
    auto screen = engine::Image::create(screenW, screenH, engine::ImageKind::Unmanaged);
    for (int i = 0; i < 5; ++i) {  // warm: every window painted, caches filled
      screen->clear();
      vorn::Draw(*screen);
      finish(*screen);
    }
    // Taken after the warm-up, so the paints of the first five frames are not counted.
    const std::uint64_t repaintsBefore = repaintCount();
    std::uint64_t frame = 0;
    double recordMs = 0;
    std::vector<double> recorded;
    for (auto _ : state) {
      if (change) {
        // The changes rotate through the 12 windows. Because 12 % 7 = 5, a window's text differs
        // on each visit: window 1 gets "Changed 0" at frame 0, "Changed 5" at frame 12 and
        // "Changed 3" at frame 24. Every change is therefore a real change.
        auto& label = scene.changing[frame % scene.changing.size()];
        label->UpdateText("Changed " + std::to_string(frame % 7));
      }
      ++frame;
      // The clear happens before the clock starts, so record_ms covers only Draw.
      screen->clear();
      const auto start = Clock::now();
      vorn::Draw(*screen);  // records the frame; the GPU work runs at the read-back
      recorded.push_back(millisecondsSince(start));
      recordMs += recorded.back();
      finish(*screen);
    }
    state.counters["repaints"] = static_cast<double>(repaintCount() - repaintsBefore);
    // `kAvgIterations` divides the summed milliseconds by the iteration count, giving the mean per
    // frame.
    state.counters["record_ms"] = benchmark::Counter(recordMs, benchmark::Counter::kAvgIterations);
    state.counters["record_median_ms"] = median(std::move(recorded));
    // The screen image is disposed before `releaseVorn()` empties the toolkit's caches and pool.
    screen->dispose();
    releaseVorn();
  }
  window->close();
}

void BM_VornUnchanged(benchmark::State& state) { runVorn(state, false); }
void BM_VornOneChange(benchmark::State& state) { runVorn(state, true); }

// ---- Dear ImGui -------------------------------------------------------------------------

struct ImGuiScene {
  // There are 12 strings, one per window, all empty at first. An empty string makes the window
  // draw its usual first line, so a window renders like the unchanged case until its first turn.
  std::vector<std::string> changing = std::vector<std::string>(columns * rowsOfWindows);
  // This holds one value per form row, 12 by 11. runImGui fills it before the first frame, since
  // buildImGuiFrame indexes it without checks.
  std::vector<std::vector<std::string>> inputs;
};

// Dear ImGui keeps no items, so all 12 windows and 400 items are declared again every frame.
// `ImGuiCond_Always` pins position and size each time to match the toolkit's layout.
void buildImGuiFrame(ImGuiScene& scene) {
  for (int i = 0; i < columns * rowsOfWindows; ++i) {
    const auto [x, y] = windowPlace(i);
    ImGui::SetNextWindowPos(ImVec2(x, y), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(winW, winH), ImGuiCond_Always);
    const std::string title = "Window " + std::to_string(i + 1);
    ImGui::Begin(title.c_str());
    if (i < formWindows) {
      for (int r = 0; r < formRows; ++r) {
        // Every row uses the same "Apply" and "##v" labels, so the row number pushed here is what
        // keeps their IDs apart.
        ImGui::PushID(r);
        if (r == 0 && !scene.changing[static_cast<std::size_t>(i)].empty()) {
          ImGui::TextUnformatted(scene.changing[static_cast<std::size_t>(i)].c_str());
        } else {
          ImGui::Text("Field %d", r + 1);
        }
        // The button starts 100 pixels from the window's left edge, and the input follows it on
        // the same line.
        ImGui::SameLine(100);
        ImGui::Button("Apply", ImVec2(90, 24));
        ImGui::SameLine();
        std::string& value = scene.inputs[static_cast<std::size_t>(i)][static_cast<std::size_t>(r)];
        char buffer[64];
        // The value is copied into a 64-byte buffer for InputText. `snprintf` cuts longer values
        // to 63 characters.
        std::snprintf(buffer, sizeof buffer, "%s", value.c_str());
        ImGui::SetNextItemWidth(200);
        ImGui::InputText("##v", buffer, sizeof buffer);
        ImGui::PopID();
      }
    } else if (i < formWindows + listWindows) {
      // The last argument draws the child's border. Its 440 by 300 size matches the toolkit's
      // fixed list column.
      ImGui::BeginChild("list", ImVec2(winW - 30, winH - 50), true);
      for (int r = 0; r < listEntries; ++r) {
        if (r == 0 && !scene.changing[static_cast<std::size_t>(i)].empty()) {
          ImGui::TextUnformatted(scene.changing[static_cast<std::size_t>(i)].c_str());
        } else {
          ImGui::Text("List entry %d of window %d", r + 1, i + 1);
        }
      }
      ImGui::EndChild();
    } else {
      for (int r = 0; r < textLines; ++r) {
        if (r == 0 && !scene.changing[static_cast<std::size_t>(i)].empty()) {
          ImGui::TextUnformatted(scene.changing[static_cast<std::size_t>(i)].c_str());
        } else {
          ImGui::Text("Line %d: the boar sleeps by the pond at dusk.", r + 1);
        }
      }
    }
    ImGui::End();
  }
}

void runImGui(benchmark::State& state, bool change) {
  SDL_InitSubSystem(SDL_INIT_VIDEO);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_Window* window = SDL_CreateWindow("bench ui imgui", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, screenW,
                                        screenH, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  // The context is made only when the window was created. Either failure skips the benchmark with
  // SDL's error text, and frees a window that was made.
  SDL_GLContext gl = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
  if (gl == nullptr) {
    state.SkipWithError(SDL_GetError());
    if (window != nullptr) SDL_DestroyWindow(window);
    return;
  }
  SDL_GL_MakeCurrent(window, gl);
  // Vsync is off, as in the toolkit's window options.
  SDL_GL_SetSwapInterval(0);
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  // No imgui.ini is read or written, so window positions and sizes cannot carry over from earlier
  // runs.
  ImGui::GetIO().IniFilename = nullptr;
  ImGui_ImplSDL2_InitForOpenGL(window, gl);
  // The shader version matches the 3.3 core context requested above.
  ImGui_ImplOpenGL3_Init("#version 330 core");
  ImGuiScene scene;
  // All 12 windows get values, though only the 8 form windows read theirs.
  for (int i = 0; i < columns * rowsOfWindows; ++i) {
    scene.inputs.emplace_back();
    for (int r = 0; r < formRows; ++r) scene.inputs.back().push_back("value " + std::to_string(r));
  }
  std::uint64_t frame = 0;
  // Draws one whole frame and returns only its recording time. The GL drawing and read-back still
  // happen inside the timed benchmark iteration.
  auto one = [&] {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // This is set after the SDL backend's NewFrame, which fills DisplaySize from the window, so
    // NewFrame always lays out at 1920 by 1080.
    ImGui::GetIO().DisplaySize = ImVec2(screenW, screenH);
    // The clock covers NewFrame through Render. It leaves out the backends' NewFrame calls and all
    // GL work.
    const auto start = Clock::now();
    ImGui::NewFrame();
    buildImGuiFrame(scene);
    ImGui::Render();  // records the frame's draw lists; the GL calls follow
    const double recorded = millisecondsSince(start);
    glViewport(0, 0, screenW, screenH);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    unsigned char pixel[4];
    // Reading one pixel waits for the frame's GL drawing, like `finish()` for the toolkit.
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    benchmark::DoNotOptimize(pixel);
    return recorded;
  };
  // The five warm-up frames run outside the timed loop, so GL objects and caches made on the first
  // frames are not counted.
  for (int i = 0; i < 5; ++i) one();
  double recordMs = 0;
  std::vector<double> recorded;
  for (auto _ : state) {
    if (change) {
      scene.changing[frame % scene.changing.size()] = "Changed " + std::to_string(frame % 7);
    }
    ++frame;
    recorded.push_back(one());
    recordMs += recorded.back();
  }
  // There is no repaints counter here, since Dear ImGui redraws every window each frame.
  state.counters["record_ms"] = benchmark::Counter(recordMs, benchmark::Counter::kAvgIterations);
  state.counters["record_median_ms"] = median(std::move(recorded));
  // Teardown runs in the reverse order of setup: backends, the ImGui context, then the GL context,
  // window and video subsystem.
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  SDL_GL_DeleteContext(gl);
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void BM_ImGuiUnchanged(benchmark::State& state) { runImGui(state, false); }
void BM_ImGuiOneChange(benchmark::State& state) { runImGui(state, true); }

// Each benchmark runs exactly 120 timed frames, reported in milliseconds.
BENCHMARK(BM_ImGuiUnchanged)->Unit(benchmark::kMillisecond)->Iterations(120);
BENCHMARK(BM_ImGuiOneChange)->Unit(benchmark::kMillisecond)->Iterations(120);
BENCHMARK(BM_VornUnchanged)->Unit(benchmark::kMillisecond)->Iterations(120);
BENCHMARK(BM_VornOneChange)->Unit(benchmark::kMillisecond)->Iterations(120);

// The figure of one benchmark function: its counter `name`, or its time for an empty name.
double figure(const benchsupport::SummaryReporter& r, const std::string& function, const std::string& name) {
  if (name.empty()) {
    auto it = r.functionTimes.find(function);
    return it == r.functionTimes.end() ? 0 : it->second;
  }
  for (const auto& [benchmark, counters] : r.counters) {
    if (benchmark.starts_with(function + "/")) {
      auto it = counters.find(name);
      if (it != counters.end()) return it->second;
    }
  }
  return 0;
}

// A pair with a 0, meaning it was missing or skipped, prints nothing. The two lines divide in
// opposite directions, so each ratio is read against its own goal.
void compare(const benchsupport::SummaryReporter& r, const char* what, const std::string& counter) {
  const double vu = figure(r, "BM_VornUnchanged", counter), iu = figure(r, "BM_ImGuiUnchanged", counter);
  const double vc = figure(r, "BM_VornOneChange", counter), ic = figure(r, "BM_ImGuiOneChange", counter);
  if (vu > 0 && iu > 0) {
    std::printf("%s, unchanged frame: toolkit %.3f ms, Dear ImGui %.3f ms: Dear ImGui / toolkit = %.1f (goal >= 5)\n",
                what, vu, iu, iu / vu);
  }
  if (vc > 0 && ic > 0) {
    std::printf(
        "%s, one change a frame: toolkit %.3f ms, Dear ImGui %.3f ms: toolkit / Dear ImGui = %.2f (goal <= 1)\n", what,
        vc, ic, vc / ic);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The 0 keeps any SDL_VIDEODRIVER the caller already set.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  benchsupport::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  // The empty counter name selects each benchmark's frame time, and the two calls below select the
  // recording counters.
  compare(reporter, "whole frame (GPU work included)", "");
  compare(reporter, "recording the frame (CPU)", "record_ms");
  compare(reporter, "recording the frame (CPU), median", "record_median_ms");
  benchmark::Shutdown();
  return 0;
}
