#include "game/client/core/game.h"

#include <algorithm>

#include "engine/window.h"
#include "game/client/characters/mobile3d.h"
#include "game/client/core/audio.h"
#include "game/client/render/renderer.h"
#include "internal/base/log.h"
#include "vorn/vorn.h"

namespace client {

Game::Game(Options opts) : options(std::move(opts)), loadArea(releaseAreaLoader()) {
  makeLoginItems();
  online.healthReport = [this](const health::State& state) { acceptHealth(state); };
}

Game::~Game() { Close(); }

base::Result<std::unique_ptr<Game>> Game::New(Options opts) {
  // Each step's failure returns at once; the game object built so far releases what it
  // holds (its destructor runs Close).
  if (auto s = vorn::Init(); !s) return base::fail(s.error());
  const int w = std::max(opts.WindowWidth, 1280), h = std::max(opts.WindowHeight, 800);
  vorn::SetScreenSize(w, h);
  if (auto s = vorn::LoadTheme("Coffee"); !s) return base::fail(s.error());
  auto loaded = world::LoadArea(opts.Area);
  if (!loaded) return base::fail(loaded.error());
  if (opts.PreviewBoar) opts.Preview = true;

  auto g = std::make_unique<Game>(std::move(opts));
  g->readPreferences();
  engine::setVsync(g->preferences.VSync);

  // The world renderer of the area at the render scale of the logical size, textures compact
  // when the preferences say so; the preview boar's animation at 1.3 times the scale when the
  // area brought none; the clothing preview.
  const double scale = viewportScale(w, h);
  auto bare = std::make_unique<terrainRenderer>();
  bare->compactTextures = g->preferences.TextureCompression;
  auto built = newTerrainWithShared(*loaded, g->options.Character != "painted", std::move(bare), scale);
  if (!built) return base::fail(built.error());
  g->terrain = std::move(*built);
  if (g->options.PreviewBoar && !g->terrain->boarAnimation) {
    auto anim = loadAnimation("boar", boarClips, g->terrain->compactTextures, 1.3 * scale);
    if (!anim) return base::fail(anim.error());
    g->terrain->boarAnimation = std::move(*anim);
  }
  if (!g->options.PreviewClothing.empty()) {
    if (auto s = enableClothingPreview(g->terrain->clothing, g->options.Preview, g->options.Character,
                                       g->options.PreviewClothing);
        !s) {
      return base::fail(s.error());
    }
  }

  g->area = std::make_shared<world::Map>(std::move(*loaded));
  g->width = w;
  g->height = h;
  g->sceneWidth = w;
  g->sceneHeight = h;
  g->focus = position{g->area->Spawn.X, g->area->Spawn.Y};
  auto characters = newMobile3DRenderer();
  if (!characters) return base::fail(characters.error());
  g->mobile3D = std::move(*characters);
  // New arrows leave the 3D bow; a socket the artwork lacks ends the program.
  g->online.arrowLauncher = [game = g.get()](const protocol::Entity& owner, const protocol::BowShot& shot) {
    auto [launch, err] = arrowLaunch(game->mobile3D.get(), owner, shot);
    if (err && !game->renderErr) game->renderErr = std::move(*err);
    return launch;
  };
  g->debugLayer = maskDebugLayer(g->options.Mask);
  const clientPreferences& p = g->preferences;
  g->ui.treeMovement = p.TreeMovement;
  g->ui.mobileAntialiasing = p.MobileAntialiasing;
  g->ui.vsync = p.VSync;
  g->ui.toggleWalk = p.ToggleWalk;
  g->ui.toggleCrouch = p.ToggleCrouch;
  g->ui.lowMemory = p.LowMemory;
  g->ui.textureCompression = p.TextureCompression;
  g->ui.lightSpeechBubbles = p.LightSpeechBubbles;
  g->makeUI();
  g->restoreLoginName();
  if (g->options.Preview) {
    g->enterPreview();
  } else if (g->options.Dev) {
    g->startLogin("dev");
  }
  return g;
}

void Game::Close() {
  if (closed_) return;
  closed_ = true;
  if (mobile3D) mobile3D->close();
  stopArtworkSourceReload();
  artworkResize.areaLoaded();  // stops and drops a running resize batch
  resetSounds();
  if (audio) {
    audio->close();
    audio.reset();
  }
  ctx.request_stop();   // cancels every login attempt; a task waiting to deliver closes its session
  loginTasks_.clear();  // joins them
  if (connection) {
    connection->close();
    connection.reset();
  }
  closeUI();
  releaseLoginBackground();
  if (terrain) {
    terrain->close();
    terrain.reset();
  }
}

// ---- the local player ----------------------------------------------------------------

bool Game::isSelf(std::uint64_t id) const {
  if (connection) return id == connection->id;
  return options.Preview && id == 1;
}

protocol::Entity* Game::ownEntity() {
  if (connection || !options.Preview || online.entities.empty() || online.entities.front().ID != 1) return nullptr;
  return &online.entities.front();
}

}  // namespace client
