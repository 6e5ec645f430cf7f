#include "game/client/net/session.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <fmt/core.h>

#include "game/buildinfo/buildinfo.h"
#include "game/protocol/compatibility.h"
#include "tools/testserver/server.h"

namespace client {
namespace {

using namespace std::chrono_literals;

const loginArea area{"lantern-woodlands", 4};

// Polls until the condition holds or the time runs out.
bool waitFor(const std::function<bool()>& cond, std::chrono::milliseconds limit = 3000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

std::unique_ptr<testserver::Server> startServer(testserver::Options o) {
  o.port = 0;
  auto s = testserver::Server::Start(std::move(o));
  EXPECT_TRUE(s) << (s ? "" : s.error().text());
  return s ? std::move(*s) : nullptr;
}

// A login for the server's transport: TLS with its authority, or the development login
// over plain TCP.
credentials loginFor(const testserver::Server& server, bool tls) {
  credentials c;
  if (tls) {
    c.Action = "login";
    c.Username = "  Alice_1 ";
    c.Password = "secret";
    c.TLS = true;
    c.CAFile = server.caFile();
  } else {
    c.Action = "dev";
    c.Name = "Tester";
  }
  return c;
}

// The error the session hands the loop, waiting for it.
std::optional<base::Error> waitError(session& s, std::chrono::milliseconds limit = 3000ms) {
  std::optional<base::Error> e;
  waitFor([&] { return (e = s.errors.tryTake()).has_value(); }, limit);
  return e;
}

class Transport : public ::testing::TestWithParam<bool> {
 protected:
  bool tls() const { return GetParam(); }
  testserver::Options opts(testserver::Options o = {}) const {
    o.plain = !tls();
    return o;
  }
};

INSTANTIATE_TEST_SUITE_P(Session, Transport, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "TLS" : "Plain"; });

// ---- Handshake -------------------------------------------------------------------------

TEST_P(Transport, HandshakeFailures) {
  const std::string key62(62, 'a'), key66(66, 'a');
  const std::string keyBad = std::string(63, 'a') + "g";
  struct Case {
    std::string name, reply, want;
    bool prefix = false;  // want is the start of the text
  } cases[] = {
      {"key of 62 digits", fmt::format(R"({{"udp_key":"{}"}})", key62), std::string(noKeyText)},
      {"key of 66 digits", fmt::format(R"({{"udp_key":"{}"}})", key66), std::string(noKeyText)},
      {"key not hexadecimal", fmt::format(R"({{"udp_key":"{}"}})", keyBad), std::string(noKeyText)},
      {"policy off with parity", R"({"fec_mode":"off","fec_parity":1})", std::string(noPolicyText)},
      {"policy full without parity", R"({"fec_mode":"full","fec_parity":0,"fec_percent":0})",
       std::string(noPolicyText)},
      {"policy missing", R"({"fec_mode":""})", std::string(noPolicyText)},
      {"no player ID before the key", R"({"id":0,"udp_key":"zz"})", std::string(noPlayerIDText)},
      {"unexpected reply", R"({"type":"ready"})", std::string(unexpectedReplyText)},
      {"character required", R"({"type":"character_required"})", std::string(characterRequiredText)},
      {"error reply", R"({"type":"error","text":"The server is full."})", "The server is full."},
      {"older protocol", R"({"type":"error","text":"Expected protocol v40 account hello."})",
       "The client has a newer protocol version", true},
      {"incompatible, all equal",
       R"({"type":"error","code":"incompatible_version","version":41,"world":"lantern-woodlands","asset_version":4,"release":)" +
           std::to_string(buildinfo::Release()) + "}",
       "This client and server are not compatible."},
      {"older area assets", R"({"asset_version":3})", "Your installed area assets are newer than this server supports",
       true},
      {"no build number", R"({"release":0})", "The build number could not be compared", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testserver::Options o = opts();
    o.reply = c.reply;
    auto server = startServer(o);
    ASSERT_TRUE(server);
    auto s = connect({}, server->address(), area, loginFor(*server, tls()));
    ASSERT_FALSE(s);
    if (c.prefix) {
      EXPECT_EQ(s.error().text().rfind(c.want, 0), 0u) << s.error().text();
    } else {
      EXPECT_EQ(s.error().text(), c.want);
    }
  }
}

TEST_P(Transport, WelcomeBuildsTheSession) {
  auto server = startServer(opts());
  ASSERT_TRUE(server);
  credentials creds = loginFor(*server, tls());
  creds.Appearance = {1, 2, 3};
  auto s = connect({}, server->address(), area, creds);
  ASSERT_TRUE(s) << s.error().text();
  session& live = **s;
  EXPECT_NE(live.id, 0u);
  EXPECT_EQ(live.health.Current, 100);
  EXPECT_EQ(live.fecMode, "full");
  EXPECT_EQ(live.parity, 2);

  auto hellos = server->hellos();
  ASSERT_EQ(hellos.size(), 1u);
  const auto& h = hellos[0];
  EXPECT_EQ(h.Type, "hello");
  EXPECT_EQ(h.Version, 41);
  EXPECT_EQ(h.Release, buildinfo::Release());
  EXPECT_EQ(h.World, "lantern-woodlands");
  EXPECT_EQ(h.AssetVersion, 4);
  if (tls()) {
    EXPECT_EQ(live.playerName, "alice_1");
    EXPECT_EQ(h.Action, "login");
    EXPECT_EQ(h.Username, "  Alice_1 ");
    EXPECT_EQ(h.Password, "secret");
    EXPECT_EQ(h.Appearance, (appearance::State{1, 2, 3}));
    EXPECT_TRUE(h.Name.empty());
  } else {
    EXPECT_EQ(live.playerName, "");  // a development login remembers no name
    EXPECT_EQ(h.Action, "dev");
    EXPECT_EQ(h.Name, "Tester");
    EXPECT_TRUE(h.Username.empty());
    EXPECT_TRUE(h.Password.empty());
  }
  live.close();
}

TEST(Session, TLSAuthorities) {
  auto server = startServer({});
  auto other = startServer({});
  ASSERT_TRUE(server && other);
  const auto dir = std::filesystem::path(testing::TempDir()) / ("session-ca-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto empty = dir / "no-cert.pem";
  std::ofstream(empty) << "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n";

  struct Case {
    std::string name, ca, want;
  } cases[] = {
      {"another server's authority", other->caFile(), "tls handshake: certificate verify failed"},
      {"a PEM file with no certificate", empty.string(), "TLS CA file contains no certificates"},
      {"a missing file", (dir / "missing.pem").string(), "open "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    credentials creds = loginFor(*server, true);
    creds.CAFile = c.ca;
    auto s = connect({}, server->address(), area, creds);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text().rfind(c.want, 0), 0u) << s.error().text();
  }
  EXPECT_TRUE(server->hellos().empty());  // nothing was sent to a server not trusted
  std::filesystem::remove_all(dir);
}

TEST(Session, PlainLoginOnlyForDevelopmentOrLoopback) {
  credentials creds;
  creds.Action = "login";
  creds.Username = "alice";
  creds.Password = "secret";
  // Refused before any dial: the address is never reached.
  auto s = connect({}, "192.0.2.1:7777", area, creds);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text(), plainLoginText);

  // A server on this computer may be reached plainly, as may any by the development login.
  auto server = startServer({.plain = true});
  ASSERT_TRUE(server);
  auto local = connect({}, server->address(), area, creds);
  ASSERT_TRUE(local) << local.error().text();
  (*local)->close();
  creds.CAFile = "/nowhere/ca.pem";  // a CA file means TLS even with TLS switched off
  auto tls = connect({}, server->address(), area, creds);
  ASSERT_FALSE(tls);
  EXPECT_EQ(tls.error().text().rfind("open /nowhere/ca.pem", 0), 0u) << tls.error().text();
}

// A listener that accepts connections (through the kernel's backlog) but never answers.
class mute {
 public:
  mute() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 4);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~mute() { ::close(fd_); }
  std::string address() const { return fmt::format("127.0.0.1:{}", port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A listener that takes one connection, reads what the client sends first, answers with
// the given bytes and closes.
class scripted {
 public:
  explicit scripted(std::string answer) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 4);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::jthread([this, answer = std::move(answer)] {
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buf[4096];
      (void)::recv(c, buf, sizeof buf, 0);
      if (!answer.empty()) (void)::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::close(c);
    });
  }
  ~scripted() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_ = {};
    ::close(fd_);
  }
  std::string address() const { return fmt::format("127.0.0.1:{}", port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::jthread thread_;
};

// TLS against plain TCP and the reverse: the error says which way to switch.
TEST(Session, TLSMeetingPlainTCP) {
  const std::string alert("\x15\x03\x03\x00\x02\x02\x46", 7);  // a TLS alert record
  const std::string frame = std::string("\0\0\0\x21", 4) + R"({"type":"error","text":"not TLS"})";
  // A server of an older TLS version: its hello (version 1.0) in a record of that version.
  std::string olderHello("\x02\x00\x00\x26\x03\x01", 6);
  olderHello += std::string(32, '\x01');             // random
  olderHello += std::string("\x00\x00\x2f\x00", 4);  // no session, a TLS 1.0 suite, no compression
  olderHello = std::string("\x16\x03\x01\x00", 4) + static_cast<char>(olderHello.size()) + olderHello;
  struct Case {
    std::string name, answer;
    bool tls;
    std::string_view want;  // the whole text, or with `passedOn` a part of the TLS error
    bool passedOn = false;
  } cases[] = {
      {"plain client, server closes", "", false, closedWithoutAnswerText},
      {"plain client, server answers in TLS", alert, false, serverSpeaksTLSText},
      {"TLS client, server closes", "", true, noTLSAnswerText},
      {"TLS client, server answers a frame", frame, true, noTLSAnswerText},
      {"TLS client, server answers plain text", "hello\n", true, noTLSAnswerText},
      {"TLS client, server answers a TLS alert", alert, true, "alert protocol version", true},
      {"TLS client, server answers in TLS 1.0", olderHello, true, "unsupported protocol", true},
      {"TLS client, server's TLS 1.0 hello cut short", olderHello.substr(0, 20), true, "EOF", true},
      {"TLS client, server closes with a TLS 1.0 close_notify", std::string("\x15\x03\x01\x00\x02\x01\x00", 7), true,
       "EOF", true},
      {"TLS client, server answers an oversized TLS record",
       std::string("\x16\x03\x01\x7f\xff", 5) + std::string(64, 'x'), true, "packet length too long", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scripted server(c.answer);
    credentials creds;
    creds.Action = "dev";
    creds.Name = "Tester";
    creds.TLS = c.tls;
    auto s = connect({}, server.address(), area, creds);
    ASSERT_FALSE(s);
    if (c.passedOn) {
      EXPECT_NE(s.error().text().find(c.want), std::string::npos) << s.error().text();
      EXPECT_EQ(s.error().text().find("switch TLS off"), std::string::npos) << s.error().text();
    } else {
      EXPECT_EQ(s.error().text(), c.want);
    }
  }

  // The test server both ways round.
  auto tlsServer = startServer({});
  auto plainServer = startServer({.plain = true});
  ASSERT_TRUE(tlsServer && plainServer);
  auto plain = connect({}, tlsServer->address(), area, loginFor(*tlsServer, false));
  ASSERT_FALSE(plain);
  EXPECT_TRUE(plain.error().text() == serverSpeaksTLSText || plain.error().text() == closedWithoutAnswerText)
      << plain.error().text();
  auto tls = connect({}, plainServer->address(), area, loginFor(*tlsServer, true));
  ASSERT_FALSE(tls);
  EXPECT_EQ(tls.error().text(), noTLSAnswerText);
}

TEST_P(Transport, CancelWhileWaitingForTheReply) {
  auto server = startServer(opts({.muteLogin = true}));
  ASSERT_TRUE(server);
  std::stop_source login;
  const auto began = std::chrono::steady_clock::now();
  std::jthread canceller([&] {
    waitFor([&] { return !server->hellos().empty(); });  // the hello is out
    login.request_stop();
  });
  auto s = connect(login.get_token(), server->address(), area, loginFor(*server, tls()));
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text(), "read: use of closed network connection");
  EXPECT_LT(std::chrono::steady_clock::now() - began, 2s);  // not the 5-second deadline
}

TEST_P(Transport, ReplyDeadline) {
  auto server = startServer(opts({.muteLogin = true}));
  ASSERT_TRUE(server);
  sessionLimits limits;
  limits.loginReply = 150ms;
  auto s = connect({}, server->address(), area, loginFor(*server, tls()), limits);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text(), "read: i/o timeout");
}

TEST(Session, TLSHandshakeDeadline) {
  mute listener;  // never speaks TLS
  credentials creds;
  creds.Action = "login";
  creds.TLS = true;
  sessionLimits limits;
  limits.tlsHandshake = 150ms;
  auto s = connect({}, listener.address(), area, creds, limits);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text(), "tls handshake: i/o timeout");
}

// ---- Queues ----------------------------------------------------------------------------

TEST_P(Transport, FullOutboxEndsTheSession) {
  auto server = startServer(opts());
  ASSERT_TRUE(server);
  sessionLimits held;
  held.holdTasks = true;  // the control writer has not woken
  auto s = connect({}, server->address(), area, loginFor(*server, tls()), held);
  ASSERT_TRUE(s) << s.error().text();
  session& live = **s;
  protocol::Message chat;
  chat.Type = "chat";
  chat.Text = "hi";
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(live.send(chat));
  EXPECT_EQ(live.out.size(), 64u);
  EXPECT_FALSE(live.done.closed());
  EXPECT_TRUE(live.send(chat));  // the 65th
  EXPECT_TRUE(live.done.closed());
  auto e = live.errors.tryTake();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->text(), lostConnectionText);
  ASSERT_TRUE(e->cause());
  EXPECT_EQ(e->cause()->text(), "connection cannot keep up");
  EXPECT_TRUE(live.send(chat));  // dropped silently once done
  live.start();                  // the tasks end at once
}

TEST_P(Transport, NewerInputBatchReplacesUnsent) {
  auto server = startServer(opts());
  ASSERT_TRUE(server);
  sessionLimits held;
  held.holdTasks = true;  // the datagram writer has not woken
  auto s = connect({}, server->address(), area, loginFor(*server, tls()), held);
  ASSERT_TRUE(s) << s.error().text();
  session& live = **s;
  netcode::Input a{.Epoch = 1, .Seq = 1, .DX = 1};
  netcode::Input b{.Epoch = 1, .Seq = 2, .DY = -1};
  live.sendInputs({a});
  live.sendInputs({a, b});
  live.start();
  ASSERT_TRUE(waitFor([&] { return !server->batches().empty(); }));
  std::this_thread::sleep_for(50ms);
  auto got = server->batches();
  ASSERT_EQ(got.size(), 1u);  // the empty first batch and the batch of a were both replaced
  EXPECT_EQ(got[0].sequence, 1u);
  EXPECT_EQ(got[0].inputs, (std::vector<netcode::Input>{a, b}));
  live.close();
}

// Batches offered while the datagram writer is held up: none of their inputs is lost. A
// batch replaces only the waiting ones whose inputs it carries all of, or those of an
// earlier life; the others go out first, in order.
TEST(Session, HeldUpWriterLosesNoInput) {
  using batch = std::vector<netcode::Input>;
  auto inputs = [](std::uint64_t epoch, std::uint64_t from, std::uint64_t to) {
    batch b;
    for (std::uint64_t i = from; i <= to; ++i) b.push_back({.Epoch = epoch, .Seq = i, .DX = 1});
    return b;
  };
  // The game's batches over inputs 1..30: the last twelve, every third input. Those of the
  // first twelve inputs each carry their predecessor's.
  std::vector<batch> game;
  for (std::uint64_t last = 3; last <= 30; last += 3) game.push_back(inputs(1, last > 12 ? last - 11 : 1, last));
  const std::vector<batch> gameSent(game.begin() + 3, game.end());
  struct Case {
    std::string name;
    std::vector<batch> offered, sent;
  } cases[] = {
      {"held up for longer than a batch spans", game, gameSent},
      {"a new life drops the old one's inputs", {inputs(1, 1, 12), inputs(2, 5, 7)}, {inputs(2, 5, 7)}},
      {"an empty batch keeps the waiting inputs", {inputs(1, 1, 3), {}}, {inputs(1, 1, 3), {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto server = startServer({.plain = true});
    ASSERT_TRUE(server);
    sessionLimits held;
    held.holdTasks = true;  // the datagram writer has not woken
    auto s = connect({}, server->address(), area, loginFor(*server, false), held);
    ASSERT_TRUE(s) << s.error().text();
    session& live = **s;
    for (const batch& b : c.offered) live.sendInputs(b);
    live.start();
    ASSERT_TRUE(waitFor([&] { return server->batches().size() >= c.sent.size(); }));
    const auto got = server->batches();
    ASSERT_EQ(got.size(), c.sent.size());  // the empty first batch was replaced
    for (std::size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].sequence, k + 1);
      EXPECT_EQ(got[k].inputs, c.sent[k]) << "datagram " << k + 1;
    }
    live.close();
  }
}

TEST_P(Transport, OversizedMessageIsRefusedAndTheSessionGoesOn) {
  auto server = startServer(opts());
  ASSERT_TRUE(server);
  auto s = connect({}, server->address(), area, loginFor(*server, tls()));
  ASSERT_TRUE(s) << s.error().text();
  session& live = **s;
  protocol::Message chat;
  chat.Type = "chat";
  chat.Text = std::string(70000, 'x');
  auto refused = live.send(chat);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text().rfind("This request is too large to send to the server", 0), 0u);
  EXPECT_FALSE(live.done.closed());

  chat.Text = "still here";
  ASSERT_TRUE(live.send(chat));
  std::optional<protocol::Message> echo;
  ASSERT_TRUE(waitFor([&] {
    while (auto m = live.messages.tryPop()) {
      if (m->Type == "chat") echo = std::move(m);
    }
    return echo.has_value();
  }));
  EXPECT_EQ(echo->Text, "still here");
  EXPECT_TRUE(live.errors.empty());
  live.close();
}

// ---- Shutdown --------------------------------------------------------------------------

TEST_P(Transport, ServerEndsTheConnection) {
  struct Case {
    std::string name;
    testserver::Options o;
    std::string want, cause;
  } cases[] = {
      {"clean close between frames", {.closeAfter = 0.05}, std::string(lostDisconnectedText), "EOF"},
      {"close inside a frame", {.cutFrameAfter = 0.05}, std::string(lostConnectionText), "unexpected EOF"},
      // Under TLS a record cut short by the close is no clean end (plain TCP reads the
      // same bytes as a frame header announcing far too much).
      {"close inside a TLS record",
       {.cutRecordAfter = 0.05},
       std::string(lostConnectionText),
       GetParam() ? "unexpected EOF" : "invalid frame length"},
      {"frame length too large", {.badFrameAfter = 0.05}, std::string(lostConnectionText), "invalid frame length"},
      {"frame length 0",
       {.badFrameAfter = 0.05, .badFrameLength = 0},
       std::string(lostConnectionText),
       "invalid frame length"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto server = startServer(opts(c.o));
    ASSERT_TRUE(server);
    auto s = connect({}, server->address(), area, loginFor(*server, tls()));
    ASSERT_TRUE(s) << s.error().text();
    auto e = waitError(**s);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text(), c.want);
    ASSERT_TRUE(e->cause());
    EXPECT_EQ(e->cause()->text(), c.cause);
    // finish offers the error before it closes `done`.
    EXPECT_TRUE(waitFor([&] { return (*s)->done.closed(); }));
  }
}

TEST_P(Transport, StalledServerEndsTheSessionAtTheWriteDeadline) {
  auto server = startServer(opts({.stallReads = true}));
  ASSERT_TRUE(server);
  sessionLimits limits;
  limits.controlWrite = 300ms;
  auto s = connect({}, server->address(), area, loginFor(*server, tls()), limits);
  ASSERT_TRUE(s) << s.error().text();
  session& live = **s;
  protocol::Message chat;
  chat.Type = "chat";
  chat.Text = std::string(60000, 'x');
  // Keep the writer fed until the socket buffers fill and a write blocks; the outbox stays
  // short of full, so only the deadline can end the session.
  auto lastProgress = std::chrono::steady_clock::now();
  const auto limit = lastProgress + 5s;
  std::optional<base::Error> e;
  while (!(e = live.errors.tryTake()) && std::chrono::steady_clock::now() < limit) {
    if (live.out.size() < 4) {
      ASSERT_TRUE(live.send(chat));
      lastProgress = std::chrono::steady_clock::now();
    }
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(e) << "the session outlived a server that stopped reading";
  // The shortened deadline, not the game's 5 seconds. (How long before the end the last
  // frame went out depends on when the writer took it, which a busy machine blurs, so
  // only the upper bound is checked.)
  const auto stalled = std::chrono::steady_clock::now() - lastProgress;
  EXPECT_LT(stalled, 3000ms);
  EXPECT_EQ(e->text(), lostTimeoutText);
  ASSERT_TRUE(e->cause());
  EXPECT_EQ(e->cause()->text(), "write: i/o timeout");
  // finish offers the error before it closes `done`.
  EXPECT_TRUE(waitFor([&] { return live.done.closed(); }));
}

TEST_P(Transport, UDPSilenceEndsTheSession) {
  auto server = startServer(opts({.silent = true}));
  ASSERT_TRUE(server);
  sessionLimits limits;
  limits.udpSilence = 300ms;
  const auto began = std::chrono::steady_clock::now();
  auto s = connect({}, server->address(), area, loginFor(*server, tls()), limits);
  ASSERT_TRUE(s) << s.error().text();
  auto e = waitError(**s);
  ASSERT_TRUE(e);
  EXPECT_GE(std::chrono::steady_clock::now() - began, 300ms);
  EXPECT_EQ(e->text(), lostTimeoutText);
  ASSERT_TRUE(e->cause());
  EXPECT_EQ(e->cause()->text(), "UDP gameplay connection: read udp: i/o timeout");
}

TEST_P(Transport, CloseIsQuietAndOnce) {
  auto server = startServer(opts());
  ASSERT_TRUE(server);
  auto s = connect({}, server->address(), area, loginFor(*server, tls()));
  ASSERT_TRUE(s) << s.error().text();
  session& live = **s;
  live.close();
  live.close();
  live.fail(base::Error("late failure"));
  EXPECT_TRUE(live.done.closed());
  std::this_thread::sleep_for(50ms);  // tasks that failed under the closed sockets
  EXPECT_FALSE(live.errors.tryTake());

  // After a failure: exactly one error, the first.
  auto t = connect({}, server->address(), area, loginFor(*server, tls()));
  ASSERT_TRUE(t) << t.error().text();
  (*t)->fail(base::Error("first"));
  (*t)->fail(base::Error("second"));
  (*t)->close();
  auto e = (*t)->errors.tryTake();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->cause()->text(), "first");
  EXPECT_FALSE((*t)->errors.tryTake());
}

// ---- Snapshots -------------------------------------------------------------------------

TEST(Session, SnapshotsSurviveLossWithParity) {
  auto server = startServer({.plain = true, .fecParity = 2, .loss = 10, .duplicate = 5});
  ASSERT_TRUE(server);
  auto s = connect({}, server->address(), area, loginFor(*server, false));
  ASSERT_TRUE(s) << s.error().text();
  std::vector<std::uint64_t> ticks;
  ASSERT_TRUE(waitFor(
      [&] {
        while (auto m = (*s)->messages.tryPop()) {
          if (m->Type == "snapshot") ticks.push_back(m->Tick);
        }
        return ticks.size() >= 30;
      },
      5000ms));
  for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_EQ(ticks[i], ticks[i - 1] + 1) << "after " << ticks[i - 1];
  (*s)->close();
}

// Snapshots come only from the datagram channel. A "snapshot" on the control connection,
// with a tick far ahead (every later snapshot would look old) and values the datagram
// decoder refuses, never reaches the loop, nor does any type the server does not send
// there; the control messages around them and the real snapshots go on.
TEST(Session, ControlMessagesOfOtherTypesAreIgnored) {
  auto server = startServer({.plain = true});
  ASSERT_TRUE(server);
  auto s = connect({}, server->address(), area, loginFor(*server, false));
  ASSERT_TRUE(s) << s.error().text();
  session& live = **s;
  constexpr std::uint64_t farTick = 1'000'000'000'000;
  protocol::Message forged;
  forged.Type = "snapshot";
  forged.Tick = farTick;
  forged.Entities = {{.Facing = -3, .ID = live.id, .Name = "forged", .Asset = "wanderer"}};
  protocol::Message before, hello, after;
  before.Type = "skills";
  before.Skills = skills::State{.SpearPractice = 7};
  hello.Type = "hello";
  hello.Name = "forged";
  after.Type = "chat";
  after.Text = "after";
  for (const auto* m : {&before, &forged, &hello, &after}) server->sendControl(live.id, *m);

  std::vector<std::string> control;  // the types of everything but datagram snapshots
  int snapshotsAfter = 0;            // real snapshots taken after the chat
  ASSERT_TRUE(waitFor([&] {
    while (auto m = live.messages.tryPop()) {
      if (m->Type == "snapshot" && m->Tick != farTick) {
        if (!control.empty() && control.back() == "chat") ++snapshotsAfter;
        continue;
      }
      control.push_back(m->Type);
    }
    return snapshotsAfter >= 2;
  }));
  EXPECT_EQ(control, (std::vector<std::string>{"skills", "chat"}));
  EXPECT_TRUE(live.errors.empty());
  live.close();
}

// A game loop that stops taking messages (the inbox full, so the datagram reader waits to
// hand a snapshot over) for twice the silence limit, as a 20-second stall would against the
// game's 10 seconds, while the server keeps sending: the limit runs from the hand-over, so
// the session stays up.
TEST(Session, StalledLoopKeepsTheSession) {
  auto server = startServer({.plain = true});
  ASSERT_TRUE(server);
  sessionLimits limits;
  limits.udpSilence = 300ms;
  constexpr std::uint64_t limitTicks = 6;  // 300 ms of the server's 50-ms ticks
  auto s = connect({}, server->address(), area, loginFor(*server, false), limits);
  ASSERT_TRUE(s) << s.error().text();
  session& live = **s;
  auto snapshotAt = [&](std::uint64_t tick) {
    return waitFor([&] {
      while (auto m = live.messages.tryPop()) {
        if (m->Type == "snapshot" && m->Tick >= tick) return true;
      }
      return false;
    });
  };
  ASSERT_TRUE(snapshotAt(1));

  // The loop stalls.
  protocol::Message filler;
  filler.Type = "chat";
  while (live.messages.tryPush(protocol::Message(filler))) {
  }
  const std::uint64_t stalled = server->tick();
  ASSERT_TRUE(waitFor([&] { return server->tick() >= stalled + 2 * limitTicks; }, 5000ms));
  EXPECT_TRUE(live.errors.empty());

  // It takes messages again: snapshots keep coming for twice the limit more.
  ASSERT_TRUE(snapshotAt(server->tick() + 2 * limitTicks))
      << (live.errors.empty() ? "" : live.errors.tryTake()->text());
  EXPECT_TRUE(live.errors.empty());
  EXPECT_FALSE(live.done.closed());
  live.close();
}

// A snapshot handed back is taken by the datagram reader, which decodes later snapshots into
// it: nothing of the message handed back shows in them.
TEST(Session, HandedBackSnapshotsAreReused) {
  auto server = startServer({.plain = true});
  ASSERT_TRUE(server);
  auto s = connect({}, server->address(), area, loginFor(*server, false));
  ASSERT_TRUE(s) << s.error().text();
  session& live = **s;
  auto nextSnapshot = [&] {
    std::optional<protocol::Message> got;
    EXPECT_TRUE(waitFor([&] {
      while (!got) {
        auto m = live.messages.tryPop();
        if (!m) return false;
        if (m->Type == "snapshot") got = std::move(m);
      }
      return true;
    }));
    return got;
  };
  auto first = nextSnapshot();
  ASSERT_TRUE(first && !first->Entities.empty());
  first->Text = "left over";
  first->Entities.push_back(first->Entities[0]);
  first->Entities.back().Name = "ghost";
  first->Entities.back().ID = 999999;
  ASSERT_TRUE(live.spentSnapshots.offer(std::move(*first)));
  std::uint64_t tick = 0;
  for (int k = 0; k < 3; ++k) {
    auto m = nextSnapshot();
    ASSERT_TRUE(m);
    EXPECT_GT(m->Tick, tick);
    tick = m->Tick;
    EXPECT_EQ(m->Text, "");
    ASSERT_FALSE(m->Entities.empty());
    EXPECT_EQ(m->Entities[0].ID, live.id);
    for (const protocol::Entity& e : m->Entities) EXPECT_NE(e.Name, "ghost");
  }
  // The slot was emptied by the reader, so another snapshot can be handed back.
  EXPECT_TRUE(live.spentSnapshots.offer(protocol::Message{}));
  live.close();
}

// The server's own changes come when the test has seen what comes before them, so a busy
// machine that delays the batch changes nothing.
TEST(Session, InputsMoveThePlayer) {
  auto server = startServer({.plain = true});
  ASSERT_TRUE(server);
  auto s = connect({}, server->address(), area, loginFor(*server, false));
  ASSERT_TRUE(s) << s.error().text();
  session& live = **s;
  std::vector<netcode::Input> batch;
  for (std::uint64_t i = 1; i <= 12; ++i) batch.push_back({.Epoch = 1, .Seq = i, .DX = 1});
  live.sendInputs(batch);
  std::optional<protocol::Message> last;
  auto snapshotWhere = [&](const std::function<bool(const protocol::Entity&)>& cond) {
    return waitFor([&] {
      while (auto m = live.messages.tryPop()) {
        if (m->Type == "snapshot" && !m->Entities.empty()) last = std::move(m);
      }
      return last && last->Ack == 12 && cond(last->Entities[0]);
    });
  };
  ASSERT_TRUE(snapshotWhere([](const protocol::Entity& e) { return e.Generation == 1; }));
  EXPECT_EQ(last->Entities[0].ID, live.id);
  EXPECT_EQ(last->Entities[0].X, 1200 + 12 * 4.0);  // 240 units a second for 12 ticks
  EXPECT_EQ(last->Entities[0].Facing, 2);           // east

  // A new life, teleported: the acknowledgement stays, the place moves on from the walk's end.
  server->newGeneration(live.id);
  server->move(live.id, 600, 0);
  ASSERT_TRUE(snapshotWhere([](const protocol::Entity& e) { return e.Generation == 2; }));
  const auto& me = last->Entities[0];
  EXPECT_EQ(me.X, 1200 + 12 * 4.0 + 600);
  EXPECT_EQ(me.Facing, 2);
  live.close();
}

// The acknowledgement names the last input the server applied: inputs of the old life that
// arrive after a new generation are skipped, and acknowledging them would make the client
// take the new life's inputs of those numbers as applied.
TEST(Session, OnlyAppliedInputsAreAcknowledged) {
  auto server = startServer({.plain = true});
  ASSERT_TRUE(server);
  auto s = connect({}, server->address(), area, loginFor(*server, false));
  ASSERT_TRUE(s) << s.error().text();
  session& live = **s;
  std::optional<protocol::Message> last;
  auto snapshotWhere = [&](const std::function<bool(const protocol::Message&)>& cond) {
    return waitFor([&] {
      while (auto m = live.messages.tryPop()) {
        if (m->Type == "snapshot" && !m->Entities.empty()) last = std::move(m);
      }
      return last && cond(*last);
    });
  };
  auto inputs = [](std::uint64_t epoch, std::uint64_t from, std::uint64_t to) {
    std::vector<netcode::Input> batch;
    for (std::uint64_t i = from; i <= to; ++i) batch.push_back({.Epoch = epoch, .Seq = i, .DX = 1});
    return batch;
  };

  live.sendInputs(inputs(1, 1, 4));
  ASSERT_TRUE(snapshotWhere([](const auto& m) { return m.Ack == 4 && m.Entities[0].Generation == 1; }));
  server->newGeneration(live.id);  // once the first life's inputs are in
  ASSERT_TRUE(snapshotWhere([](const auto& m) { return m.Entities[0].Generation == 2; }));
  EXPECT_EQ(last->Ack, 4u);
  const double x = last->Entities[0].X;

  // The old life's inputs still on their way: skipped, and not acknowledged.
  live.sendInputs(inputs(1, 5, 8));
  ASSERT_TRUE(waitFor([&] { return server->batches().back().inputs.size() == 4; }));
  live.messages.tryPop();  // at most one snapshot sent before the batch arrived
  last.reset();
  ASSERT_TRUE(snapshotWhere([&](const auto&) { return true; }));
  const std::uint64_t tick = last->Tick;
  ASSERT_TRUE(snapshotWhere([&](const auto& m) { return m.Tick >= tick + 2; }));
  EXPECT_EQ(last->Ack, 4u);
  EXPECT_EQ(last->Entities[0].X, x);

  // The new life numbers on from the acknowledged input.
  live.sendInputs(inputs(2, 5, 7));
  ASSERT_TRUE(snapshotWhere([](const auto& m) { return m.Ack == 7; }));
  EXPECT_EQ(last->Entities[0].X, x + 3 * 4.0);
  live.close();
}

}  // namespace
}  // namespace client
