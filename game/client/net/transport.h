#pragma once
// The sockets of one session and the I/O thread that drives them. Include only from .cpp
// files: this header brings in Asio.
//
// Every socket operation runs on the session's own I/O thread; the callers (the login task
// and the session's four tasks) block until their operation completes. So a TLS stream is
// only ever touched by one thread, a read and a write may be outstanding at the same time,
// and closing a socket never races a read that is blocked on it: the close runs on the I/O
// thread and the pending operations end with an error.
//
// Deadlines work as on a network connection: an operation started after the deadline, or
// still running when it passes, fails with a time-out error (`netTimeout`). A stop token
// given to the dial or the TLS handshake ends them with a cancellation error.

#include <asio.hpp>
#include <asio/ssl.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "game/client/net/session.h"
#include "game/protocol/protocol.h"
#include "internal/base/error.h"

namespace client {

using netClock = std::chrono::steady_clock;
using deadline = std::optional<netClock::time_point>;

// Marks a network error that reports a passed deadline.
class netTimeout : public base::ErrorDetail {};

// "op: i/o timeout", carrying `netTimeout`.
base::Error timeoutError(std::string_view op);

// One I/O context and the thread that runs it; stopped and joined when destroyed.
class ioThread {
 public:
  ioThread();
  ~ioThread();
  ioThread(const ioThread&) = delete;
  ioThread& operator=(const ioThread&) = delete;

  asio::io_context& context() { return io_; }
  // Runs fn on the I/O thread and waits for it (runs it at once on the I/O thread itself).
  void run(const std::function<void()>& fn);

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::thread thread_;
};

// ---- Blocking operations on the I/O thread ---------------------------------------------

// The outcome of one blocking operation.
struct opResult {
  asio::error_code ec;
  std::size_t bytes = 0;
  bool timedOut = false;  // the deadline passed first
  bool stopped = false;   // the stop token ended it
};

// The shared state of one operation between its caller and the I/O thread.
struct opState {
  std::mutex mu;
  std::condition_variable cv;
  bool finished = false;
  opResult result;
  // Used on the I/O thread only.
  asio::cancellation_signal cancel;
  std::optional<asio::steady_timer> timer;
  bool completed = false;
};

// Runs an asynchronous operation on the I/O thread and waits for it. `start` receives a
// completion handler taking (error_code, bytes) and must begin the operation with it. The
// deadline passing or the token stopping cancels the operation; one that completes without
// an error all the same (the cancellation came too late to take) keeps its result.
template <class Start>
opResult awaitOp(ioThread& io, deadline until, std::stop_token stop, Start start) {
  auto st = std::make_shared<opState>();
  auto finish = [st](const asio::error_code& ec, std::size_t bytes) {
    if (st->completed) return;
    st->completed = true;
    if (st->timer) st->timer->cancel();
    std::lock_guard lock(st->mu);
    if (!ec) st->result.timedOut = st->result.stopped = false;  // done before the cancellation took
    st->result.ec = ec;
    st->result.bytes = bytes;
    st->finished = true;
    st->cv.notify_all();
  };
  asio::post(io.context(), [st, &io, until, start, finish]() mutable {
    if (until) {
      if (netClock::now() >= *until) {
        st->result.timedOut = true;
        finish(asio::error::timed_out, 0);
        return;
      }
      st->timer.emplace(io.context());
      st->timer->expires_at(*until);
      st->timer->async_wait([st](const asio::error_code& ec) {
        if (ec || st->completed) return;
        st->result.timedOut = true;
        st->cancel.emit(asio::cancellation_type::terminal);
      });
    }
    start(asio::bind_cancellation_slot(st->cancel.slot(), finish));
  });
  std::optional<std::stop_callback<std::function<void()>>> onStop;
  if (stop.stop_possible()) {
    onStop.emplace(stop, std::function<void()>([st, &io] {
                     asio::post(io.context(), [st] {
                       if (st->completed) return;
                       st->result.stopped = true;
                       st->cancel.emit(asio::cancellation_type::terminal);
                     });
                   }));
  }
  std::unique_lock lock(st->mu);
  st->cv.wait(lock, [&] { return st->finished; });
  return st->result;
}

// "host" and "port" of "host:port" ("[v6]:port" for IPv6 addresses).
base::Status splitHostPort(std::string_view address, std::string& host, std::string& port);
// True for "localhost" and for loopback IP addresses.
bool isLoopbackHost(std::string_view host);

// The control connection: TCP, optionally under TLS 1.3.
// The five header bytes of a record received on a TLS connection.
struct recordHeader {
  std::array<std::uint8_t, 5> bytes{};
  bool seen = false;
};

class controlConn final : public protocol::ByteReader, public protocol::ByteWriter {
 public:
  // Dials TCP to host:port within the time-out; the stop token cancels the dial.
  static base::Result<std::unique_ptr<controlConn>> dial(std::shared_ptr<ioThread> io, const std::string& host,
                                                         const std::string& port, netClock::duration timeout,
                                                         std::stop_token stop);
  ~controlConn() override;

  // Runs the TLS client handshake (TLS 1.3 at least) for the server name, trusting the PEM
  // certificates of caFile alone when it is given, else the system's roots.
  base::Status startTLS(const std::string& serverName, const std::string& caFile, netClock::duration timeout,
                        std::stop_token stop);

  base::Result<std::size_t> read(std::span<std::uint8_t> buffer) override;
  base::Result<std::size_t> write(std::span<const std::uint8_t> bytes) override;

  // Deadlines of each direction; only the thread using that direction sets it.
  void setReadDeadline(deadline d) { readDeadline_ = d; }
  void setWriteDeadline(deadline d) { writeDeadline_ = d; }
  void setDeadline(deadline d) { readDeadline_ = writeDeadline_ = d; }

  // Closes the connection from any thread without waiting; pending and later operations
  // fail. Safe to call more than once.
  void close();

  asio::ip::tcp::endpoint remote() const { return remote_; }
  // True once TLS runs on the connection.
  bool secure() const { return tls_ != nullptr; }
  const std::shared_ptr<ioThread>& io() const { return io_; }

 private:
  explicit controlConn(std::shared_ptr<ioThread> io);

  std::shared_ptr<ioThread> io_;
  std::unique_ptr<asio::ip::tcp::socket> socket_;
  std::unique_ptr<asio::ssl::context> tlsContext_;
  std::unique_ptr<asio::ssl::stream<asio::ip::tcp::socket&>> tls_;
  asio::ip::tcp::endpoint remote_;
  std::atomic<bool> closed_{false};
  deadline readDeadline_, writeDeadline_;
  // The header of the first record the server sent in the handshake (written on the I/O
  // thread): it tells a server that answered in some version of TLS from one that did not.
  recordHeader firstRecord_;
};

// The UDP socket of the gameplay channel, connected to the server.
class datagramConn {
 public:
  static base::Result<std::unique_ptr<datagramConn>> dial(std::shared_ptr<ioThread> io,
                                                          const asio::ip::udp::endpoint& remote);
  ~datagramConn();

  // Receives one datagram into the buffer (a longer one is cut to the buffer's size).
  base::Result<std::size_t> read(std::span<std::uint8_t> buffer);
  base::Status write(std::span<const std::uint8_t> datagram);
  void setReadDeadline(deadline d) { readDeadline_ = d; }
  void setWriteDeadline(deadline d) { writeDeadline_ = d; }
  void close();

 private:
  explicit datagramConn(std::shared_ptr<ioThread> io);

  std::shared_ptr<ioThread> io_;
  std::unique_ptr<asio::ip::udp::socket> socket_;
  std::atomic<bool> closed_{false};
  deadline readDeadline_, writeDeadline_;
};

// Dials the control connection: TCP within the dial limit under the token, then, unless TLS
// is off and no CA file is given, the TLS handshake with the host as server name. A login
// that would send a password without TLS to a server that is not on this computer is
// refused before anything is sent. Every failure after the TCP dial closes the socket.
base::Result<std::unique_ptr<controlConn>> dialControl(std::stop_token ctx, std::shared_ptr<ioThread> io,
                                                       std::string_view address, const credentials& creds,
                                                       const sessionLimits& limits);

}  // namespace client
