// The login picture: the woodland painting drawn behind the login window while no world is
// shown, read from the release ("ui/login-woodland.png") on first use and released as soon
// as a world is shown.

#include <algorithm>

#include "game/assets/assets.h"
#include "game/client/core/game.h"

namespace client {

namespace {

inline constexpr std::string_view loginPicture = "ui/login-woodland.png";

}  // namespace

base::Result<engine::Image> Game::loadLoginBackground() {
  auto file = assets::AssetFiles().Open(loginPicture);
  if (!file) return base::fail(file.error());
  auto decoded = assets::DecodeImage(**file);
  (void)(*file)->Close();
  if (!decoded) return base::fail(decoded.error());
  const base::Rectangle b = (*decoded)->Bounds();
  const base::RGBA pixels = base::PremultipliedCopy(**decoded);
  return engine::Image::fromPixels(b.dx(), b.dy(), pixels.Pix, engine::ImageKind::Unmanaged);
}

void Game::drawLoginBackground(engine::Image& screen) {
  if (!loginBackground) {
    auto loaded = loadLoginBackground();
    if (!loaded) {
      renderErr = loaded.error();
      return;
    }
    loginBackground = std::move(*loaded);
  }
  const double pw = loginBackground.width(), ph = loginBackground.height();
  if (pw <= 0 || ph <= 0) return;
  const double sw = screen.width(), sh = screen.height();
  const double s = std::max(sw / pw, sh / ph);  // cover the whole screen
  engine::DrawImageOptions op;
  op.geo.scale(s, s).translate((sw - pw * s) / 2, (sh - ph * s) / 2);
  op.filter = engine::Filter::Linear;
  screen.drawImage(loginBackground, op);
}

void Game::releaseLoginBackground() { loginBackground.dispose(); }

}  // namespace client
