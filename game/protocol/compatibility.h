#pragma once
// The compatibility check of the login handshake.
//
// Client and server must agree on the protocol version, the area, the area's asset version
// and the build number. A mismatch becomes a `CompatibilityError` whose text tells the player
// which side must be updated; when the server is the newer side (`ServerNewer`) the error
// dialog offers to open the download page. The checks never fail themselves: they only
// produce errors for the handshake to return.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "game/protocol/protocol.h"
#include "internal/base/error.h"

namespace protocol {

// The download page of the client, named in the texts of a newer server.
inline constexpr std::string_view DownloadPage = "https://brackwold.com/download";

// A client and server mismatch. It travels as the detail of a `base::Error` (see `error`),
// so callers find it through any chain of wrapped errors with `find<CompatibilityError>()`.
class CompatibilityError : public base::ErrorDetail {
 public:
  CompatibilityError(bool serverNewer, std::string text) : ServerNewer(serverNewer), text(std::move(text)) {}

  bool ServerNewer = false;  // the server has the newer value, so updating the client helps
  std::string text;          // the complete message

  const std::string& Error() const { return text; }
  // The error value carrying this mismatch.
  base::Error error() const { return base::Error(text, std::make_shared<const CompatibilityError>(*this)); }
};

// Compares, in order, the protocol version, the area, the area asset version and the build
// number of the local record with a server reply; the first mismatch, or none.
std::optional<CompatibilityError> CheckCompatibility(const Message& local, const Message& server);

// The mismatch of one compared number ("protocol version", "area asset version", "build
// number").
CompatibilityError versionMismatch(std::string_view what, std::int64_t client, std::int64_t server);

// Interprets a handshake reply of type "error" for the area loaded for the login (its
// identifier and asset version) and the build number: a compatibility error, the error
// "This client and server are not compatible.", or none when the reply is not about
// compatibility (the handshake then reports the reply's text).
std::optional<base::Error> compatibilityRejection(std::string_view world, std::int64_t assetVersion,
                                                  const Message& reply, std::int64_t release);
// The same for the compiled-in build number.
std::optional<base::Error> compatibilityRejection(std::string_view world, std::int64_t assetVersion,
                                                  const Message& reply);

// Opens the download page in the system's browser: starts the system's handler for web
// addresses as a separate process with the address as one argument (no shell) and returns
// at once; a background task waits for the handler so that it is reaped. Only a failure to
// start the handler is reported.
base::Status openDownloadSite();

// Starts a program (looked up in PATH) with the arguments, without a shell, and reaps it in
// the background; the error of starting it, or none.
base::Status startDetached(std::string_view program, const std::vector<std::string>& args);

}  // namespace protocol
