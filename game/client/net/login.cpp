/*
 * Starts and cancels logins. startLogin checks the registration passwords, takes a new attempt
 * number and a cancellation context, and gathers credentials from the form. It then runs area
 * loading and connecting on a background jthread that hands a connectResult to `results`. A result
 * that give returns with a session is closed on that thread. toggleConnection either closes a live
 * connection or starts a login or registration.
 */
#include <utility>

#include "game/client/core/game.h"
#include "game/world/map.h"
#include "internal/base/text.h"
#include "vorn/vorn.h"

namespace client {

// The returned loader reads the whole area through world::LoadArea but keeps only its ID and asset
// version; a load failure is passed on as the error.
areaLoader releaseAreaLoader() {
  return [](std::string_view id) -> base::Result<loginArea> {
    auto area = world::LoadArea(id);
    if (!area) return base::fail(area.error());
    return loginArea{area->ID, area->AssetVersion};
  };
}

void Game::startLogin(std::string_view action) {
  dismissErrorDialog();
  if (action == "register" && !options.Dev) {
    if (fieldText(confirmPassword).empty()) {
      showErrorDialog("Password confirmation", base::Error("Confirm your password to create an account."));
      return;
    }
    if (fieldText(confirmPassword) != fieldText(password)) {
      showErrorDialog("Passwords do not match", base::Error("Enter the same password in both password fields."));
      return;
    }
  }

  // Each start takes a fresh attempt number, which the thread copies into result.attempt.
  const std::uint64_t attempt = ++loginAttempt;
  // The same context is stored in loginCancel and captured by the thread, which connects with
  // context->token().
  auto context = std::make_shared<loginContext>(ctx.get_token());
  loginCancel = context;
  connecting = true;
  setStatus("Connecting…");
  refreshLogin("layout");

  std::string server(base::trimSpace(fieldText(address)));
  credentials creds;
  creds.Username = std::string(base::trimSpace(fieldText(username)));
  creds.Password = fieldText(password);
  creds.Action = std::string(action);
  creds.Appearance = creationAppearance;
  creds.TLS = options.TLS;
  creds.CAFile = options.TLSCA;
  // Development mode replaces all credentials with a "dev" action carrying only the trimmed name
  // and the TLS settings; username, password and appearance are dropped.
  if (options.Dev) {
    credentials dev;
    dev.Action = "dev";
    dev.Name = std::string(base::trimSpace(fieldText(name)));
    dev.TLS = options.TLS;
    dev.CAFile = options.TLSCA;
    creds = std::move(dev);
  } else {
    // Outside development mode both password fields are emptied and unfocused once their text has
    // been copied into creds.
    for (const vorn::ItemRef& field : {password, confirmPassword}) {
      setFieldText(field, "");
      vorn::ClearFocus(field);
    }
  }
  refreshLogin();

  // The task: load the area, connect, hand the result over (or close it when the game
  // ends first).
  std::string areaID = options.Area.empty() ? std::string(defaultLoginArea) : options.Area;
  // The thread sets ended as its last step. Each start first erases tasks whose flag is set, so
  // finished jthreads are joined and removed here rather than accumulating.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::stop_token gameToken = ctx.get_token();
  std::erase_if(loginTasks_, [](const loginTask& t) { return t.ended->load(); });
  loginTasks_.push_back(
      {std::jthread([this, areaID = std::move(areaID), context, server = std::move(server), creds = std::move(creds),
                     attempt, ended, gameToken, load = loadArea, limits = limits]() mutable {
         connectResult result;
         result.attempt = attempt;
         // Without a loader the attempt fails with a "no area loader" error and never connects.
         auto area = load ? load(areaID) : base::Result<loginArea>(base::failf("load area {}: no area loader", areaID));
         if (!area) {
           result.err = area.error();
         } else {
           auto s = connect(context->token(), server, *area, std::move(creds), limits);
           if (s) {
             result.s = std::move(*s);
           } else {
             result.err = s.error();
           }
         }
         if (auto back = results.give(std::move(result), gameToken); back && back->s) back->s->close();
         ended->store(true);
       }),
       ended});
}

void Game::toggleConnection() {
  // While an attempt is connecting, the toggle does nothing.
  if (connecting) return;
  if (connection) {
    connection->close();
    connection.reset();
    // Unlike connectionLost, this clears only the entities and shows no error dialog.
    online.entities.clear();
    setStatus("Disconnected");
    showLogin();
    refreshLogin("layout");
    return;
  }
  // With no connection the toggle starts an attempt whose action depends on registeringAccount.
  startLogin(registeringAccount ? "register" : "login");
}

}  // namespace client
