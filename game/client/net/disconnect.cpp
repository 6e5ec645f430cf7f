#include "game/client/core/game.h"

namespace client {

void Game::connectionLost(const base::Error& err) {
  if (connection) {
    connection->close();
    connection.reset();
  }
  online.entities.clear();
  showLogin();
  status.Text = "Disconnected";
  status.Dirty = true;
  appendChatLine(err.text());
  refreshLogin("layout");
  showErrorDialog("Disconnected", err);
}

}  // namespace client
