// The minimap window: a 160 by 120 picture of the area with its landmarks, the camera's
// view, the player and the player's bodies, redrawn every sixth tick while it is open.

#include "engine/vector.h"
#include "game/client/core/game.h"
#include "game/client/render/renderer.h"
#include "vorn/vorn.h"

namespace client {

namespace {

constexpr engine::Color landmarkColor{218, 180, 119, 255};
constexpr engine::Color viewColor{225, 224, 198, 255};
constexpr engine::Color playerColor{255, 220, 134, 255};

}  // namespace

void Game::makeMapUI() {
  auto w = vorn::NewWindow();
  w->BGColor = w->TitleBGColor = w->BorderColor = vorn::Color{};
  w->Maximizable = false;
  w->Title.clear();
  w->TitleHeight = 0;
  w->AutoSize = true;
  w->Closable = w->Movable = w->Resizable = false;
  w->Padding = 3;
  w->BorderPad = 0;
  w->Outlined = false;
  w->AlwaysDrawFirst = true;
  vorn::ItemRef image;
  if (auto made = vorn::NewImageItem(minimapImageWidth, minimapImageHeight)) {
    image = made->first;
    ui.mapImage = made->second;
  } else {
    image = vorn::NewImageReferenceItem(minimapImageWidth, minimapImageHeight);
  }
  image->SetTooltip("Gold dot: you. Red X: your body with unrecovered items.");
  panels.mapItem = image;
  w->AddItem(image);
  w->OnOpen = [this] { refreshMap(); };
  ui.mapWindow = w;
  w->AddWindow();
}

void Game::refreshMap() {
  ui.mapRefreshedAt = tick;
  if (!isOpen(ui.mapWindow) || !ui.mapImage || !area) return;
  engine::Image& img = *ui.mapImage;
  const double W = area->Width, H = area->Height;
  if (!(W > 0) || !(H > 0)) return;
  const auto mx = [&](double x) { return static_cast<float>(x / W * minimapImageWidth); };
  const auto my = [&](double y) { return static_cast<float>(y / H * minimapImageHeight); };

  // 1: the area's picture, covering the image.
  if (terrain && terrain->minimap) {
    engine::DrawImageOptions op;
    op.geo.scale(static_cast<double>(minimapImageWidth) / terrain->minimap.width(),
                 static_cast<double>(minimapImageHeight) / terrain->minimap.height());
    op.filter = engine::Filter::Linear;
    img.drawImage(terrain->minimap, op);
  }
  // 2: landmarks.
  for (const world::Landmark& l : area->Landmarks) {
    engine::drawFilledCircle(img, mx(l.X), my(l.Y), 2, landmarkColor, true);
  }
  // 3: the camera's view, drawn as computed even where it leaves the image.
  const double s = renderScale();
  if (s > 0) {
    const float vw = static_cast<float>(sceneWidth / s / W * minimapImageWidth);
    const float vh = static_cast<float>(sceneHeight / s / 0.7071067811865476 / H * minimapImageHeight);
    engine::strokeRect(img, mx(camera.X), my(camera.Y), vw, vh, 1, viewColor, false);
  }
  // 4: the player.
  engine::drawFilledCircle(img, mx(focus.X), my(focus.Y), 2.5f, playerColor, true);
  // 5: the player's bodies.
  drawBodyMap(img);
  // 6.
  if (panels.mapItem) panels.mapItem->UpdateImage(ui.mapImage);
  ui.mapWindow->RefreshWithReason("layout");
}

}  // namespace client
