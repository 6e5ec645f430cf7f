/*
 * Blocking client connections built on an asio I/O thread: each read, write, dial or handshake
 * packages an asynchronous operation, hands it to awaitOp with a deadline and, for dial and
 * handshake, a stop token, then turns the opResult into a base::Error through netError. ioThread
 * owns the io_context and the one thread running it, and its run executes a function there and
 * blocks until it returns, which is how setup and teardown reach the sockets and TLS objects.
 * controlConn dials TCP across all resolved addresses within one time-out and may then upgrade to
 * TLS 1.3 with its own roots and name checks, after which reads and writes go through the TLS
 * stream. datagramConn is a connected UDP socket. close only sets the closed flag and posts the
 * socket close, while the destructors tear everything down on the I/O thread.
 */
#include "game/client/net/transport.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

#include <fmt/core.h>

namespace client {

base::Error timeoutError(std::string_view op) {
  // The error carries a netTimeout object as its cause alongside the text, e.g. "read: i/o
  // timeout".
  return base::Error(fmt::format("{}: i/o timeout", op), std::make_shared<const netTimeout>());
}

// ---- I/O thread ------------------------------------------------------------------------

ioThread::ioThread() : work_(asio::make_work_guard(io_)), thread_([this] { io_.run(); }) {}

ioThread::~ioThread() {
  // Dropping the work guard lets io_.run() return once idle; stop ends it even with handlers still
  // queued, and join waits for the thread to exit.
  work_.reset();
  io_.stop();
  if (thread_.joinable()) thread_.join();
}

void ioThread::run(const std::function<void()>& fn) {
  // On the I/O thread itself, posting and waiting would block the only thread that could run the
  // posted function, so fn runs inline.
  if (io_.get_executor().running_in_this_thread()) {
    fn();
    return;
  }
  // These locals are captured by reference; they outlive the posted lambda because this frame does
  // not return until it has set finished.
  std::mutex mu;
  std::condition_variable cv;
  bool finished = false;
  asio::post(io_, [&] {
    fn();
    std::lock_guard lock(mu);
    finished = true;
    cv.notify_all();
  });
  std::unique_lock lock(mu);
  cv.wait(lock, [&] { return finished; });
}

namespace {

// A handler taking only an error code, for operations that report no byte count, keeping
// the cancellation slot of the wrapped handler.
template <class Handler>
auto withoutBytes(Handler handler) {
  auto slot = asio::get_associated_cancellation_slot(handler);
  // The fixed 0 byte count gives error-only operations the same (error, bytes) handler shape the
  // reads and writes use.
  return asio::bind_cancellation_slot(slot, [h = std::move(handler)](const asio::error_code& ec) mutable { h(ec, 0); });
}

// The error of a TLS stream that ended inside a record.
class truncatedCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "tls"; }
  std::string message(int) const override { return "unexpected EOF"; }
};

const asio::error_code& truncatedRecord() {
  static const truncatedCategory category;
  // Error code equality compares category identity and value, so one static category makes every
  // returned code equal to the one netError tests for.
  static const asio::error_code code(1, category);
  return code;
}

// The handler of a TLS read, keeping the cancellation slot of the wrapped handler. A stream
// that ends without close-notify is a clean end only at a record boundary; with part of a
// record already received it was cut short. Runs on the I/O thread, the TLS stream's own.
template <class Handler>
auto tlsReadHandler(SSL* ssl, Handler handler) {
  auto slot = asio::get_associated_cancellation_slot(handler);
  return asio::bind_cancellation_slot(slot, [ssl, h = std::move(handler)](asio::error_code ec, std::size_t n) mutable {
    // SSL_has_pending counts record bytes OpenSSL holds unprocessed and BIO_ctrl_pending bytes
    // still in the read BIO; either means the stream stopped mid-record, e.g. a header plus 100 of
    // 300 payload bytes followed by FIN.
    if (ec == asio::ssl::error::stream_truncated &&
        (SSL_has_pending(ssl) == 1 || BIO_ctrl_pending(SSL_get_rbio(ssl)) > 0)) {
      ec = truncatedRecord();
    }
    h(ec, n);
  });
}

bool endOfStream(const asio::error_code& ec) {
  // stream_truncated is how asio reports a TLS stream ending without close-notify; it counts as a
  // clean end here unless tlsReadHandler has reclassified it.
  return ec == asio::error::eof || ec == asio::ssl::error::stream_truncated;
}

// Keeps the header of the first record the peer sends (OpenSSL reports each header it reads
// before it checks it).
void noteFirstRecord(int writing, int, int contentType, const void* bytes, std::size_t length, SSL*, void* arg) {
  auto* first = static_cast<recordHeader*>(arg);
  // Skips outgoing records, anything but the raw-header pseudo type, headers shorter than the kept
  // array, and every header after the first.
  if (writing != 0 || contentType != SSL3_RT_HEADER || length < first->bytes.size() || first->seen) return;
  std::memcpy(first->bytes.data(), bytes, first->bytes.size());
  first->seen = true;
}

// Whether a record header is one of TLS (or SSL 3): a content type from change_cipher_spec
// (20) to heartbeat (24) and major version 3, whatever its minor version.
bool tlsRecord(const recordHeader& h) {
  constexpr std::uint8_t heartbeat = 24;
  // Example: first bytes 22, 3 (handshake, TLS record version) pass; a plain HTTP reply starting
  // with 'H' (72) fails the type range.
  return h.seen && h.bytes[0] >= SSL3_RT_CHANGE_CIPHER_SPEC && h.bytes[0] <= heartbeat && h.bytes[1] == 3;
}

// A handshake that met something other than TLS: the stream ended or was reset before any
// TLS record came (a plain server drops a hello it cannot read), or the bytes that came back
// are no TLS record. A server that answered in TLS of any version gets its error as it is.
bool notTLS(const asio::error_code& ec, const recordHeader& first) {
  if (tlsRecord(first)) return false;
  // An SSL-category error without a TLS record means OpenSSL rejected bytes that were not TLS.
  return endOfStream(ec) || ec == asio::error::connection_reset || ec.category() == asio::error::get_ssl_category();
}

// The error of a failed operation.
base::Error netError(std::string_view op, const opResult& r, bool closed) {
  // Timeout and stop are tested before ec so they are reported as such whatever code the aborted
  // operation handed back.
  if (r.timedOut) return timeoutError(op);
  if (r.stopped) return base::Error(fmt::format("{}: operation was canceled", op), base::ErrorKind::Canceled);
  // A record cut short gets a plain error, without the EndOfStream kind a clean end carries.
  if (r.ec == truncatedRecord()) return base::Error("unexpected EOF");
  if (endOfStream(r.ec)) return base::Error("EOF", base::ErrorKind::EndOfStream);
  // After close, the aborted operation's own code is replaced by this fixed text.
  if (closed) return base::Error(fmt::format("{}: use of closed network connection", op));
  return base::Error(fmt::format("{}: {}", op, r.ec.message()));
}

}  // namespace

// ---- Addresses -------------------------------------------------------------------------

base::Status splitHostPort(std::string_view address, std::string& host, std::string& port) {
  auto bad = [&](std::string_view why) { return base::failf("address {}: {}", address, why); };
  // Bracketed form for IPv6: "[::1]:80" gives host "::1" and port "80"; "[::1]" fails as missing
  // port.
  if (!address.empty() && address.front() == '[') {
    auto close = address.find(']');
    if (close == std::string_view::npos) return bad("missing ']' in address");
    if (close + 1 >= address.size() || address[close + 1] != ':') return bad("missing port in address");
    host = std::string(address.substr(1, close - 1));
    port = std::string(address.substr(close + 2));
  } else {
    auto colon = address.rfind(':');
    if (colon == std::string_view::npos) return bad("missing port in address");
    // An unbracketed host may not contain a colon: "::1:80" fails, while ":80" gives an empty host
    // and port "80".
    if (address.substr(0, colon).find(':') != std::string_view::npos) return bad("too many colons in address");
    host = std::string(address.substr(0, colon));
    port = std::string(address.substr(colon + 1));
  }
  // Catches a trailing colon in either form, e.g. "host:" or "[::1]:".
  if (port.empty()) return bad("missing port in address");
  return {};
}

bool isLoopbackHost(std::string_view host) {
  std::string lower(host);
  // ASCII-only lowering, independent of locale, so "LocalHost" matches below.
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower == "localhost") return true;
  asio::error_code ec;
  auto ip = asio::ip::make_address(lower, ec);
  return !ec && ip.is_loopback();
}

// ---- Control connection ----------------------------------------------------------------

controlConn::controlConn(std::shared_ptr<ioThread> io) : io_(std::move(io)) {}

controlConn::~controlConn() {
  // Set first so a read or write that starts now fails with bad_descriptor rather than using
  // objects being reset.
  closed_ = true;
  io_->run([this] {
    asio::error_code ignored;
    if (socket_) socket_->close(ignored);
    // tls_ goes before tlsContext_ and socket_ because the stream refers to both.
    tls_.reset();
    socket_.reset();
    tlsContext_.reset();
  });
}

base::Result<std::unique_ptr<controlConn>> controlConn::dial(std::shared_ptr<ioThread> io, const std::string& host,
                                                             const std::string& port, netClock::duration timeout,
                                                             std::stop_token stop) {
  std::unique_ptr<controlConn> c(new controlConn(io));
  c->io_->run([&] { c->socket_ = std::make_unique<asio::ip::tcp::socket>(io->context()); });
  const std::string op = fmt::format("dial tcp {}:{}", host, port);
  // One deadline covers resolution and every connect attempt together.
  const deadline until = netClock::now() + timeout;

  // Resolve, then try each address in turn, all within the one time-out.
  auto resolver = std::make_shared<asio::ip::tcp::resolver>(io->context());
  std::vector<asio::ip::tcp::endpoint> endpoints;
  opResult r = awaitOp(*io, until, stop, [&](auto handler) {
    // The resolver takes no per-operation cancellation: cancel it outright instead.
    asio::get_associated_cancellation_slot(handler).assign([resolver](asio::cancellation_type) { resolver->cancel(); });
    resolver->async_resolve(host, port,
                            [&endpoints, handler = std::move(handler)](
                                const asio::error_code& ec, asio::ip::tcp::resolver::results_type res) mutable {
                              if (!ec) {
                                for (const auto& e : res) endpoints.push_back(e.endpoint());
                              }
                              handler(ec, 0);
                            });
  });
  if (r.timedOut || r.stopped || r.ec) return base::fail(netError(op, r, false));
  if (endpoints.empty()) return base::fail(base::Error(fmt::format("{}: no addresses found", op)));

  for (std::size_t i = 0; i < endpoints.size(); ++i) {
    const auto& ep = endpoints[i];
    r = awaitOp(*io, until, stop, [&](auto handler) {
      asio::error_code ignored;
      // Closing first discards a socket left open by a failed attempt; closing one never opened is
      // ignored.
      c->socket_->close(ignored);
      c->socket_->async_connect(ep, withoutBytes(std::move(handler)));
    });
    if (!r.ec && !r.timedOut && !r.stopped) {
      c->remote_ = ep;
      io->run([&] {
        asio::error_code ignored;
        c->socket_->set_option(asio::ip::tcp::no_delay(true), ignored);
      });
      return c;
    }
    // A timeout or stop ends the loop; a refused address moves on, so with two addresses, first
    // refused and second timing out, the timeout is reported.
    if (r.timedOut || r.stopped || i + 1 == endpoints.size()) break;
  }
  return base::fail(netError(op, r, false));
}

namespace {

// The PEM certificates of a file as the only trusted roots of the context.
base::Status loadRoots(SSL_CTX* ctx, const std::string& caFile) {
  std::ifstream in(caFile, std::ios::binary);
  if (!in) return base::fail(base::systemError("open", caFile, errno));
  // The whole file is read before parsing.
  std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return base::fail(base::systemError("read", caFile, errno));

  X509_STORE* store = X509_STORE_new();
  if (store == nullptr) return base::failf("TLS CA file: out of memory");
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  int count = 0;
  if (bio != nullptr) {
    // PEM_read_bio_X509 passes over blocks of other types (keys, parameters).
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
      if (X509_STORE_add_cert(store, cert) == 1) ++count;
      X509_free(cert);
    }
    BIO_free(bio);
  }
  // The read loop ends on an error OpenSSL queues at end of data; clearing it keeps it out of
  // later OpenSSL error reports.
  ERR_clear_error();
  // A file holding only keys or parameters fails here.
  if (count == 0) {
    X509_STORE_free(store);
    return base::failf("TLS CA file contains no certificates");
  }
  // The new store replaces the context's default one, so only the file's roots are trusted.
  SSL_CTX_set_cert_store(ctx, store);  // takes ownership
  return {};
}

}  // namespace

base::Status controlConn::startTLS(const std::string& serverName, const std::string& caFile, netClock::duration timeout,
                                   std::stop_token stop) {
  auto ctx = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
  SSL_CTX* native = ctx->native_handle();
  // A server offering only older versions fails the handshake.
  SSL_CTX_set_min_proto_version(native, TLS1_3_VERSION);
  if (!caFile.empty()) {
    if (auto s = loadRoots(native, caFile); !s) return s;
  } else {
    asio::error_code ec;
    ctx->set_default_verify_paths(ec);
    if (ec) return base::failf("TLS roots: {}", ec.message());
  }
  ctx->set_verify_mode(asio::ssl::verify_peer);

  base::Status setup;
  io_->run([&] {
    tlsContext_ = std::move(ctx);
    // The stream holds a reference to *socket_, so the socket must outlive tls_.
    tls_ = std::make_unique<asio::ssl::stream<asio::ip::tcp::socket&>>(*socket_, *tlsContext_);
    SSL* ssl = tls_->native_handle();
    SSL_set_msg_callback(ssl, noteFirstRecord);
    // The callback writes through this pointer, so firstRecord_ must stay in place while tls_
    // exists.
    SSL_set_msg_callback_arg(ssl, &firstRecord_);
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    asio::error_code ec;
    // Used only to tell a literal address from a host name.
    asio::ip::make_address(serverName, ec);
    int ok = 1;
    if (!ec) {
      // An address is checked against the certificate's IP names and sent without SNI.
      ok = X509_VERIFY_PARAM_set1_ip_asc(param, serverName.c_str());
    } else {
      X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      // Both calls return 1 on success, and && yields 1 only when both did.
      ok = X509_VERIFY_PARAM_set1_host(param, serverName.c_str(), serverName.size()) &&
           SSL_set_tlsext_host_name(ssl, serverName.c_str());
    }
    if (ok != 1) setup = base::failf("TLS: invalid server name {}", serverName);
  });
  if (!setup) return setup;

  // The handshake gets its own deadline, counted from now and separate from dial's.
  opResult r = awaitOp(*io_, netClock::now() + timeout, stop, [&](auto handler) {
    tls_->async_handshake(asio::ssl::stream_base::client, withoutBytes(std::move(handler)));
  });
  if (r.ec || r.timedOut || r.stopped) {
    std::string detail;
    recordHeader first;
    io_->run([&] {
      first = firstRecord_;
      // The verify result is read only when the handshake ended by itself, not when it was
      // aborted.
      if (!r.timedOut && !r.stopped) {
        const long verify = SSL_get_verify_result(tls_->native_handle());
        if (verify != X509_V_OK) detail = X509_verify_cert_error_string(verify);
      }
    });
    base::Error e = netError("tls handshake", r, closed_);
    // A certificate failure replaces the generic error; otherwise a non-TLS answer is wrapped with
    // noTLSAnswerText as the message and the original error as cause.
    if (!detail.empty()) {
      e = base::Error(fmt::format("tls handshake: certificate verify failed: {}", detail));
    } else if (!r.timedOut && !r.stopped && !closed_ && notTLS(r.ec, first)) {
      e = base::Error::withCause(std::string(noTLSAnswerText), e);
    }
    return base::fail(e);
  }
  return {};
}

base::Result<std::size_t> controlConn::read(std::span<std::uint8_t> buffer) {
  opResult r = awaitOp(*io_, readDeadline_, {}, [&](auto handler) {
    // A closed connection fails at once through the handler, so close racing with read never
    // starts an operation on a closed socket.
    if (closed_) return handler(asio::error::bad_descriptor, 0);
    if (tls_) {
      tls_->async_read_some(asio::buffer(buffer.data(), buffer.size()),
                            tlsReadHandler(tls_->native_handle(), std::move(handler)));
    } else {
      socket_->async_read_some(asio::buffer(buffer.data(), buffer.size()), std::move(handler));
    }
  });
  if (r.ec || r.timedOut) return base::fail(netError("read", r, closed_));
  // One read_some may return fewer bytes than the buffer holds; the end of the stream comes back
  // as an error, not as zero bytes.
  return r.bytes;
}

base::Result<std::size_t> controlConn::write(std::span<const std::uint8_t> bytes) {
  opResult r = awaitOp(*io_, writeDeadline_, {}, [&](auto handler) {
    if (closed_) return handler(asio::error::bad_descriptor, 0);
    if (tls_) {
      // async_write completes only when all bytes are written or an error stops it.
      asio::async_write(*tls_, asio::buffer(bytes.data(), bytes.size()), std::move(handler));
    } else {
      asio::async_write(*socket_, asio::buffer(bytes.data(), bytes.size()), std::move(handler));
    }
  });
  if (r.ec || r.timedOut) return base::fail(netError("write", r, closed_));
  return r.bytes;
}

void controlConn::close() {
  // exchange makes repeated calls no-ops.
  if (closed_.exchange(true)) return;
  // Posted rather than run, so close never waits and works from any thread; pending operations are
  // aborted and report "use of closed network connection". A TLS stream is cut without
  // close-notify.
  asio::post(io_->context(), [this] {
    asio::error_code ignored;
    if (socket_) socket_->close(ignored);
  });
}

// ---- Datagram connection ---------------------------------------------------------------

datagramConn::datagramConn(std::shared_ptr<ioThread> io) : io_(std::move(io)) {}

datagramConn::~datagramConn() {
  closed_ = true;
  io_->run([this] {
    asio::error_code ignored;
    if (socket_) socket_->close(ignored);
    socket_.reset();
  });
}

base::Result<std::unique_ptr<datagramConn>> datagramConn::dial(std::shared_ptr<ioThread> io,
                                                               const asio::ip::udp::endpoint& remote) {
  std::unique_ptr<datagramConn> c(new datagramConn(io));
  asio::error_code ec;
  io->run([&] {
    c->socket_ = std::make_unique<asio::ip::udp::socket>(io->context());
    // Opening with the remote's protocol picks IPv4 or IPv6; connect fixes the peer so plain send
    // and receive reach it.
    c->socket_->open(remote.protocol(), ec);
    if (!ec) c->socket_->connect(remote, ec);
  });
  if (ec) return base::failf("dial udp {}:{}: {}", remote.address().to_string(), remote.port(), ec.message());
  return c;
}

base::Result<std::size_t> datagramConn::read(std::span<std::uint8_t> buffer) {
  opResult r = awaitOp(*io_, readDeadline_, {}, [&](auto handler) {
    if (closed_) return handler(asio::error::bad_descriptor, 0);
    socket_->async_receive(asio::buffer(buffer.data(), buffer.size()), std::move(handler));
  });
  // Each successful read returns one datagram's byte count.
  if (r.ec || r.timedOut) return base::fail(netError("read udp", r, closed_));
  return r.bytes;
}

base::Status datagramConn::write(std::span<const std::uint8_t> datagram) {
  opResult r = awaitOp(*io_, writeDeadline_, {}, [&](auto handler) {
    if (closed_) return handler(asio::error::bad_descriptor, 0);
    socket_->async_send(asio::buffer(datagram.data(), datagram.size()), std::move(handler));
  });
  if (r.ec || r.timedOut) return base::fail(netError("write udp", r, closed_));
  return {};
}

void datagramConn::close() {
  if (closed_.exchange(true)) return;
  asio::post(io_->context(), [this] {
    asio::error_code ignored;
    if (socket_) socket_->close(ignored);
  });
}

}  // namespace client
