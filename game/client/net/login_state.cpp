/*
 * Reads and writes the remembered player name in login.json and connects it to the game's
 * user-name field. loadLoginName reads through readClientConfig with a size cap, parses the JSON
 * leniently, and normalises and validates the name. saveLoginName normalises and validates the
 * name, then writes compact JSON through saveClientConfig. The Game methods skip all of this in
 * dev, preview and screenshot runs and only log failures.
 */
#include "game/client/net/login_state.h"

#include "game/accounts/store.h"
#include "internal/base/json.h"
#include "internal/base/log.h"

namespace client {

// ---- login.json ------------------------------------------------------------------------

std::string defaultLoginStatePath(const Options& options) {
  // These three modes remember nothing; the empty path makes both load and save do nothing.
  if (options.Dev || options.Preview || !options.Screenshot.empty()) return {};
  const platform host = platform::host();
  auto dir = clientConfigDir(host);
  if (!dir) {
    base::logf("Remember player name: {}", dir.error().text());
    return {};
  }
  return joinPath(host.os, {*dir, "login.json"});
}

base::Result<std::string> loadLoginName(const std::string& path) {
  if (path.empty()) return std::string();
  auto data = readClientConfig(path, maxLoginStateSize);
  if (!data) {
    // A missing file and an unreadableConfig error both read as no name; any other read error is
    // returned.
    if (data.error().is(base::ErrorKind::NotExist)) return std::string();
    if (data.error().find<unreadableConfig>() != nullptr) {
      base::logf("Read remembered player name: {}; taken as absent", data.error().text());
      return std::string();
    }
    return base::fail(data.error());
  }
  auto tree = base::json::parse(*data);
  if (!tree) return base::fail(tree.error());
  std::string stored;
  // A JSON null reads like an empty object: stored stays empty and then fails validation.
  if (!tree->isNull()) {
    if (!tree->isObject()) return base::failf("json: cannot read {} as loginState", tree->kindName());
    // As the tests show, lenient reading accepts "PLAYER_NAME" and ignores unknown keys, while a
    // number for the name still fails.
    base::json::ObjectReader r(*tree, base::json::Mode::Lenient, "loginState");
    r.field("player_name", stored);
    if (auto s = r.finish(); !s) return base::fail(s.error());
  }
  // Normalising comes before validation, so a padded mixed-case name reads back trimmed and
  // lower-case.
  std::string name = accounts::Normalize(stored);
  if (!accounts::ValidUsername(name)) return base::failf("invalid remembered player name");
  return name;
}

base::Status saveLoginName(const std::string& path, std::string_view name) {
  if (path.empty()) return {};
  const std::string normal = accounts::Normalize(name);
  if (!accounts::ValidUsername(normal)) return base::failf("invalid player name");

  base::json::Writer w;
  w.beginObject().key("player_name").value(normal).endObject();
  const std::string json = w.take();

  // ".login-" prefixes the temporary file that is renamed over the target.
  return saveClientConfig(path, json, ".login-");
}

// ---- Game ------------------------------------------------------------------------------

void Game::restoreLoginName() {
  // A failed load is logged and leaves the user-name field as it was.
  if (options.Dev || options.Preview || !options.Screenshot.empty()) return;
  auto name = loadLoginName(options.loginStatePath);
  if (!name) {
    base::logf("Read remembered player name: {}", name.error().text());
    return;
  }
  setFieldText(username, *name);
}

void Game::rememberLoginName(const session& s) {
  // The field is set before saving, so it shows the name even when saving fails; a session without
  // a player name changes nothing.
  if (options.Dev || options.Preview || !options.Screenshot.empty() || s.playerName.empty()) return;
  setFieldText(username, s.playerName);
  if (auto saved = saveLoginName(options.loginStatePath, s.playerName); !saved) {
    base::logf("Save remembered player name: {}", saved.error().text());
  }
}

}  // namespace client
