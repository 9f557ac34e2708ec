/*
 * Tests whether a TCP address accepts connections: a socket that connects is closed at once, and
 * the caller gets nullopt or an error text. DialTCP splits the address, checks the port, has the
 * name looked up on a detached thread, then tries the addresses found, in order, until one
 * connects. One deadline spans the lookup and the attempts. The list found ends in freeaddrinfo,
 * so a Resolver passed in must return one that function can free.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "os/os.hpp"
#include "runner/runner.hpp"

namespace runner {
namespace {

struct HostPort {
  std::string host, port;
};

// Splits "host:port" and "[v6]:port"; the error is worded for the caller.
std::optional<HostPort> splitHostPort(const std::string& addr, std::string& err) {
  auto fail = [&](const char* why) {
    err = "dial tcp: address " + addr + ": " + why;
    return std::nullopt;
  };
  // Brackets keep the colons of an IPv6 host apart from the port's: "[::1]:80" gives host "::1"
  // and port "80".
  if (!addr.empty() && addr[0] == '[') {
    size_t close = addr.find(']');
    if (close == std::string::npos) return fail("missing ']' in address");
    if (close + 1 >= addr.size() || addr[close + 1] != ':') return fail("missing port in address");
    return HostPort{addr.substr(1, close - 1), addr.substr(close + 2)};
  }
  size_t colon = addr.rfind(':');
  if (colon == std::string::npos) return fail("missing port in address");
  // The first and last colon must be the same one, so a bare "::1" is an error rather than host
  // ":" with port "1".
  if (addr.find(':') != colon) return fail("too many colons in address");
  return HostPort{addr.substr(0, colon), addr.substr(colon + 1)};
}

// A port in digits above 65535: the resolver would keep its low 16 bits and
// dial another port (99999 as 34463).
bool outOfRange(const std::string& port) {
  // An empty port or a service name such as "http" is left for the resolver to judge.
  if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos) return false;
  unsigned long value = 0;
  for (char c : port) {
    value = value * 10 + static_cast<unsigned long>(c - '0');
    // Leaving at the first excess keeps value from overflowing, however many digits follow.
    if (value > 65535) return true;
  }
  return false;
}

std::string numericAddress(const sockaddr* sa) {
  char host[NI_MAXHOST] = "", port[NI_MAXSERV] = "";
  socklen_t len = sa->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  getnameinfo(sa, len, host, sizeof host, port, sizeof port, NI_NUMERICHOST | NI_NUMERICSERV);
  std::string h = host;
  if (sa->sa_family == AF_INET6) h = "[" + h + "]";
  return h + ":" + port;
}

// One non-blocking connect attempt; nullopt when it succeeded.
Error tryConnect(const addrinfo* ai, int timeoutMs) {
  std::string prefix = "dial tcp " + numericAddress(ai->ai_addr) + ": ";
  int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
  if (fd < 0) return prefix + "socket: " + os::ErrnoText(errno);
  int rc = connect(fd, ai->ai_addr, ai->ai_addrlen);
  int err = rc == 0 ? 0 : errno;
  // A non-blocking connect usually ends here: the attempt goes on in the background, and poll
  // reports the socket writable once it has succeeded or failed.
  if (err == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int n;
    do n = poll(&p, 1, timeoutMs);
    while (n < 0 && errno == EINTR);
    if (n == 0) {
      close(fd);
      return prefix + "i/o timeout";
    }
    // Writable does not mean connected; SO_ERROR holds the attempt's outcome, 0 for success.
    socklen_t len = sizeof err;
    if (n < 0)
      err = errno;
    else
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
  }
  close(fd);
  if (err == 0) return std::nullopt;
  return prefix + "connect: " + os::ErrnoText(err);
}

// One name lookup on a thread of its own, which the dial may stop waiting for:
// getaddrinfo cannot be interrupted, and a silent name server holds it for
// seconds. The state is shared, so whichever side lets go last frees it.
struct Lookup {
  // Copies, since the lookup thread may still read them after the dial has returned and its
  // arguments are gone.
  Resolver resolve;
  std::string host, port;
  addrinfo hints{};
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  int rc = 0;
  addrinfo* res = nullptr;

  // Frees a list nobody took, as when the answer comes after the deadline; lookupBy empties res
  // when it hands the list to its caller.
  ~Lookup() {
    if (res) freeaddrinfo(res);
  }
};

// getaddrinfo's answer by `deadline`, or the dial's error.
Error lookupBy(const Resolver& resolve, const HostPort& hp, std::chrono::steady_clock::time_point deadline,
               addrinfo** res) {
  auto l = std::make_shared<Lookup>();
  l->resolve = resolve;
  l->host = hp.host;
  l->port = hp.port;
  l->hints.ai_family = AF_UNSPEC;
  l->hints.ai_socktype = SOCK_STREAM;
  const std::string prefix = "dial tcp: lookup " + hp.host + ": ";
  try {
    // The thread holds l by value, which keeps the Lookup alive after a time-out.
    std::thread([l] {
      addrinfo* found = nullptr;
      const int rc = l->resolve(l->host.empty() ? nullptr : l->host.c_str(), l->port.c_str(), &l->hints, &found);
      std::lock_guard lock(l->m);
      l->rc = rc;
      l->res = found;
      l->done = true;
      l->cv.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    return prefix + os::ErrnoText(e.code().value());
  }
  std::unique_lock lock(l->m);
  // The predicate covers an answer that came before the wait began, and spurious wake-ups. On a
  // time-out the thread runs on and its answer is dropped.
  if (!l->cv.wait_until(lock, deadline, [&] { return l->done; })) return prefix + "i/o timeout";
  if (const int rc = l->rc; rc != 0) {
    if (rc == EAI_SERVICE) return "dial tcp: lookup tcp/" + hp.port + ": unknown port";
    if (rc == EAI_NONAME || rc == EAI_NODATA) return prefix + "no such host";
    return prefix + os::lowerFirst(gai_strerror(rc));
  }
  *res = std::exchange(l->res, nullptr);
  return std::nullopt;
}

}  // namespace

Error DialTCP(const std::string& address, std::chrono::milliseconds timeout) {
  return DialTCP(address, timeout, ::getaddrinfo);
}

Error DialTCP(const std::string& address, std::chrono::milliseconds timeout, const Resolver& lookup) {
  std::string err;
  auto hp = splitHostPort(address, err);
  if (!hp) return err;
  if (outOfRange(hp->port)) return "dial tcp: address " + hp->port + ": invalid port";
  // The time-out covers the lookup and all addresses together.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  addrinfo* res = nullptr;
  if (Error lookupErr = lookupBy(lookup, *hp, deadline, &res)) return lookupErr;
  Error first;
  for (addrinfo* ai = res; ai; ai = ai->ai_next) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The cast drops fractions, so less than 1 ms left counts as expired. tryConnect thus gets at
    // least 1: poll would wait without limit on a negative time-out.
    if (left.count() <= 0) {
      if (!first) first = "dial tcp " + numericAddress(ai->ai_addr) + ": i/o timeout";
      break;
    }
    Error e = tryConnect(ai, int(left.count()));
    if (!e) {
      freeaddrinfo(res);
      return std::nullopt;
    }
    // When no address connects, the first one's error is reported, and later ones do not replace
    // it.
    if (!first) first = e;
  }
  freeaddrinfo(res);
  return first;
}

}  // namespace runner
