/*
 * Runs one HTTP request through libcurl and reports a status with its body, or a worded and
 * classified failure. Perform checks the scheme, loads the library, sets up a URL handle and an
 * easy handle, and blocks in easy_perform while onWrite collects the body in a Sink. When the
 * transfer fails, gatherInfo reads what the handle knows, and describe, kindOf and
 * failedBeforeConnecting derive the text, the kind and the unsent flag from it. Handles and header
 * list are freed by the deleters on each return path.
 */
#include "api/http.hpp"

#include <curl/curl.h>

#include <cctype>
#include <cerrno>
#include <memory>
#include <string_view>
#include <system_error>

#include "api/curl_lib.hpp"
#include "os/os.hpp"

namespace api::http {

namespace {

// Only called once Perform has loaded the library.
const detail::CurlLib& lib() {
  std::string unused;
  // Curl keeps its result, so this is a cheap lookup; it would dereference null if the load had
  // failed.
  return *detail::Curl(&unused);
}

// State shared by onWrite and the error functions for one transfer. bodyStarted tells a time-out
// while reading from one while waiting for headers.
struct Sink {
  std::string body;
  bool tooLarge = false;
  bool bodyStarted = false;
};

size_t onWrite(char* data, size_t size, size_t n, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t len = size * n;
  sink->bodyStarted = true;
  // Tested before appending, so memory stays within the limit; a body of exactly kMaxBodyBytes is
  // accepted.
  if (sink->body.size() + len > kMaxBodyBytes) {
    sink->tooLarge = true;
    return 0;  // aborts the transfer with CURLE_WRITE_ERROR
  }
  sink->body.append(data, len);
  return len;
}

using os::lowerFirst;

std::string errnoText(long err) { return os::ErrnoText(static_cast<int>(err)); }

std::string lowerCase(std::string_view s) {
  std::string out;
  // The cast to unsigned char is required: tolower is undefined for negative values, which bytes
  // above 127 can be.
  for (char c : s) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// "POST" becomes "Post", the form that opens the error texts.
std::string methodWord(const std::string& method) {
  std::string w = lowerCase(method);
  if (!w.empty()) w[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
  return w;
}

// The scheme as written before "://", or "" when the address has none.
std::string schemeOf(const std::string& url) {
  const size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return "";
  for (size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    const bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
    if (!ok) return "";
  }
  return url.substr(0, colon);
}

bool isHTTPScheme(const std::string& url) {
  const std::string lower = lowerCase(schemeOf(url));
  return lower == "http" || lower == "https";
}

std::string joinHostPort(std::string host, long port) {
  // An IPv6 address needs brackets to keep its colons apart from the port: "::1" with 80 gives
  // "[::1]:80". A host already bracketed is left alone.
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  return host + ":" + std::to_string(port);
}

bool isLoopback(const std::string& host) {
  return host == "localhost" || host.rfind("127.", 0) == 0 || host == "[::1]";
}

struct UrlDeleter {
  void operator()(CURLU* u) const { lib().url_cleanup(u); }
};
struct EasyDeleter {
  void operator()(CURL* h) const { lib().easy_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { lib().slist_free_all(l); }
};

std::string urlPart(CURLU* u, CURLUPart part, unsigned flags = 0) {
  char* out = nullptr;
  // A part the address lacks is reported as an error by curl and becomes "" here.
  if (lib().url_get(u, part, &out, flags) != CURLUE_OK || out == nullptr) return "";
  std::string s = out;
  // The text was allocated by libcurl and has to go back through its own free, after the copy is
  // made.
  lib().free(out);
  return s;
}

bool isTLSFailure(CURLcode rc) {
  switch (rc) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
      return true;
    default:
      return false;
  }
}

struct Info {
  std::string url;     // the last address tried, after any redirect
  std::string remote;  // ip:port dialled, else host:port of the address
  std::string local;
  std::string host;
  long osErrno = 0;
  long redirects = 0;  // followed before the failure
  bool connected = false;
};

// Must run after the transfer and before the easy handle is cleaned up: the strings curl returns
// belong to the handle and are copied here.
Info gatherInfo(CURL* h, CURLU* u) {
  Info info;
  info.host = urlPart(u, CURLUPART_HOST);
  char* effective = nullptr;
  lib().easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
  if (effective != nullptr) info.url = effective;
  char* ip = nullptr;
  long port = 0;
  lib().easy_getinfo(h, CURLINFO_PRIMARY_IP, &ip);
  lib().easy_getinfo(h, CURLINFO_PRIMARY_PORT, &port);
  if (ip != nullptr && *ip != '\0' && port > 0) {
    info.remote = joinHostPort(ip, port);
  } else {
    // Reached when no address was dialled, for instance after a failed lookup. The flag supplies
    // the scheme's port, so https without a port gives "host:443".
    std::string p = urlPart(u, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    info.remote = info.host + ":" + p;
  }
  char* lip = nullptr;
  long lport = 0;
  lib().easy_getinfo(h, CURLINFO_LOCAL_IP, &lip);
  lib().easy_getinfo(h, CURLINFO_LOCAL_PORT, &lport);
  if (lip != nullptr && *lip != '\0') info.local = joinHostPort(lip, lport);
  lib().easy_getinfo(h, CURLINFO_OS_ERRNO, &info.osErrno);
  curl_off_t connectTime = 0, pretransfer = 0;
  lib().easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connectTime);
  lib().easy_getinfo(h, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
  // Both times stay 0 until their stage is reached, so a value above 0 in either shows that a
  // connection existed.
  info.connected = connectTime > 0 || pretransfer > 0;
  lib().easy_getinfo(h, CURLINFO_REDIRECT_COUNT, &info.redirects);
  return info;
}

// Whether a failed transfer never got a connection, so none of the request can
// have left. After a redirect the first server has had the request already.
bool failedBeforeConnecting(CURLcode rc, const Info& info) {
  if (info.redirects > 0) return false;
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return true;
    case CURLE_OPERATION_TIMEDOUT:
      // A time-out proves nothing by itself: before the connection nothing has left, afterwards
      // the server may have acted on the request.
      return !info.connected;
    default:
      return false;
  }
}

std::string tooLargeText() {
  return "response body too large (over " + std::to_string(kMaxBodyBytes) + " bytes)";
}

// What kind of failure a transfer had. Unreachable is exactly what describe
// words "connection refused" or "i/o timeout".
FailureKind kindOf(CURLcode rc, const Info& info, const Sink& sink) {
  switch (rc) {
    case CURLE_COULDNT_CONNECT:
      // Other connect failures, such as an unreachable network, share this curl code and are told
      // apart by errno.
      return info.osErrno == ECONNREFUSED ? FailureKind::Unreachable : FailureKind::Other;
    case CURLE_OPERATION_TIMEDOUT:
      return info.connected ? FailureKind::TimedOut : FailureKind::Unreachable;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_WEIRD_SERVER_REPLY:
      return FailureKind::BadAnswer;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return isHTTPScheme(info.url) ? FailureKind::BadAnswer : FailureKind::Other;
    case CURLE_WRITE_ERROR:
    case CURLE_FILESIZE_EXCEEDED:
      // curl gives CURLE_FILESIZE_EXCEEDED without onWrite having set tooLarge, so the code is
      // tested as well as the flag.
      return sink.tooLarge || rc == CURLE_FILESIZE_EXCEEDED ? FailureKind::BadAnswer : FailureKind::Other;
    default:
      return FailureKind::Other;
  }
}

// The cause of a failed transfer, in words that name the method, the address and the cause.
std::string describe(CURLcode rc, const Info& info, const Sink& sink, const char* errbuf) {
  // The error buffer is more specific when curl filled it; otherwise the general text for the code
  // is used.
  const std::string detail = *errbuf ? std::string(errbuf) : std::string(lib().easy_strerror(rc));
  // Strips the brackets of an IPv6 host, "[::1]" to "::1", for the lookup message.
  const std::string host = info.host.size() > 1 && info.host.front() == '['
                               ? info.host.substr(1, info.host.size() - 2)
                               : info.host;
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return "dial tcp: lookup " + host + ": no such host";
    case CURLE_COULDNT_CONNECT:
      return "dial tcp " + info.remote + ": connect: " +
             (info.osErrno != 0 ? errnoText(info.osErrno) : lowerFirst(detail));
    case CURLE_OPERATION_TIMEDOUT:
      if (!info.connected) return "dial tcp " + info.remote + ": i/o timeout";
      if (sink.bodyStarted)
        return "context deadline exceeded (Client.Timeout or context cancellation while reading body)";
      return "context deadline exceeded (Client.Timeout exceeded while awaiting headers)";
    case CURLE_WRITE_ERROR:
    case CURLE_FILESIZE_EXCEEDED:
      if (sink.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) return tooLargeText();
      return lowerFirst(detail);
    case CURLE_RECV_ERROR:
      // Without an errno, as can happen when the TLS layer reports the failure, curl's own words
      // are used.
      return "read tcp " + info.local + "->" + info.remote + ": read: " +
             (info.osErrno != 0 ? errnoText(info.osErrno) : lowerFirst(detail));
    case CURLE_SEND_ERROR:
      return "write tcp " + info.local + "->" + info.remote + ": write: " +
             (info.osErrno != 0 ? errnoText(info.osErrno) : lowerFirst(detail));
    case CURLE_GOT_NOTHING:
      return "EOF";
    case CURLE_PARTIAL_FILE:
      return "unexpected EOF";
    case CURLE_TOO_MANY_REDIRECTS:
      return "stopped after 10 redirects";
    case CURLE_UNSUPPORTED_PROTOCOL:
      // curl also says this of a reply that is not HTTP at all, such as another
      // service's greeting on the port; then the scheme is not what is wrong.
      if (isHTTPScheme(info.url)) return "malformed HTTP response: " + lowerFirst(detail);
      return "unsupported protocol scheme: " + lowerFirst(detail);
    case CURLE_WEIRD_SERVER_REPLY:
      return "malformed HTTP response: " + lowerFirst(detail);
    default:
      if (isTLSFailure(rc)) {
        // A rejected certificate is worded apart from the other TLS failures, since the handshake
        // itself may have worked.
        if (rc == CURLE_PEER_FAILED_VERIFICATION) return "tls: failed to verify certificate: " + detail;
        return "tls: handshake failure: " + detail;
      }
      return lowerFirst(detail);
  }
}

}  // namespace

std::string QueryEscape(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Iterates as unsigned char so that the shifts below give table indexes from 0 to 15 for bytes
  // above 127 too.
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      // The high half of the byte comes first: '&' is 0x26 and becomes "%26", so "a b&c" turns
      // into "a+b%26c".
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

Response Perform(const Request& req, const Timeouts& timeouts) {
  Response out;
  out.unsent = true;  // until the transfer has run
  out.kind = FailureKind::Other;  // until it is known to have failed otherwise, or not at all
  const std::string prefix = methodWord(req.method) + " \"" + req.url + "\": ";

  // Checked first, so an address with another scheme fails without loading libcurl.
  if (!isHTTPScheme(req.url)) {
    out.err = prefix + "unsupported protocol scheme \"" + schemeOf(req.url) + "\"";
    return out;
  }

  if (std::string why; detail::Curl(&why) == nullptr) {
    out.err = prefix + "libcurl not available: " + why;
    return out;
  }

  // Declared before the easy handle and so freed after it: curl uses this URL handle without
  // owning it.
  std::unique_ptr<CURLU, UrlDeleter> url(lib().url());
  if (!url) {
    out.err = prefix + "out of memory";
    return out;
  }
  // Parsing here gives a malformed address its own message, and nothing has been sent at this
  // point.
  if (CURLUcode uc = lib().url_set(url.get(), CURLUPART_URL, req.url.c_str(), 0); uc != CURLUE_OK) {
    out.err = "parse \"" + req.url + "\": " + lowerFirst(lib().url_strerror(uc));
    return out;
  }

  std::unique_ptr<CURL, EasyDeleter> easy(lib().easy_init());
  if (!easy) {
    out.err = prefix + "out of memory";
    return out;
  }
  CURL* h = easy.get();
  // Zeroed because describe takes a first byte of 0 to mean that curl wrote no detail.
  char errbuf[CURL_ERROR_SIZE] = {0};
  Sink sink;

  curl_slist* raw = nullptr;
  for (const auto& header : req.headers) raw = lib().slist_append(raw, header.c_str());
  // Without this curl waits for "100 Continue" before sending larger bodies.
  raw = lib().slist_append(raw, "Expect:");
  // curl keeps only a pointer to the list, so it must stay alive until the transfer is over.
  std::unique_ptr<curl_slist, SlistDeleter> headers(raw);

  lib().easy_setopt(h, CURLOPT_CURLU, url.get());
  lib().easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // signals are process-wide; we run on many threads
  lib().easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  lib().easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed, so the limit to http and https has to hold for their targets too.
  lib().easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  lib().easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  lib().easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  // Covers the whole transfer including redirects. To libcurl 0 means no limit here, and its own
  // default for the connect time-out.
  lib().easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeouts.total.count()));
  lib().easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count()));
  // Refuses an answer by its announced length before reading it; onWrite counts the bytes of those
  // that announce none.
  lib().easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxBodyBytes));
  lib().easy_setopt(h, CURLOPT_WRITEFUNCTION, onWrite);
  lib().easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  lib().easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  lib().easy_setopt(h, CURLOPT_USERAGENT, "vantorix-tui");
  // A proxy from the environment must not intercept the local server.
  if (isLoopback(urlPart(url.get(), CURLUPART_HOST))) lib().easy_setopt(h, CURLOPT_PROXY, "");
  if (req.method == "POST") {
    // The conditional yields a temporary string, which the reference keeps alive to the end of
    // this block. A POST without a body sends an empty one.
    const std::string& body = req.body ? *req.body : std::string();
    lib().easy_setopt(h, CURLOPT_POST, 1L);
    // Has to precede COPYPOSTFIELDS, which copies as many bytes as the size set here; without it
    // curl would measure up to the first NUL.
    lib().easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    lib().easy_setopt(h, CURLOPT_COPYPOSTFIELDS, body.c_str());
  } else if (req.method == "GET") {
    lib().easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    lib().easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    if (req.body) {
      lib().easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body->size()));
      lib().easy_setopt(h, CURLOPT_COPYPOSTFIELDS, req.body->c_str());
    }
  }

  const CURLcode rc = lib().easy_perform(h);
  // Cleared for every transfer that ran, then set again below only for failures known to precede a
  // connection.
  out.unsent = false;
  if (rc != CURLE_OK) {
    const Info info = gatherInfo(h, url.get());
    out.err = prefix + describe(rc, info, sink, errbuf);
    out.kind = kindOf(rc, info, sink);
    out.unsent = failedBeforeConnecting(rc, info);
    return out;
  }
  // Speaks of the transfer alone: an answer of 404 or 500 arrives here too, and the caller judges
  // its status.
  out.kind = FailureKind::None;
  lib().easy_getinfo(h, CURLINFO_RESPONSE_CODE, &out.status);
  out.body = std::move(sink.body);
  return out;
}

}  // namespace api::http
