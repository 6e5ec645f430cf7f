#include "game/client/core/game.h"

namespace client {

void Game::connectionLost(const base::Error& err) {
  if (connection) {
    connection->close();
    connection.reset();
  }
  // The displayed positions and gaits are cleared here too once the world's drawing keeps
  // them.
  online.dropSession();
  resetBodyRecovery();
  resetBodyFades();
  showLogin();
  setStatus("Disconnected");
  appendChatLine(err.text());
  refreshLogin("layout");
  showErrorDialog("Disconnected", err);
}

}  // namespace client
