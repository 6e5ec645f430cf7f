/*
 * Handles a lost connection: closes and drops it, clears session and display state, returns to
 * login and reports the error in the status, chat and a dialog.
 */
#include "game/client/core/game.h"

namespace client {

void Game::connectionLost(const base::Error& err) {
  if (connection) {
    connection->close();
    connection.reset();
  }
  online.dropSession();
  shown = {};
  resetBodyRecovery();
  resetBodyFades();
  showLogin();
  setStatus("Disconnected");
  appendChatLine(err.text());
  refreshLogin("layout");
  showErrorDialog("Disconnected", err);
}

}  // namespace client
