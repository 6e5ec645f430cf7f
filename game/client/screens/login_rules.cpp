// The login window's mode tables and the creation portrait's steps.

#include <cmath>

#include "game/client/screens/login.h"

namespace client {

// The developer flag hides the account fields and creation parts, and connecting only locks the
// window. The title is picked in order: connected developer, developer, connected, registering,
// plain login. The register caption is set only in the last two cases; it stays empty otherwise.
loginView loginViewFor(bool R, bool C, bool K, bool D) {
  loginView v;
  v.characterName = D && !C;
  v.playerName = !C && !D;
  v.server = D && !C;
  v.creation = R && !C && !D;
  v.registerButton = !C && !D;
  v.locked = K;
  v.arrowsDisabled = C || K;
  v.previewDisabled = C || K;
  if (C && D) {
    v.title = "Development session", v.connect = "Disconnect";
  } else if (D) {
    v.title = "Development connection", v.connect = "Connect";
  } else if (C) {
    v.title = "Account", v.connect = "Log out";
  } else if (R) {
    v.title = "Create account", v.connect = "Create account", v.registerCaption = "Back to login";
  } else {
    v.title = "Login", v.connect = "Log in", v.registerCaption = "Create account";
  }
  return v;
}

std::uint8_t cycledModel(std::uint8_t model, int delta) {
  // In C++ `delta % 3` keeps the sign of `delta`, so the +3 keeps the sum non-negative. Example:
  // model 1, delta −4 gives −4 % 3 = −1, then (1 − 1 + 3) % 3 = 0.
  const int m = (static_cast<int>(model) + delta % 3 + 3) % 3;
  return static_cast<std::uint8_t>(m);
}

void creationDrag::move(int cursorX, double scale) {
  if (!dragging) return;
  const double d = (cursorX - x) / scale + remainder;
  x = cursorX;
  // `trunc` rounds toward zero, so the remainder keeps the drag's sign: −30 gives −1 step and −6
  // left. Steps are reduced mod 8, then shifted back into 0..7.
  const double steps = std::trunc(d / creationDragStep);
  remainder = d - creationDragStep * steps;
  const int s = static_cast<int>(std::fmod(steps, 8.0));
  direction = ((direction + s) % 8 + 8) % 8;
}

appearance::State validCreationAppearance(appearance::State look) { return look.Valid() ? look : appearance::State{}; }

}  // namespace client
