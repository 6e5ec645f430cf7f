/*
 * Connects to the game server and runs the session that follows. `connect` dials the control
 * connection (TLS unless the development login or a loopback host allows plain), sends the hello
 * with the credentials, checks the reply, decodes the datagram key and dials UDP to the same
 * address and port. The session then runs four tasks: two readers feed control messages and
 * decoded snapshots into `messages`, and two writers drain `out` and the `inputs` queue. `finish`
 * runs once: it records the first error, closes `done` and both connections, which ends the tasks,
 * and the destructor joins them.
 */
#include "game/client/net/session.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <functional>

#include "game/accounts/store.h"
#include "game/buildinfo/buildinfo.h"
#include "game/client/net/transport.h"
#include "game/protocol/compatibility.h"
#include "game/protocol/inputs.h"
#include "game/protocol/udp.h"

namespace client {

// ---- Errors ----------------------------------------------------------------------------

base::Error connectionFailure(const base::Error& err) {
  // The default text; a timeout anywhere in the cause chain is checked first, so it wins over end
  // of stream.
  std::string_view text = lostConnectionText;
  if (err.find<netTimeout>() != nullptr) {
    text = lostTimeoutText;
  } else if (err.is(base::ErrorKind::EndOfStream)) {
    text = lostDisconnectedText;
  }
  // The original error stays as the cause, and a connectionLostError with the same text is
  // attached to it.
  return base::Error::withCause(std::string(text), err, std::make_shared<const connectionLostError>(std::string(text)));
}

// ---- Dialling --------------------------------------------------------------------------

base::Result<std::unique_ptr<controlConn>> dialControl(std::stop_token ctx, std::shared_ptr<ioThread> io,
                                                       std::string_view address, const credentials& creds,
                                                       const sessionLimits& limits) {
  std::string host, port;
  if (auto s = splitHostPort(address, host, port); !s) return base::fail(s.error());
  // Plain only when TLS is not asked for and no CA file is given; a CA file alone brings TLS.
  const bool plain = !creds.TLS && creds.CAFile.empty();
  // Without TLS the password and the datagram key would cross the network in the clear:
  // only the development login (no password) or a server on this computer may go plain.
  const bool plainAllowed = creds.Action == "dev" || isLoopbackHost(host);
  // Refused before any dialling, judged on the host text only.
  if (plain && !plainAllowed) return base::fail(base::Error(std::string(plainLoginText)));

  auto conn = controlConn::dial(io, host, port, limits.dial, ctx);
  if (!conn) return base::fail(conn.error());
  if (plain) {
    // Checked again on the address actually connected, since the earlier check looked only at the
    // host string.
    if (creds.Action != "dev" && !(*conn)->remote().address().is_loopback()) {
      (*conn)->close();
      return base::fail(base::Error(std::string(plainLoginText)));
    }
    return conn;
  }
  // A failed handshake closes the connection before the error is returned.
  if (auto s = (*conn)->startTLS(host, creds.CAFile, limits.tlsHandshake, ctx); !s) {
    (*conn)->close();
    return base::fail(s.error());
  }
  return conn;
}

// ---- Handshake -------------------------------------------------------------------------

namespace {

// Decodes 64 hexadecimal digits into a key.
bool decodeKey(std::string_view hex, protocol::Key& key) {
  // Two digits per byte; any other length fails. For example, the digits "a3" give hi 10 and lo 3,
  // so the byte is 0xA3 = 163.
  if (hex.size() != key.size() * 2) return false;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < key.size(); ++i) {
    const int hi = digit(hex[2 * i]), lo = digit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    key[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return true;
}

// The control connection during the hello's reply, keeping the first bytes the server
// sends: a plain connection that meets a TLS server reads a TLS record there.
class replyReader final : public protocol::ByteReader {
 public:
  explicit replyReader(protocol::ByteReader& conn) : conn_(conn) {}
  base::Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
    auto n = conn_.read(buffer);
    if (n) {
      // Only the first two bytes over all reads are kept; every read is passed through unchanged.
      for (std::size_t k = 0; k < *n && count_ < head_.size(); ++k) head_[count_++] = buffer[k];
    }
    return n;
  }
  std::size_t count() const { return count_; }
  // A TLS record header: an alert or a handshake record of version 3.x.
  bool tlsRecord() const { return count_ >= 2 && (head_[0] == 0x15 || head_[0] == 0x16) && head_[1] == 0x03; }

 private:
  protocol::ByteReader& conn_;
  std::array<std::uint8_t, 2> head_{};
  std::size_t count_ = 0;
};

void erase(std::string& secret) {
  // The bytes are overwritten before the clear, which alone could leave them in the buffer.
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

}  // namespace

base::Result<std::shared_ptr<session>> connect(std::stop_token ctx, std::string_view address, const loginArea& area,
                                               credentials creds, const sessionLimits& limits) {
  auto io = std::make_shared<ioThread>();
  auto dialed = dialControl(ctx, io, address, creds, limits);
  if (!dialed) {
    // The password is erased on this early return as well.
    erase(creds.Password);
    return base::fail(dialed.error());
  }
  std::unique_ptr<controlConn> conn = std::move(*dialed);
  // Closes the control connection and returns the error; every failure after dialling goes through
  // it.
  auto closeWith = [&](base::Error e) -> base::Result<std::shared_ptr<session>> {
    conn->close();
    return base::fail(std::move(e));
  };

  // A cancelled login closes the connection, ending a blocked read or write; the hook
  // goes when connect returns, so a later cancellation leaves the session alone.
  std::optional<std::stop_callback<std::function<void()>>> cancelHook;
  // Holds a raw pointer; the hook is reset before the connection moves into the session, and it is
  // destroyed on every earlier return.
  cancelHook.emplace(ctx, [c = conn.get()] { c->close(); });

  // One deadline covers both the hello's write and the reply's read; it is cleared once the reply
  // passes its checks.
  conn->setDeadline(netClock::now() + limits.loginReply);

  protocol::Message hello;
  hello.Type = "hello";
  hello.Version = protocol::ProtocolVersion;
  hello.Release = buildinfo::Release();
  hello.World = area.ID;
  hello.AssetVersion = area.AssetVersion;
  hello.Username = creds.Username;
  hello.Password = creds.Password;
  hello.Action = creds.Action;
  hello.Name = creds.Name;
  hello.Appearance = creds.Appearance;
  auto written = protocol::Write(*conn, hello);
  // Both copies are erased whether or not the write succeeded.
  erase(hello.Password);
  erase(creds.Password);
  if (!written) return closeWith(written.error());

  replyReader replyConn(*conn);
  auto reply = protocol::Read(replyConn);
  if (!reply) {
    // Only a plain connection can meet this: the first bytes were 0x15 or 0x16 followed by 0x03.
    if (!conn->secure() && replyConn.tlsRecord()) {
      return closeWith(base::Error::withCause(std::string(serverSpeaksTLSText), reply.error()));
    }
    // No byte at all and end of stream: the server closed without answering.
    if (!conn->secure() && replyConn.count() == 0 && reply.error().is(base::ErrorKind::EndOfStream)) {
      return closeWith(base::Error::withCause(std::string(closedWithoutAnswerText), reply.error()));
    }
    return closeWith(reply.error());
  }

  if (reply->Type == "error") {
    // A recognised incompatibility gives its own error; any other rejection uses the server's
    // text.
    if (auto e = protocol::compatibilityRejection(area.ID, area.AssetVersion, *reply)) return closeWith(*e);
    return closeWith(base::Error(reply->Text));
  }
  if (reply->Type != "welcome" && reply->Type != "character_required") {
    return closeWith(base::Error(std::string(unexpectedReplyText)));
  }
  protocol::Message local;
  local.Version = protocol::ProtocolVersion;
  local.Release = buildinfo::Release();
  local.World = area.ID;
  local.AssetVersion = area.AssetVersion;
  // Compatibility is checked even for "character_required", so a mismatch is reported before the
  // missing character.
  if (auto mismatch = protocol::CheckCompatibility(local, *reply)) return closeWith(mismatch->error());
  if (reply->Type == "character_required") return closeWith(base::Error(std::string(characterRequiredText)));
  if (reply->ID == 0) return closeWith(base::Error(std::string(noPlayerIDText)));
  // From here control reads have no deadline.
  conn->setDeadline(std::nullopt);

  protocol::Key key{};
  if (!decodeKey(reply->UDPKey, key)) return closeWith(base::Error(std::string(noKeyText)));
  if (!protocol::ValidFECPolicy(reply->FECMode, reply->FECParity, reply->FECPercent)) {
    return closeWith(base::Error(std::string(noPolicyText)));
  }

  // The cancel hook closes only the control connection, so cancellation is checked by hand before
  // the UDP dial.
  if (ctx.stop_requested())
    return closeWith(base::Error("dial udp: operation was canceled", base::ErrorKind::Canceled));
  const auto remote = conn->remote();
  auto udp = datagramConn::dial(io, asio::ip::udp::endpoint(remote.address(), remote.port()));
  if (!udp) return closeWith(udp.error());

  // From here a cancellation of ctx no longer closes anything.
  cancelHook.reset();

  std::shared_ptr<session> s(new session());
  s->conn_ = std::move(conn);
  s->udp_ = std::move(*udp);
  s->limits_ = limits;
  s->id = reply->ID;
  if (creds.Action != "dev") s->playerName = accounts::Normalize(creds.Username);
  s->key = key;
  s->fecMode = reply->FECMode;
  s->parity = reply->FECParity;
  s->fecPercent = reply->FECPercent;
  s->health = reply->Health;
  s->bodyMap = reply->BodyMap;
  if (reply->Skills) s->skills.SpearPractice = reply->Skills->SpearPractice;
  if (reply->Progression) s->progression.TotalXP = reply->Progression->TotalXP;
  if (reply->Inventory) s->inventory = *reply->Inventory;
  s->welcome = std::move(*reply);
  // Only the decoded key is kept; the hexadecimal text in the stored welcome is wiped.
  erase(s->welcome.UDPKey);
  // The first datagram goes out at once: it tells the server where to send snapshots.
  s->sendInputs({});
  // With holdTasks the tasks stay unstarted until start is called.
  if (!limits.holdTasks) s->start();
  return s;
}

// ---- Queues and shutdown ---------------------------------------------------------------

session::~session() {
  // Closing first ends the tasks' blocked waits and reads, so the joins can return.
  close();
  for (auto& t : tasks_) {
    if (t.joinable()) t.join();
  }
  // The connections close their sockets on the I/O thread; the last one stops it.
  conn_.reset();
  udp_.reset();
}

void session::start() {
  // Only the first call starts the four tasks.
  if (started_.exchange(true)) return;
  tasks_.emplace_back([this] { readUDP(); });
  tasks_.emplace_back([this] { writeUDP(); });
  tasks_.emplace_back([this] { readControl(); });
  tasks_.emplace_back([this] { writeControl(); });
}

base::Status session::send(protocol::Message message) {
  // After the session closes, sends succeed silently.
  if (done.closed()) return {};
  // A message that cannot travel is the sender's problem, not the connection's.
  auto json = protocol::encodeMessage(message);
  if (!json) return base::fail(json.error());
  // An oversized message fails only this call, and the session stays up.
  if (json->size() > protocol::MaxFrameSize) {
    return base::fail(base::errorf("This request is too large to send to the server ({} bytes; the limit is {}).",
                                   json->size(), protocol::MaxFrameSize));
  }
  // A full queue fails the whole session, yet this call still reports success.
  if (!out.tryPush(message)) fail(base::Error("connection cannot keep up"));
  return {};
}

void inputQueue::put(std::vector<netcode::Input> batch) {
  {
    std::lock_guard lock(mu_);
    // A waiting batch is dropped when each of its inputs is of another epoch or inside the new
    // batch's Seq range. With waiting Seq 5..10 and new 1..12, both of epoch 1, it is dropped;
    // waiting 3..14 is kept. An empty new batch drops only empty waiting batches, and any
    // non-empty one drops them too.
    const auto replaced = [&](const std::vector<netcode::Input>& waiting) {
      if (batch.empty()) return waiting.empty();
      const netcode::Input& first = batch.front();
      const netcode::Input& last = batch.back();
      return std::all_of(waiting.begin(), waiting.end(), [&](const netcode::Input& in) {
        return in.Epoch != first.Epoch || (in.Seq >= first.Seq && in.Seq <= last.Seq);
      });
    };
    std::erase_if(batches_, replaced);
    // At capacity the oldest batch gives way.
    if (batches_.size() >= capacity) batches_.pop_front();
    batches_.push_back(std::move(batch));
  }
  // Notified after the lock is released.
  cv_.notify_all();
}

std::optional<std::vector<netcode::Input>> inputQueue::take(std::stop_token stop) {
  std::unique_lock lock(mu_);
  // Returns nothing when stop is requested before a batch arrives.
  if (!cv_.wait(lock, stop, [&] { return !batches_.empty(); })) return std::nullopt;
  std::optional<std::vector<netcode::Input>> out(std::move(batches_.front()));
  batches_.pop_front();
  return out;
}

void session::sendInputs(std::vector<netcode::Input> batch) {
  if (done.closed()) return;
  inputs.put(std::move(batch));
}

void session::finish(std::optional<base::Error> err) {
  // The first call wins; the errors of later calls are dropped.
  if (once_.exchange(true)) return;
  if (err) errors.offer(std::move(*err));
  done.close();
  if (conn_) conn_->close();
  if (udp_) udp_->close();
}

void session::fail(const base::Error& err) { finish(connectionFailure(err)); }

void session::close() { finish(std::nullopt); }

// ---- Tasks -----------------------------------------------------------------------------

void session::readControl() {
  for (;;) {
    auto m = protocol::Read(*conn_);
    if (!m) {
      fail(m.error());
      return;
    }
    // Only the types the server sends on this connection reach the loop: a "snapshot" here
    // would bypass every check of the datagram decoder.
    if (!protocol::ServerControlType(m->Type)) continue;
    // A failed push means the session is done.
    if (!messages.push(std::move(*m), done.token())) return;
  }
}

void session::writeControl() {
  for (;;) {
    auto m = out.pop(done.token());
    if (!m) return;
    // Each message gets its own write deadline.
    conn_->setWriteDeadline(netClock::now() + limits_.controlWrite);
    if (auto s = protocol::Write(*conn_, *m); !s) {
      fail(s.error());
      return;
    }
  }
}

void session::writeUDP() {
  // Counts sealed datagrams; the first one goes out with 1.
  std::uint64_t counter = 0;
  for (;;) {
    auto batch = inputs.take(done.token());
    if (!batch) return;
    auto encoded = protocol::EncodeInputs(*batch);
    if (!encoded) {
      fail(encoded.error());
      return;
    }
    ++counter;
    auto datagram = protocol::Seal(id, counter, protocol::InputBatchKind, *encoded, key);
    udp_->setWriteDeadline(netClock::now() + limits_.datagramWrite);
    if (auto s = udp_->write(datagram); !s) {
      fail(s.error());
      return;
    }
  }
}

void session::readUDP() { readUDPWithTimeout(limits_.udpSilence); }

void session::readUDPWithTimeout(std::chrono::milliseconds timeout) {
  protocol::SnapshotDecoder decoder(fecMode, parity, fecPercent);
  std::vector<std::uint8_t> buffer(protocol::MaxDatagramSize + 1);
  // An absolute deadline; a datagram that yields no snapshot does not extend it.
  auto until = netClock::now() + timeout;
  for (;;) {
    udp_->setReadDeadline(until);
    auto n = udp_->read(buffer);
    if (!n) {
      fail(base::Error::wrap("UDP gameplay connection", n.error()));
      return;
    }
    auto snapshot = decoder.Push(std::span<const std::uint8_t>(buffer.data(), *n), id, key);
    // Fragments and rejected datagrams leave the deadline where it was.
    if (!snapshot) continue;
    if (!messages.push(std::move(*snapshot), done.token())) return;
    // The limit runs from the hand-over: a loop slow to take snapshots is no silent server.
    until = netClock::now() + timeout;
    // A snapshot the loop has finished with is handed back to the decoder for reuse.
    if (auto spent = spentSnapshots.tryTake()) decoder.reuse(std::move(*spent));
  }
}

}  // namespace client
