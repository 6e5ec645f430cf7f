// Fuzzes the game loop's handling of what the server sends after the hello: the reply (the
// welcome, or an error) and then control messages of every type (chat, sale, purchase,
// inventory, return and recovery, skills, combat, portal, fishing, harvest, area, error),
// snapshots as the datagram channel delivers them, and the player's keys between them. The
// input's form is in messages_fuzzing.h.
//
// A loopback server in this process answers the game's development login with the input's
// reply; the game logs in as it always does (its login task, the handshake's checks, the
// welcome taken in a tick). The session's tasks are held, so each record reaches the inbox
// from here, as the session's readers would put it there, and the game takes it in its next
// tick; what the game sends is drained as the writer would. The sample release is installed,
// so that area changes load real areas.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "game/client/core/game.h"
#include "game/client/core/messages_fuzzing.h"
#include "game/protocol/snapshot.h"
#include "game/world/map.h"
#include "tools/release-tool/sample_install.h"
#include "vorn/internal.h"

namespace {

using namespace client;

// A listening socket on the loopback address, for the whole run.
struct listener {
  int fd = -1;
  int port = 0;
};

const listener& server() {
  static const listener l = [] {
    listener out;
    out.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (out.fd < 0 || ::bind(out.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(out.fd, 8) != 0 ||
        ::getsockname(out.fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      std::abort();
    }
    out.port = ntohs(a.sin_port);
    return out;
  }();
  return l;
}

// Waits for the descriptor to be ready (for reading, or writing) unless the token stops
// first.
bool ready(int fd, short events, const std::stop_token& stop) {
  pollfd p{fd, events, 0};
  while (!stop.stop_requested()) {
    if (::poll(&p, 1, 20) > 0) return true;
  }
  return false;
}

bool readFull(int fd, std::uint8_t* buf, std::size_t n, const std::stop_token& stop) {
  while (n > 0) {
    if (!ready(fd, POLLIN, stop)) return false;
    const ssize_t got = ::read(fd, buf, n);
    if (got <= 0) return false;
    buf += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

// One connection: reads the hello frame, answers with the reply as one frame, then holds
// the connection open until stopped.
void serve(std::stop_token stop, std::string reply) {
  const int l = server().fd;
  if (!ready(l, POLLIN, stop)) return;
  const int c = ::accept4(l, nullptr, nullptr, SOCK_CLOEXEC);
  if (c < 0) return;
  std::uint8_t head[4];
  if (readFull(c, head, 4, stop)) {
    const std::size_t n = std::size_t{head[0]} << 24 | std::size_t{head[1]} << 16 | std::size_t{head[2]} << 8 | head[3];
    std::string hello(n <= protocol::MaxFrameSize ? n : 0, '\0');
    if (readFull(c, reinterpret_cast<std::uint8_t*>(hello.data()), hello.size(), stop)) {
      std::string frame(4, '\0');
      const auto len = static_cast<std::uint32_t>(reply.size());
      for (int k = 0; k < 4; ++k) frame[static_cast<std::size_t>(k)] = static_cast<char>(len >> (24 - 8 * k));
      frame += reply;
      std::size_t sent = 0;
      while (sent < frame.size() && ready(c, POLLOUT, stop)) {
        const ssize_t n2 = ::send(c, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n2 <= 0) break;
        sent += static_cast<std::size_t>(n2);
      }
      ready(-1, 0, stop);  // holds the connection until the game is done
    }
  }
  ::close(c);
}

const world::Map& startArea() {
  static const world::Map area = [] {
    auto m = world::LoadArea("lantern-woodlands");
    if (!m) std::abort();
    return std::move(*m);
  }();
  return area;
}

// The keys a player record's bytes pick from.
constexpr engine::Key keys[] = {engine::Key::E,     engine::Key::I,      engine::Key::W,      engine::Key::D,
                                engine::Key::Enter, engine::Key::Escape, engine::Key::Digit1, engine::Key::F,
                                engine::Key::Space, engine::Key::Tab,    engine::Key::R,      engine::Key::Q};

// The most ticks one input plays after the login: a few seconds of the game, which keeps
// every input well inside the fuzzer's time limit on a busy machine.
constexpr int maxTicks = 300;

struct driver {
  Game& g;
  engine::InputSource src;
  bool ended = false;
  int ticks = 0;

  void tick() {
    if (ended) return;
    if (!g.connecting && ++ticks > maxTicks) {
      ended = true;
      return;
    }
    if (!g.Update(src.tick())) ended = true;  // the program would exit
    // The pending area change is drawn as its notice in the frame after the tick.
    if (g.areaChange.pendingArea) g.areaChange.areaNoticeDrawn = true;
    if (g.connection) {
      while (g.connection->out.tryPop()) {
      }
    }
  }
  void push(protocol::Message m) {
    if (!g.connection) return;
    if (!g.connection->messages.tryPush(std::move(m))) std::abort();  // the loop takes one a tick
    tick();
  }
  void player(std::string_view bytes) {
    for (const char b : bytes.substr(0, 16)) {
      const auto k = static_cast<std::uint8_t>(b);
      if (k % 16 >= std::size(keys)) {
        src.mouseButtonDown(engine::MouseButton::Left);
        tick();
        src.mouseButtonUp(engine::MouseButton::Left);
      } else {
        src.keyDown(keys[k % 16]);
        tick();
        src.keyUp(keys[k % 16]);
      }
    }
    tick();
  }
};

// libFuzzer's entropic schedule counts how often each coverage feature has been seen and
// treats every feature seen fewer than `-entropic_feature_frequency_threshold` times (255 by
// default) as rare, looking each feature of a run up in the list of rare ones. A game covers
// about 130,000 features and plays about one input a second, so with the default the list
// holds them all for the whole run and the look-ups cost as much as the game itself. A
// lower threshold keeps the list short after a few dozen inputs (about twice the inputs, and
// more coverage, in the same time); a threshold given on the command line still wins.
void lowerRareFeatureThreshold(int* argc, char*** argv) {
  static char flag[] = "-entropic_feature_frequency_threshold=16";
  static std::vector<char*> args;
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + (args.empty() ? 0 : 1), flag);
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size() - 1);
  *argv = args.data();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  lowerRareFeatureThreshold(argc, argv);
  releasetool::installSample();
  (void)server();
  (void)startArea();
  vorn::resetPackageState();  // every input starts from the state that each one leaves
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string_view reply;
  if (!messagesfuzz::takePiece(in, reply)) return 0;

  std::jthread answering(serve, std::string(reply));
  {
    Options o;
    o.Dev = true;
    o.TLS = false;
    o.Address = "127.0.0.1:" + std::to_string(server().port);
    o.Name = "Fuzzer";
    Game g(o);
    g.area = std::make_shared<world::Map>(startArea());
    g.focus = {g.area->Spawn.X, g.area->Spawn.Y};
    g.limits.holdTasks = true;
    // The login names the loaded area without reading it again.
    g.loadArea = [](std::string_view) -> base::Result<loginArea> {
      return loginArea{startArea().ID, startArea().AssetVersion};
    };
    g.makeUI();
    driver d{g};
    g.startLogin("dev");
    while (g.connecting && !d.ended) {
      d.tick();
      std::this_thread::yield();
    }

    std::uint64_t lastTick = 0;
    while (!in.empty() && g.connection && !d.ended) {
      const auto kind = static_cast<std::uint8_t>(in[0]);
      in.remove_prefix(1);
      std::string_view payload;
      if (!messagesfuzz::takePiece(in, payload)) break;
      switch (kind % 3) {
        case messagesfuzz::controlRecord: {
          auto m = protocol::decodeMessage(payload);
          // Snapshots come only from the datagram channel.
          if (m && m->Type != "snapshot") d.push(std::move(*m));
          break;
        }
        case messagesfuzz::snapshotRecord: {
          auto m = protocol::unmarshalSnapshot(
              std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()));
          // The datagram channel hands on only snapshots newer than the last.
          if (m && m->Tick > lastTick) {
            lastTick = m->Tick;
            d.push(std::move(*m));
          }
          break;
        }
        default:
          d.player(payload);
          break;
      }
    }
    d.tick();
    g.Close();
  }
  answering.request_stop();
  answering.join();
  vorn::resetPackageState();  // once a run, at its end: the next input starts from here
  return 0;
}
