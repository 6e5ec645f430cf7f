/*
 * Decides whether this client and a server can talk, turns a mismatched protocol, area, asset
 * version or build into a message for the user, and opens the download page.
 * compatibilityRejection builds the local Message from the client's own values. When the reply
 * lacks the incompatible_version code, it recovers the server's protocol version from the old
 * refusal text. CheckCompatibility compares the fields in a fixed order, and versionMismatch words
 * the first difference. startDetached spawns a program without waiting for it and reaps it from a
 * detached thread.
 */
#include "game/protocol/compatibility.h"

#include <cerrno>
#include <charconv>
#include <thread>
#include <vector>

#include "game/buildinfo/buildinfo.h"

#ifdef _WIN32
#include <process.h>
#else
#include <spawn.h>
#include <sys/wait.h>
// Passed to posix_spawnp so the child inherits this process's environment.
extern char** environ;
#endif

namespace protocol {
namespace {

constexpr std::string_view legacyPrefix = "Expected protocol v";
constexpr std::string_view legacySuffix = " account hello.";

// The protocol version named by the old server's refusal "Expected protocol v%d account
// hello.", when the text is exactly that pattern filled with a number in its plain form.
std::optional<std::int64_t> legacyVersion(std::string_view text) {
  // At least one character must lie between prefix and suffix, so the pattern with no number at
  // all is refused.
  if (text.size() <= legacyPrefix.size() + legacySuffix.size() || !text.starts_with(legacyPrefix) ||
      !text.ends_with(legacySuffix)) {
    return std::nullopt;
  }
  const std::string_view digits =
      text.substr(legacyPrefix.size(), text.size() - legacyPrefix.size() - legacySuffix.size());
  std::int64_t v = 0;
  // from_chars must consume every character between prefix and suffix; any leftover text means the
  // string does not match.
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  // Formatting the number back and comparing rejects text that parses but is not in plain form:
  // "007" parses as 7 but formats as "7".
  if (fmt::format("{}", v) != digits) return std::nullopt;  // no leading zeros or sign
  return v;
}

}  // namespace

CompatibilityError versionMismatch(std::string_view what, std::int64_t client, std::int64_t server) {
  // Non-positive values cannot be ranked. Equal values arrive here only when both sides hold the
  // same non-positive value, and such errors are flagged false.
  if (client <= 0 || server <= 0 || client == server) {
    return CompatibilityError(
        false, fmt::format("The {} could not be compared (client: {}; server: {}).", what, client, server));
  }
  if (client < server) {
    // Assets get their own wording because automatic downloads only fetch assets matching this
    // build, so both the client and its assets must be updated.
    if (what == "area asset version") {
      return CompatibilityError(
          true, fmt::format("Newer area assets are required (client: {}; server: {}), but are not available in this "
                            "client's installed asset release. Automatic patches and downloads only fetch assets "
                            "matching this client's build. Update brackwold and its matching assets to connect.\n{}",
                            client, server, DownloadPage));
    }
    return CompatibilityError(true, fmt::format("The server requires a newer {} (client: {}; server: {}). Update "
                                                "brackwold to connect.\n{}",
                                                what, client, server, DownloadPage));
  }
  // The server is older here: the flag is false and no download page is offered, since the client
  // cannot fix it.
  if (what == "area asset version") {
    return CompatibilityError(
        false, fmt::format("Your installed area assets are newer than this server supports (client: {}; server: {}). "
                           "The server needs updating, or use a client and asset release matching the server. "
                           "Automatic patches and downloads do not downgrade assets to match a server.",
                           client, server));
  }
  return CompatibilityError(false, fmt::format("The client has a newer {} (client: {}; server: {}). The server needs "
                                               "updating before you can connect.",
                                               what, client, server));
}

std::optional<CompatibilityError> CheckCompatibility(const Message& local, const Message& server) {
  // Fields are checked as protocol, area, asset version and build, and only the first mismatch is
  // reported. A non-positive or empty local value counts as a mismatch even when both sides agree.
  if (local.Version != server.Version || local.Version <= 0) {
    return versionMismatch("protocol version", local.Version, server.Version);
  }
  if (local.World != server.World || local.World.empty()) {
    return CompatibilityError(false, fmt::format("This server uses a different area. Select the same area on the "
                                                 "client and server (client: {}; server: {}).",
                                                 local.World, server.World));
  }
  if (local.AssetVersion != server.AssetVersion || local.AssetVersion <= 0) {
    return versionMismatch("area asset version", local.AssetVersion, server.AssetVersion);
  }
  if (local.Release != server.Release || local.Release <= 0) {
    return versionMismatch("build number", local.Release, server.Release);
  }
  return std::nullopt;
}

std::optional<base::Error> compatibilityRejection(std::string_view world, std::int64_t assetVersion,
                                                  const Message& reply, std::int64_t release) {
  // Copied so the version recovered from the legacy text can be set without touching reply; every
  // other field comes from the reply as given.
  Message server = reply;
  if (reply.Code != "incompatible_version") {
    auto version = legacyVersion(reply.Text);
    // A reply that is neither coded incompatible_version nor the legacy refusal is not treated as
    // a compatibility rejection.
    if (!version) return std::nullopt;
    server.Version = *version;
  }
  Message local;
  local.Version = ProtocolVersion;
  local.Release = release;
  local.World = std::string(world);
  local.AssetVersion = assetVersion;
  if (auto mismatch = CheckCompatibility(local, server)) return mismatch->error();
  // Reached when every compared field matches yet the server still refused, so only a generic
  // error is given.
  return base::Error("This client and server are not compatible.");
}

std::optional<base::Error> compatibilityRejection(std::string_view world, std::int64_t assetVersion,
                                                  const Message& reply) {
  // Uses the running client's own build number.
  return compatibilityRejection(world, assetVersion, reply, buildinfo::Release());
}

base::Status startDetached(std::string_view program, const std::vector<std::string>& args) {
  std::string name(program);
  std::vector<std::string> strings;
  // argv[0] is the program name itself, followed by args.
  strings.reserve(args.size() + 1);
  strings.push_back(name);
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into strings, which stays alive across the spawn call; data() gives the mutable
  // char* the spawn functions take.
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
#ifdef _WIN32
  const intptr_t handle = _spawnvp(_P_NOWAIT, name.c_str(), argv.data());
  if (handle == -1) return base::fail(base::systemError("start", name, errno));
  // The thread waits for the child so its handle is released when it ends. Detaching the thread
  // lets startDetached return at once.
  std::thread([handle] {
    int status = 0;
    _cwait(&status, handle, 0);
  }).detach();
#else
  pid_t pid = 0;
  // posix_spawnp searches PATH and returns an error number instead of setting errno.
  const int err = posix_spawnp(&pid, name.c_str(), nullptr, nullptr, argv.data(), environ);
  if (err != 0) return base::fail(base::systemError("start", name, err));
  std::thread([pid] {
    int status = 0;
    // waitpid is retried only when a signal interrupted it; any other failure ends the wait.
    while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
    }
  }).detach();
#endif
  return {};
}

base::Status openDownloadSite() {
  // Each platform's usual opener passes the address to the default handler for web links.
  const std::string address(DownloadPage);
#if defined(_WIN32)
  return startDetached("rundll32", {"url.dll,FileProtocolHandler", address});
#elif defined(__APPLE__)
  return startDetached("open", {address});
#else
  return startDetached("xdg-open", {address});
#endif
}

}  // namespace protocol
