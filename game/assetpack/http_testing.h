#pragma once
// Test support for the installer: a small HTTP/1.1 server on 127.0.0.1 (plain or TLS) that
// serves a folder and can misbehave on request, and a certificate authority made on the
// spot. Used by the installer's tests and its benchmark; not part of the client.
//
// The server listens on an ephemeral port from construction until `stop` (or destruction),
// answers each connection on its own thread with "Connection: close", records every
// request path, and per path can cut the body short, hold it half-way until released,
// leave out the length, redirect, or serve other bytes.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace assetpack::test {

class HTTPServer {
 public:
  // Serves the files under root; with tls (whose reference the server takes) it speaks TLS.
  explicit HTTPServer(std::string root, SSL_CTX* tls = nullptr) : root_(std::move(root)), tls_(tls) {
    ::signal(SIGPIPE, SIG_IGN);
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_ < 0) throw std::runtime_error("socket");
    const int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_, 64) != 0) {
      ::close(listen_);
      throw std::runtime_error("bind/listen");
    }
    socklen_t len = sizeof addr;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (tls_ != nullptr) SSL_CTX_up_ref(tls_);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  ~HTTPServer() {
    stop();
    if (tls_ != nullptr) SSL_CTX_free(tls_);
  }
  HTTPServer(const HTTPServer&) = delete;
  HTTPServer& operator=(const HTTPServer&) = delete;

  int port() const { return port_; }
  // The base address, ending in a slash.
  std::string url() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/";
  }

  // Stops listening, releases held bodies and waits for every connection to end.
  void stop() {
    {
      std::lock_guard lock(mu_);
      if (stopping_) return;
      stopping_ = true;
    }
    cv_.notify_all();
    if (acceptor_.joinable()) acceptor_.join();
    ::close(listen_);
    std::vector<std::thread> workers;
    {
      std::lock_guard lock(mu_);
      workers.swap(workers_);
    }
    for (auto& t : workers) t.join();
  }

  // Misbehaviour per request path (without the leading slash, e.g. "8/assets.zip").
  // Announces the full length, sends only the first bytes and closes the connection.
  void cutAfter(const std::string& path, std::size_t bytes) { set(path).cut = bytes; }
  // Sends the first bytes, then waits until `release` before sending the rest.
  void holdAfter(const std::string& path, std::size_t bytes) { set(path).hold = bytes; }
  void release() {
    {
      std::lock_guard lock(mu_);
      released_ = true;
    }
    cv_.notify_all();
  }
  // Sends the body without a Content-Length, ending it by closing the connection.
  void noLength(const std::string& path) { set(path).noLength = true; }
  // Answers with a redirect to the location.
  void redirect(const std::string& path, std::string location, int code = 302) {
    Rule& r = set(path);
    r.location = std::move(location);
    r.code = code;
  }
  // Answers "404 Not Found" whether or not the file exists.
  void missing(const std::string& path) { set(path).missing = true; }
  // Serves these bytes instead of the file.
  void serve(const std::string& path, std::string body) { set(path).body = std::move(body); }
  // Forgets every rule.
  void reset() {
    std::lock_guard lock(mu_);
    rules_.clear();
    released_ = false;
  }

  // The paths requested so far, in order.
  std::vector<std::string> requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }
  int count(const std::string& path) const {
    auto r = requests();
    return static_cast<int>(std::count(r.begin(), r.end(), path));
  }
  // Waits until the path has been requested and the held part of its body sent.
  bool waitHeld(const std::string& path, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [&] { return heldPaths_.count(path) > 0; });
  }

 private:
  struct Rule {
    std::optional<std::size_t> cut, hold;
    bool noLength = false;
    bool missing = false;
    std::string location;
    int code = 0;
    std::optional<std::string> body;
  };

  Rule& set(const std::string& path) {
    std::lock_guard lock(mu_);
    return rules_[path];
  }

  // One connection: plain socket or TLS over it.
  struct Conn {
    int fd = -1;
    SSL* ssl = nullptr;
    bool send(const char* data, std::size_t n) {
      while (n > 0) {
        ssize_t w;
        if (ssl != nullptr) {
          const int r = SSL_write(ssl, data, static_cast<int>(std::min<std::size_t>(n, 1 << 20)));
          w = r > 0 ? r : -1;
        } else {
          w = ::send(fd, data, n, MSG_NOSIGNAL);
          if (w < 0 && errno == EINTR) continue;
        }
        if (w <= 0) return false;
        data += w;
        n -= static_cast<std::size_t>(w);
      }
      return true;
    }
    // Sends length bytes of the file from offset.
    bool sendFile(int file, off_t offset, std::size_t length) {
      if (ssl == nullptr) {
        while (length > 0) {
          const ssize_t w = ::sendfile(fd, file, &offset, std::min<std::size_t>(length, 1 << 30));
          if (w < 0 && errno == EINTR) continue;
          if (w <= 0) return false;
          length -= static_cast<std::size_t>(w);
        }
        return true;
      }
      std::vector<char> buf(1 << 16);
      while (length > 0) {
        const ssize_t r = ::pread(file, buf.data(), std::min(buf.size(), length), offset);
        if (r <= 0) return false;
        if (!send(buf.data(), static_cast<std::size_t>(r))) return false;
        offset += r;
        length -= static_cast<std::size_t>(r);
      }
      return true;
    }
  };

  void acceptLoop() {
    while (true) {
      {
        std::lock_guard lock(mu_);
        if (stopping_) return;
      }
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard lock(mu_);
      workers_.emplace_back([this, fd] { handle(fd); });
    }
  }

  static std::string decodePath(const std::string& raw) {
    std::string out;
    for (std::size_t k = 0; k < raw.size(); ++k) {
      if (raw[k] == '%' && k + 2 < raw.size()) {
        out.push_back(static_cast<char>(std::stoi(raw.substr(k + 1, 2), nullptr, 16)));
        k += 2;
      } else {
        out.push_back(raw[k]);
      }
    }
    return out;
  }

  void handle(int fd) {
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    Conn c{fd, nullptr};
    if (tls_ != nullptr) {
      c.ssl = SSL_new(tls_);
      SSL_set_fd(c.ssl, fd);
      if (SSL_accept(c.ssl) != 1) {
        finish(c);
        return;
      }
    }
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      const int n =
          c.ssl != nullptr ? SSL_read(c.ssl, buf, sizeof buf) : static_cast<int>(::recv(fd, buf, sizeof buf, 0));
      if (n <= 0) {
        finish(c);
        return;
      }
      head.append(buf, static_cast<std::size_t>(n));
    }
    // "GET /path HTTP/1.1"
    const std::size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
    std::string target =
        sp1 == std::string::npos || sp2 == std::string::npos ? "/" : head.substr(sp1 + 1, sp2 - sp1 - 1);
    if (const std::size_t q = target.find('?'); q != std::string::npos) target.resize(q);
    const std::string path = decodePath(target.substr(1));
    Rule rule;
    {
      std::lock_guard lock(mu_);
      requests_.push_back(path);
      if (auto it = rules_.find(path); it != rules_.end()) rule = it->second;
    }
    cv_.notify_all();
    respond(c, path, rule);
    finish(c);
  }

  void respond(Conn& c, const std::string& path, const Rule& rule) {
    if (!rule.location.empty()) {
      const std::string r = "HTTP/1.1 " + std::to_string(rule.code) + " Moved\r\nLocation: " + rule.location +
                            "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      c.send(r.data(), r.size());
      return;
    }
    if (rule.missing) return notFound(c);
    int file = -1;
    std::size_t size = 0;
    if (!rule.body) {
      if (path.find("..") != std::string::npos) return notFound(c);
      file = ::open((root_ + "/" + path).c_str(), O_RDONLY | O_CLOEXEC);
      struct stat st {};
      if (file < 0 || ::fstat(file, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (file >= 0) ::close(file);
        return notFound(c);
      }
      size = static_cast<std::size_t>(st.st_size);
    } else {
      size = rule.body->size();
    }
    std::string h = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
    if (!rule.noLength) h += "Content-Length: " + std::to_string(size) + "\r\n";
    h += "\r\n";
    bool ok = c.send(h.data(), h.size());
    std::size_t first = size;
    if (rule.cut) first = std::min(first, *rule.cut);
    if (rule.hold) first = std::min(first, *rule.hold);
    auto part = [&](std::size_t from, std::size_t n) {
      if (!ok || n == 0) return;
      ok = rule.body ? c.send(rule.body->data() + from, n) : c.sendFile(file, static_cast<off_t>(from), n);
    };
    part(0, first);
    if (rule.hold && !rule.cut) {
      std::unique_lock lock(mu_);
      heldPaths_[path] = true;
      cv_.notify_all();
      cv_.wait(lock, [&] { return released_ || stopping_; });
      const bool go = !stopping_;
      lock.unlock();
      if (go) part(first, size - first);
    } else if (!rule.cut) {
      part(first, size - first);
    }
    if (file >= 0) ::close(file);
  }

  void notFound(Conn& c) {
    const std::string r = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    c.send(r.data(), r.size());
  }

  static void finish(Conn& c) {
    if (c.ssl != nullptr) {
      SSL_shutdown(c.ssl);
      SSL_free(c.ssl);
    }
    ::shutdown(c.fd, SHUT_RDWR);
    ::close(c.fd);
  }

  std::string root_;
  SSL_CTX* tls_ = nullptr;
  int listen_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  bool released_ = false;
  std::vector<std::thread> workers_;
  std::map<std::string, Rule> rules_;
  std::map<std::string, bool> heldPaths_;
  std::vector<std::string> requests_;
};

// A certificate authority made for one test, and server contexts with certificates for
// 127.0.0.1 that it signs.
class TestCA {
 public:
  explicit TestCA(const std::string& name = "Brackwold Test CA") {
    key_ = EVP_EC_gen("P-256");
    cert_ = makeCert(name, key_, nullptr, nullptr, true);
  }
  ~TestCA() {
    X509_free(cert_);
    EVP_PKEY_free(key_);
  }
  TestCA(const TestCA&) = delete;
  TestCA& operator=(const TestCA&) = delete;

  // Writes the authority's certificate as PEM.
  void writePEM(const std::string& path) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("cannot write " + path);
    PEM_write_X509(f, cert_);
    std::fclose(f);
  }

  // A TLS server context with a fresh key and a certificate for 127.0.0.1 signed by this
  // authority. The caller owns the context.
  SSL_CTX* serverContext() const {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = makeCert("127.0.0.1", key, cert_, key_, false);
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (SSL_CTX_use_certificate(ctx, cert) != 1 || SSL_CTX_use_PrivateKey(ctx, key) != 1) {
      throw std::runtime_error("server certificate");
    }
    X509_free(cert);
    EVP_PKEY_free(key);
    return ctx;
  }

 private:
  static X509* makeCert(const std::string& cn, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, bool ca) {
    X509* x = X509_new();
    X509_set_version(x, 2);
    static std::atomic<long> serial{1};
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 86400);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
    X509_set_issuer_name(x, issuer != nullptr ? X509_get_subject_name(issuer) : name);
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, issuer != nullptr ? issuer : x, x, nullptr, nullptr, 0);
    auto add = [&](const char* n, const char* v) {
      X509_EXTENSION* e = X509V3_EXT_conf(nullptr, &v3, n, v);
      if (e == nullptr) throw std::runtime_error(std::string("extension ") + n);
      X509_add_ext(x, e, -1);
      X509_EXTENSION_free(e);
    };
    if (ca) {
      add("basicConstraints", "critical,CA:TRUE");
      add("keyUsage", "critical,keyCertSign,cRLSign");
    } else {
      add("basicConstraints", "critical,CA:FALSE");
      add("subjectAltName", "IP:127.0.0.1");
      add("extendedKeyUsage", "serverAuth");
    }
    X509_sign(x, issuerKey != nullptr ? issuerKey : key, EVP_sha256());
    return x;
  }

  EVP_PKEY* key_ = nullptr;
  X509* cert_ = nullptr;
};

}  // namespace assetpack::test
