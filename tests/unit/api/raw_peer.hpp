// Plain loopback sockets for failures an HTTP server library will not stage:
// a listener, a port where nothing listens, and a peer that drops, resets or
// holds each connection and counts the requests it was sent.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace apitest {

inline sockaddr_in Loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

inline std::string LoopbackURL(int port) { return "http://127.0.0.1:" + std::to_string(port); }

// A bound, listening socket on 127.0.0.1 with an ephemeral port.
struct Listener {
  int fd = -1;
  int port = 0;
  explicit Listener(int backlog) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = Loopback(0);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0) return;
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
  }
  ~Listener() {
    if (fd >= 0) ::close(fd);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
};

// A port that was just listened on and closed, so connecting to it is refused.
inline int ClosedPort() {
  Listener gone(1);
  return gone.port;
}

// Takes connections one at a time; each one's first read counts as a request.
class RawPeer {
 public:
  enum class Act {
    Reply,  // writes `reply`, then closes
    Drop,   // closes without a byte of answer
    Reset,  // aborts the connection (RST)
    Hold,   // answers nothing until the client hangs up
  };

  explicit RawPeer(Act act, std::string reply = "") : listener_(8), act_(act), reply_(std::move(reply)) {
    thread_ = std::thread([this] { serve(); });
  }
  ~RawPeer() {
    ::shutdown(listener_.fd, SHUT_RDWR);  // wakes the blocked accept
    thread_.join();
  }
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  std::string url() const { return LoopbackURL(listener_.port); }

  // The count once it reaches `n`: a client that gave up may return before the
  // peer has read what it sent. The deadline only stops a broken test from hanging.
  int requestsOnceThereAre(int n) {
    std::unique_lock<std::mutex> lock(mu_);
    counted_.wait_for(lock, std::chrono::seconds(30), [&] { return requests_ >= n; });
    return requests_;
  }

 private:
  void serve() {
    for (;;) {
      const int fd = ::accept(listener_.fd, nullptr, nullptr);
      if (fd < 0) return;
      char buf[1 << 16];
      if (::read(fd, buf, sizeof buf) > 0) {
        std::lock_guard<std::mutex> lock(mu_);
        ++requests_;
      }
      counted_.notify_all();
      if (act_ == Act::Reset) {
        linger lg{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
      } else {
        if (act_ == Act::Reply) (void)::write(fd, reply_.data(), reply_.size());
        if (act_ != Act::Hold) ::shutdown(fd, SHUT_WR);
        // Closing with unread bytes would reset the connection instead.
        while (::read(fd, buf, sizeof buf) > 0) {
        }
      }
      ::close(fd);
    }
  }

  Listener listener_;
  Act act_;
  std::string reply_;
  std::mutex mu_;
  std::condition_variable counted_;
  int requests_ = 0;
  std::thread thread_;
};

// A whole HTTP/1.1 answer with a JSON body, for RawPeer::Act::Reply.
inline std::string RawAnswer(int status, const std::string& body, const std::string& extraHeaders = "") {
  return "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Type: application/json\r\n" + extraHeaders +
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace apitest
