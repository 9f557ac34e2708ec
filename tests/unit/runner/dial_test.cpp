#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

}  // namespace
