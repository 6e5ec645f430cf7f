#include "game/client/net/login_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "game/accounts/store.h"
#include "internal/base/json.h"
#include "internal/base/log.h"

namespace client {

namespace fs = std::filesystem;

// ---- Configuration folder --------------------------------------------------------------

base::Result<std::string> userConfigDir() {
#if defined(_WIN32)
  const char* appData = std::getenv("AppData");
  if (appData == nullptr || *appData == '\0') return base::failf("%AppData% is not defined");
  return std::string(appData);
#elif defined(__APPLE__)
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return base::failf("$HOME is not defined");
  return std::string(home) + "/Library/Application Support";
#else
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && *xdg != '\0') {
    if (!fs::path(xdg).is_absolute()) return base::failf("path in $XDG_CONFIG_HOME is relative");
    return std::string(xdg);
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return base::failf("neither $XDG_CONFIG_HOME nor $HOME are defined");
  return std::string(home) + "/.config";
#endif
}

namespace {

base::Result<std::string> readFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return base::fail(base::systemError("open", path, errno));
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return base::fail(base::systemError("read", path, err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace

base::Result<std::string> readClientConfig(const std::string& path) {
  auto data = readFile(path);
  if (data || !data.error().is(base::ErrorKind::NotExist)) return data;
  auto dir = userConfigDir();
  if (!dir) return data;
  const fs::path p(path);
  const std::string file = p.filename().string();
  if (file != "login.json" && file != "preferences.json") return data;
  if (p.parent_path() != fs::path(*dir) / "brackwold") return data;
  return readFile((fs::path(*dir) / "quillMarshes" / file).string());
}

// ---- login.json ------------------------------------------------------------------------

std::string defaultLoginStatePath(const Options& options) {
  if (options.Dev || options.Preview || !options.Screenshot.empty()) return {};
  auto dir = userConfigDir();
  if (!dir) {
    base::logf("Remember player name: {}", dir.error().text());
    return {};
  }
  return (fs::path(*dir) / "brackwold" / "login.json").string();
}

base::Result<std::string> loadLoginName(const std::string& path) {
  if (path.empty()) return std::string();
  auto data = readClientConfig(path);
  if (!data) {
    if (data.error().is(base::ErrorKind::NotExist)) return std::string();
    return base::fail(data.error());
  }
  auto tree = base::json::parse(*data);
  if (!tree) return base::fail(tree.error());
  std::string stored;
  if (!tree->isNull()) {
    if (!tree->isObject()) return base::failf("json: cannot read {} as loginState", tree->kindName());
    base::json::ObjectReader r(*tree, base::json::Mode::Lenient, "loginState");
    r.field("player_name", stored);
    if (auto s = r.finish(); !s) return base::fail(s.error());
  }
  std::string name = accounts::Normalize(stored);
  if (!accounts::ValidUsername(name)) return base::failf("invalid remembered player name");
  return name;
}

namespace {

// Makes the folder and any missing parents, each with owner-only permission.
base::Status makeFolders(const fs::path& dir) {
  if (dir.empty()) return {};
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return base::fail(base::systemError("mkdir", dir.string(), ENOTDIR));
  }
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    if (auto s = makeFolders(dir.parent_path()); !s) return s;
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return base::fail(base::systemError("mkdir", dir.string(), errno));
  }
  return {};
}

base::Status writeAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::fail(base::systemError("write", path, errno));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

base::Status saveLoginName(const std::string& path, std::string_view name) {
  if (path.empty()) return {};
  const std::string normal = accounts::Normalize(name);
  if (!accounts::ValidUsername(normal)) return base::failf("invalid player name");

  base::json::Writer w;
  w.beginObject().key("player_name").value(normal).endObject();
  const std::string json = w.take();

  const fs::path target(path);
  fs::path dir = target.parent_path();
  if (auto s = makeFolders(dir); !s) return s;
  if (dir.empty()) dir = ".";

  std::string temp = (dir / ".login-XXXXXX").string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return base::fail(base::systemError("open", (dir / ".login-*").string(), errno));

  base::Status result = writeAll(fd, json, temp);
  if (result && ::fsync(fd) != 0) result = base::fail(base::systemError("sync", temp, errno));
  if (::close(fd) != 0 && result) result = base::fail(base::systemError("close", temp, errno));
  if (result && ::rename(temp.c_str(), path.c_str()) != 0) {
    result = base::fail(base::systemError("rename", temp, errno));
  }
  ::unlink(temp.c_str());  // nothing is left after a successful rename
  return result;
}

// ---- Game ------------------------------------------------------------------------------

void Game::restoreLoginName() {
  if (options.Dev || options.Preview || !options.Screenshot.empty()) return;
  auto name = loadLoginName(options.LoginStatePath);
  if (!name) {
    base::logf("Read remembered player name: {}", name.error().text());
    return;
  }
  username.Text = *name;
  username.Dirty = true;
}

void Game::rememberLoginName(const session& s) {
  if (options.Dev || options.Preview || !options.Screenshot.empty() || s.playerName.empty()) return;
  username.Text = s.playerName;
  username.Dirty = true;
  if (auto saved = saveLoginName(options.LoginStatePath, s.playerName); !saved) {
    base::logf("Save remembered player name: {}", saved.error().text());
  }
}

}  // namespace client
