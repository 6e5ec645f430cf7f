#pragma once
// The remembered player name: `login.json` in the folder "brackwold" of the user
// configuration folder, one JSON object {"player_name": name} written compactly after each
// successful login and read into the user-name field at start. Saves are atomic (a
// temporary ".login-*" file in the same folder, flushed, closed and renamed over the
// target; the temporary is always removed) and missing folders are made owner-only.
// Problems with the file never stop a login: the game object only logs them.

#include <cstddef>
#include <string>
#include <string_view>

#include "game/client/core/folders.h"
#include "game/client/core/game.h"
#include "internal/base/error.h"

namespace client {

// The path of login.json, or empty when nothing is to be remembered (development login,
// preview, screenshot, or no configuration folder, which is logged).
std::string defaultLoginStatePath(const Options& options);

// The largest login.json read.
inline constexpr std::size_t maxLoginStateSize = 64 * 1024;

// The remembered name: empty for an empty path or a missing file (also missing in the
// former folder), and for a file that is not a regular file of at most maxLoginStateSize
// bytes (logged); "invalid remembered player name" when the stored name fails the rule.
base::Result<std::string> loadLoginName(const std::string& path);

// Stores the normalised name ("invalid player name" when it fails the rule); nothing for
// an empty path.
base::Status saveLoginName(const std::string& path, std::string_view name);

}  // namespace client
