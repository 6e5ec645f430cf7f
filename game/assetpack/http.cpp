/*
 * Performs HTTP GET requests with libcurl and streams each response into an HTTPSink. HTTPClient
 * keeps one easy handle and one multi handle for its lifetime and reuses them for every hop. get
 * drives the multi handle itself, so a stop request can interrupt the wait. Redirects are followed
 * by hand: onHeader marks a hop as a redirect, and get continues only while the target's origin
 * matches the first address and MaxRedirects is not exceeded. One time budget, the smaller of the
 * client timeout and the caller's deadline, spans all hops.
 */
#include "game/assetpack/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

namespace assetpack {
namespace {

using base::Error;
using base::fail;
using base::Status;

void globalInit() {
  static std::once_flag once;
  // curl_global_init must run before any handle is made; call_once keeps it to a single call
  // across clients and threads.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// scheme://host[:port] of an absolute address, the port only when the address names one.
std::optional<std::string> originOf(const std::string& url) {
  // Returns nullopt when the address cannot be parsed or lacks a scheme or host. get treats that
  // as an invalid address, or as a changed origin for a redirect target.
  CURLU* u = curl_url();
  if (u == nullptr) return std::nullopt;
  std::optional<std::string> out;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char *scheme = nullptr, *host = nullptr, *port = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
      std::string o = std::string(scheme) + "://" + host;
      if (curl_url_get(u, CURLUPART_PORT, &port, 0) == CURLUE_OK) o += std::string(":") + port;
      out = std::move(o);
    }
    // curl_free accepts null, so each part is released whether or not its lookup succeeded.
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(u);
  return out;
}

bool redirectStatus(long code) { return code == 301 || code == 302 || code == 303 || code == 307 || code == 308; }

Error requestError(const std::string& url, std::string_view cause) {
  return Error(fmt::format("Get \"{}\": {}", url, cause));
}

// The state of one transfer (one hop of a redirect chain) seen by libcurl's callbacks.
struct Transfer {
  // The client's shared easy handle, used to read the response code and length when a header block
  // ends.
  CURL* easy = nullptr;
  const HTTPSink* sink = nullptr;
  std::stop_token stop;
  bool sawLocation = false;  // the current response has a Location header
  bool redirect = false;     // the final response of this hop is a redirect to follow
  bool final = false;        // the sink has the response
  bool enough = false;       // the sink asked for no more bytes
  bool canceled = false;
  std::optional<Error> error;  // the sink's error
};

// ASCII case-folding comparison; prefix must already be lower case.
bool startsWithFold(std::string_view line, std::string_view prefix) {
  if (line.size() < prefix.size()) return false;
  for (std::size_t k = 0; k < prefix.size(); ++k) {
    char c = line[k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[k]) return false;
  }
  return true;
}

// libcurl calls this once per header line for every response on the hop, including interim and
// redirect responses, so the Location flag is reset at each status line. Returning 0 instead of n
// makes libcurl abort the transfer with a write error.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  const std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    t->sawLocation = false;
    return n;
  }
  if (startsWithFold(line, "location:")) {
    t->sawLocation = true;
    return n;
  }
  if (line != "\r\n" && line != "\n") return n;
  // End of one response's headers.
  long code = 0;
  curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
  if (code / 100 == 1) return n;  // an interim response; the real one follows
  // A redirect code without a Location header is passed to the sink like any other final response.
  if (redirectStatus(code) && t->sawLocation) {
    t->redirect = true;
    return n;
  }
  curl_off_t length = -1;
  // Stays -1 when the length is unknown, and the sink receives it as is.
  curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  t->final = true;
  if (auto s = t->sink->response(code, static_cast<std::int64_t>(length)); !s) {
    t->error = s.error();
    return 0;
  }
  return n;
}

// Returning 0 aborts the transfer; canceled, error and enough record which of the three reasons
// applied, so get can tell them apart.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (t->stop.stop_requested()) {
    t->canceled = true;
    return 0;
  }
  if (t->redirect || !t->final) return n;  // the body of a redirect is dropped
  auto more = t->sink->body(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data), n));
  if (!more) {
    t->error = more.error();
    return 0;
  }
  if (!*more) {
    // get treats the resulting CURLE_WRITE_ERROR as success when this flag is set.
    t->enough = true;
    return 0;
  }
  return n;
}

}  // namespace

Error canceledError() { return Error("operation was canceled", base::ErrorKind::Canceled); }

struct HTTPClient::Impl {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  std::chrono::milliseconds timeout{0};
  // libcurl writes its detailed message here; the buffer must hold CURL_ERROR_SIZE bytes and live
  // as long as it is set on the handle.
  char errorBuffer[CURL_ERROR_SIZE] = {};
};

HTTPClient::HTTPClient(std::chrono::milliseconds timeout) : impl_(std::make_unique<Impl>()) {
  globalInit();
  impl_->timeout = timeout;
  impl_->easy = curl_easy_init();
  impl_->multi = curl_multi_init();
}

HTTPClient::~HTTPClient() {
  if (impl_->easy != nullptr) curl_easy_cleanup(impl_->easy);
  if (impl_->multi != nullptr) curl_multi_cleanup(impl_->multi);
}

Status HTTPClient::get(std::stop_token stop, const std::string& url, const HTTPSink& sink,
                       std::chrono::milliseconds deadline) {
  using clock = std::chrono::steady_clock;
  Impl& m = *impl_;
  // Either init may have failed in the constructor; the handles are not created again here.
  if (m.easy == nullptr || m.multi == nullptr) return fail(requestError(url, "cannot start the HTTP client"));
  std::chrono::milliseconds limit = m.timeout;
  // The shorter limit wins: a 30 s client timeout with a 5 s deadline gives 5 s. A deadline of 0
  // or less leaves the timeout alone.
  if (deadline.count() > 0 && deadline < limit) limit = deadline;
  const auto end = clock::now() + limit;

  const std::optional<std::string> origin = originOf(url);
  // The first address's origin is fixed here, and every redirect target must match it.
  if (!origin) return fail(requestError(url, "invalid address"));

  std::string current = url;
  for (int redirects = 0;;) {
    if (stop.stop_requested()) return fail(canceledError());
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now());
    if (left.count() <= 0) return fail(requestError(current, "request timed out"));

    Transfer t;
    t.easy = m.easy;
    t.sink = &sink;
    t.stop = stop;
    // Cleared so that a message from an earlier hop is not reported for this one.
    m.errorBuffer[0] = 0;
    CURL* e = m.easy;
    curl_easy_setopt(e, CURLOPT_URL, current.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // libcurl must not follow redirects itself, so every target passes the origin and count checks
    // below.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    // Loopback servers are reached directly, never through a proxy from the environment.
    curl_easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.0/8,::1");
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 512L * 1024L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, m.errorBuffer);
    // Each hop gets only what is left of the shared budget.
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);

    CURLcode result = CURLE_OK;
    bool canceled = false;
    if (curl_multi_add_handle(m.multi, e) != CURLM_OK) return fail(requestError(current, "cannot start the request"));
    {
      // A stop request wakes the poll below at once.
      std::stop_callback wake(stop, [multi = m.multi] { curl_multi_wakeup(multi); });
      int running = 1;
      while (true) {
        if (curl_multi_perform(m.multi, &running) != CURLM_OK) break;
        if (running == 0) break;
        if (stop.stop_requested()) {
          canceled = true;
          break;
        }
        // Waits up to one second for socket activity; curl_multi_wakeup from the stop callback
        // ends the wait early.
        curl_multi_poll(m.multi, nullptr, 0, 1000, nullptr);
      }
      int queued = 0;
      // The transfer's result code is only available through the multi handle's message queue.
      while (CURLMsg* msg = curl_multi_info_read(m.multi, &queued)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == e) result = msg->data.result;
      }
    }
    curl_multi_remove_handle(m.multi, e);
    // t is destroyed at the end of this iteration, so its address and the error buffer are
    // detached from the reused handle.
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, nullptr);

    if (canceled || t.canceled || stop.stop_requested()) return fail(canceledError());
    if (t.error) return fail(*t.error);
    // A write error caused by the sink declining more body is an intended stop, not a failure.
    if (result != CURLE_OK && !(t.enough && result == CURLE_WRITE_ERROR)) {
      const std::string cause = m.errorBuffer[0] != 0 ? std::string(m.errorBuffer) : curl_easy_strerror(result);
      return fail(requestError(current, cause));
    }
    if (!t.redirect) {
      if (!t.final) return fail(requestError(current, "no response"));
      return {};
    }

    char* location = nullptr;
    // With FOLLOWLOCATION off, libcurl still resolves the Location against the current address and
    // reports it here.
    curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &location);
    if (location == nullptr) return fail(requestError(current, "redirect without a usable location"));
    const std::string next = location;
    // Checked before counting, so at most MaxRedirects redirects are followed after the first
    // request.
    if (redirects >= MaxRedirects) return fail(requestError(next, "too many redirects"));
    // An unparsable target yields nullopt, which never equals the stored origin, so it is refused
    // as well.
    if (originOf(next) != origin) return fail(requestError(next, "asset redirect changed origin"));
    ++redirects;
    current = next;
  }
}

}  // namespace assetpack
