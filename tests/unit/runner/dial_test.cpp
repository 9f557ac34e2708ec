#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "runner/runner.hpp"

using namespace std::chrono_literals;

namespace {

// A loopback socket bound to a free port, listening or not.
struct LocalSocket {
  int fd = -1;
  int port = 0;
  explicit LocalSocket(bool listening, int backlog = 16) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    if (listening) listen(fd, backlog);
  }
  ~LocalSocket() { close(fd); }
  std::string address() const { return "127.0.0.1:" + std::to_string(port); }
};

TEST(DialTCPTest, ConnectsToAListener) {
  LocalSocket server(true);
  EXPECT_EQ(runner::DialTCP(server.address(), 2s), std::nullopt);
  EXPECT_EQ(runner::DialTCP("localhost:" + std::to_string(server.port), 2s), std::nullopt);
}

TEST(DialTCPTest, ErrorsAreWordedForTheScreens) {
  LocalSocket closed(false);  // bound but not listening: connections are refused
  LocalSocket open(true);
  const std::string wrapped = std::to_string(open.port + 65536);  // names `open` once cut to 16 bits
  struct Case {
    std::string address, want;
  } cases[] = {
      {closed.address(), "dial tcp " + closed.address() + ": connect: connection refused"},
      {"localhost", "dial tcp: address localhost: missing port in address"},
      {"nosuchhost.invalid:80", "dial tcp: lookup nosuchhost.invalid: no such host"},
      {"127.0.0.1:" + wrapped, "dial tcp: address " + wrapped + ": invalid port"},
  };
  for (const auto& c : cases) EXPECT_EQ(runner::DialTCP(c.address, 2s), c.want) << c.address;
}

TEST(DialTCPTest, FullAcceptQueueTimesOut) {
  // With the backlog full the kernel drops further handshakes, so the dial waits out its time.
  LocalSocket server(true, 0);
  std::vector<int> fillers;
  std::optional<std::string> err;
  for (int i = 0; i < 8 && !err; ++i) {
    err = runner::DialTCP(server.address(), 300ms);
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(server.port));
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fillers.push_back(fd);
  }
  for (int fd : fillers) close(fd);
  if (!err) GTEST_SKIP() << "kernel accepted every handshake";
  EXPECT_EQ(*err, "dial tcp " + server.address() + ": i/o timeout");
}

// A name lookup that stalls, as with a name server that never answers, until
// let go; then it finds the loopback address. Its state outlives the test, as
// an abandoned lookup may still be running.
class StalledLookup {
 public:
  runner::Resolver resolver() const {
    return [g = gate_](const char*, const char* port, const addrinfo* hints, addrinfo** res) {
      std::unique_lock lock(g->m);
      // Bounded, so a dial that waits for the lookup fails instead of hanging.
      g->cv.wait_for(lock, 5s, [&] { return g->open; });
      int rc = getaddrinfo("127.0.0.1", port, hints, res);
      g->returned = true;
      g->cv.notify_all();
      return rc;
    };
  }
  void letGo() {
    std::lock_guard lock(gate_->m);
    gate_->open = true;
    gate_->cv.notify_all();
  }
  void awaitReturn() {
    std::unique_lock lock(gate_->m);
    gate_->cv.wait_for(lock, 5s, [&] { return gate_->returned; });
  }

 private:
  struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false, returned = false;
  };
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

TEST(DialTCPTest, NameLookupCountsAgainstTheTimeout) {
  LocalSocket server(true);
  const std::string address = "stalled.test:" + std::to_string(server.port);
  StalledLookup lookup;
  const auto start = std::chrono::steady_clock::now();
  const auto err = runner::DialTCP(address, 100ms, lookup.resolver());
  const auto elapsed = std::chrono::steady_clock::now() - start;
  lookup.letGo();
  lookup.awaitReturn();
  EXPECT_EQ(err, "dial tcp: lookup stalled.test: i/o timeout");
  EXPECT_LT(elapsed, 1s);

  StalledLookup answered;
  answered.letGo();
  EXPECT_EQ(runner::DialTCP(address, 2s, answered.resolver()), std::nullopt);
}

}  // namespace
