// The login picture: the woodland painting drawn behind the login window while no world is
// shown, read from the release ("ui/login-woodland.png") on first use and released as soon
// as a world is shown.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "game/assets/assets.h"
#include "game/client/core/game.h"

namespace client {

namespace {

inline constexpr std::string_view loginPicture = "ui/login-woodland.png";

// The picture's premultiplied RGBA bytes, rows top to bottom.
std::vector<std::uint8_t> premultipliedBytes(const base::Image& img) {
  const base::Rectangle b = img.Bounds();
  std::vector<std::uint8_t> out(static_cast<std::size_t>(b.dx()) * static_cast<std::size_t>(b.dy()) * 4);
  std::size_t i = 0;
  if (const auto* rgba = dynamic_cast<const base::RGBA*>(&img)) {
    for (int y = b.y0; y < b.y1; ++y, i += static_cast<std::size_t>(b.dx()) * 4) {
      std::copy_n(rgba->Pix.begin() + static_cast<std::ptrdiff_t>(rgba->PixOffset(b.x0, y)), b.dx() * 4,
                  out.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return out;
  }
  for (int y = b.y0; y < b.y1; ++y) {
    for (int x = b.x0; x < b.x1; ++x, i += 4) {
      const base::Color c = img.At(x, y).convert(base::Model::RGBA);
      out[i] = c.r;
      out[i + 1] = c.g;
      out[i + 2] = c.b;
      out[i + 3] = c.a;
    }
  }
  return out;
}

}  // namespace

base::Result<engine::Image> Game::loadLoginBackground() {
  auto file = assets::AssetFiles().Open(loginPicture);
  if (!file) return base::fail(file.error());
  auto decoded = assets::DecodeImage(**file);
  (void)(*file)->Close();
  if (!decoded) return base::fail(decoded.error());
  const base::Rectangle b = (*decoded)->Bounds();
  const std::vector<std::uint8_t> pixels = premultipliedBytes(**decoded);
  return engine::Image::fromPixels(b.dx(), b.dy(), pixels, engine::ImageKind::Unmanaged);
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
