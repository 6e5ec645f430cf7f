#pragma once
// The live connection to the game server, from a successful login handshake to its single
// shutdown.
//
// `connect` dials the control connection (TCP, TLS 1.3 unless switched off), sends the
// hello, takes one reply, checks compatibility, the datagram key and the snapshot recovery
// policy, opens the UDP socket and starts four tasks: the control reader and writer and the
// datagram reader and writer. The game loop then talks to the session only through its
// queues: `send` (control messages, never blocks), `sendInputs` (input batches, a newer one
// replacing the unsent ones whose inputs it carries), the inbox `messages` (control
// messages and decoded snapshots), `spentSnapshots` (a snapshot handed back for its
// storage) and the one-slot `errors`. Any failure ends the session once (`finish`): the
// error, as one of three texts for the player, waits in `errors`, `done` closes, both
// sockets close and every task ends at its next wait. `close` is the quiet shutdown the
// client itself uses. A session is never reopened; a new login makes a new one.
//
// Each socket direction has one task; every socket operation runs on the session's own I/O
// thread (transport.h), so nothing is shared but the queues.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "game/appearance/appearance.h"
#include "game/health/health.h"
#include "game/items/inventory.h"
#include "game/netcode/input.h"
#include "game/progression/progression.h"
#include "game/protocol/protocol.h"
#include "game/protocol/udp.h"
#include "game/skills/skills.h"
#include "internal/base/channels.h"
#include "internal/base/error.h"

namespace client {

class controlConn;
class datagramConn;

// What a login attempt hands to `connect`.
struct credentials {
  appearance::State Appearance;  // chosen in character creation
  std::string Username;          // trimmed user name
  std::string Password;          // as typed
  std::string Action;            // "login", "register" or "dev"
  std::string Name;              // development name (action "dev" only)
  bool TLS = false;              // use TLS on the control connection
  std::string CAFile;            // PEM file of trusted authorities; empty for the system's roots
};

// The area loaded for the login, as the hello names it.
struct loginArea {
  std::string ID;
  std::int64_t AssetVersion = 0;
};

// The time limits of dialling and of a session. The defaults are the game's; tests shorten
// them.
struct sessionLimits {
  std::chrono::milliseconds dial{4000};           // TCP dial (and the UDP dial)
  std::chrono::milliseconds tlsHandshake{5000};   // TLS client handshake
  std::chrono::milliseconds loginReply{5000};     // hello written and reply read
  std::chrono::milliseconds controlWrite{5000};   // each control frame
  std::chrono::milliseconds datagramWrite{1000};  // each input datagram
  std::chrono::milliseconds udpSilence{10000};    // longest wait for a complete snapshot after the inbox took one
  // Tests only: connect returns before starting the four tasks; `start` starts them.
  bool holdTasks = false;
};

// A failed session as the player sees it: one of three texts over the failure behind it.
class connectionLostError : public base::ErrorDetail {
 public:
  explicit connectionLostError(std::string message) : message(std::move(message)) {}
  std::string message;
};

inline constexpr std::string_view lostTimeoutText =
    "The server stopped responding. Check your connection and try logging in again.";
inline constexpr std::string_view lostDisconnectedText = "The server disconnected. Please try logging in again.";
inline constexpr std::string_view lostConnectionText =
    "The connection to the server was lost. Please try logging in again.";

// The player's error for a session failure: the time-out text when the error is (or
// wraps) a network time-out, the disconnect text when it is (or wraps) the end of the
// stream, else the generic text; the error stays behind it as its cause.
base::Error connectionFailure(const base::Error& err);

// The input batches waiting for the datagram writer. A newer batch replaces every waiting
// one whose inputs it carries all of, and those of an earlier life (another epoch); the
// others wait before it, so a writer held up for longer than a batch spans still sends
// every input, in order. Safe from any thread.
class inputQueue {
 public:
  // The most batches kept; past it the oldest goes. The game's batches of 120 inputs, the
  // most it keeps unacknowledged, are 40.
  static constexpr std::size_t capacity = 64;

  // Queues the batch behind those it does not replace; never blocks.
  void put(std::vector<netcode::Input> batch);
  // The oldest batch, waiting for one; none when the token stops the wait.
  std::optional<std::vector<netcode::Input>> take(std::stop_token stop);

 private:
  std::mutex mu_;
  std::condition_variable_any cv_;
  std::deque<std::vector<netcode::Input>> batches_;
};

class session;

// Performs the login handshake and starts the session. On failure every socket opened is
// closed and no task runs. Cancelling the token while the handshake runs closes the
// control connection, which ends a blocked read or write.
base::Result<std::shared_ptr<session>> connect(std::stop_token ctx, std::string_view address, const loginArea& area,
                                               credentials creds, const sessionLimits& limits = {});

// One live connection to the game server.
class session {
 public:
  ~session();
  session(const session&) = delete;
  session& operator=(const session&) = delete;

  // Queues a control message for the writer without blocking. Nothing happens once the
  // session is done. A message too large for a frame (or that cannot be encoded) is
  // refused with an error and the session goes on; a full outbox ends the session with
  // "connection cannot keep up".
  base::Status send(protocol::Message message);
  // Offers an input batch to the datagram writer, replacing the waiting ones it carries
  // (see inputQueue).
  void sendInputs(std::vector<netcode::Input> batch);
  // The single shutdown: offers the error (if any) to `errors` without blocking, closes
  // `done`, then the control connection and the UDP socket. Later calls do nothing.
  void finish(std::optional<base::Error> err);
  // finish(connectionFailure(err)).
  void fail(const base::Error& err);
  // The quiet shutdown.
  void close();
  // Starts the four tasks of a session connected with `holdTasks` (tests only).
  void start();

  // The welcome, read once by the game loop when it takes the login result.
  skills::State skills;
  std::vector<std::uint8_t> bodyMap;
  health::State health;
  std::string playerName;  // normalised user name; empty for a development login
  progression::State progression;
  items::Inventory inventory;
  // The welcome message as received, its `udp_key` left out (tools print it).
  protocol::Message welcome;

  protocol::Key key{};
  protocol::FECMode fecMode;
  std::int64_t parity = 0;
  std::int64_t fecPercent = 0;

  inputQueue inputs;                                     // the batches not yet sent
  base::Channel<protocol::Message> messages{128};        // the inbox
  // A snapshot the game loop is done with, handed back: the datagram reader decodes a later
  // snapshot into its records instead of building new ones.
  base::ResultSlot<protocol::Message> spentSnapshots;
  base::ResultSlot<base::Error> errors;                  // the one failure for the loop
  base::Channel<protocol::Message> out{64};              // the outbox
  base::DoneSignal done;
  std::uint64_t id = 0;  // the player's entity identity, never 0

 private:
  friend base::Result<std::shared_ptr<session>> connect(std::stop_token, std::string_view, const loginArea&,
                                                        credentials, const sessionLimits&);
  session() = default;

  void readControl();
  void writeControl();
  void readUDP();
  void readUDPWithTimeout(std::chrono::milliseconds timeout);
  void writeUDP();

  std::unique_ptr<controlConn> conn_;
  std::unique_ptr<datagramConn> udp_;
  sessionLimits limits_;
  std::atomic<bool> once_{false};
  std::atomic<bool> started_{false};
  std::vector<std::jthread> tasks_;
};

// The texts of the handshake's own failures.
inline constexpr std::string_view unexpectedReplyText = "server sent an unexpected login response";
inline constexpr std::string_view characterRequiredText =
    "This server still requires separate character creation. The server needs updating.";
inline constexpr std::string_view noPlayerIDText = "server did not supply a player ID";
inline constexpr std::string_view noKeyText = "server did not supply a UDP session key";
inline constexpr std::string_view noPolicyText = "server did not supply a valid UDP recovery policy";
inline constexpr std::string_view plainLoginText =
    "TLS is switched off, so this login would send the password unprotected. Switch TLS on, or use the "
    "development login or a server on this computer.";
// A plain TCP connection to a server that speaks TLS, and the reverse. A server that
// closes the connection at once without answering the hello may expect TLS.
inline constexpr std::string_view serverSpeaksTLSText =
    "The server answered in TLS, but TLS is switched off for this connection. Switch TLS on.";
inline constexpr std::string_view closedWithoutAnswerText =
    "The server closed the connection without answering. If it expects TLS, switch TLS on.";
inline constexpr std::string_view noTLSAnswerText =
    "tls handshake: the server did not answer in TLS. If it speaks plain TCP, switch TLS off.";

}  // namespace client
