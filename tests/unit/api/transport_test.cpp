#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <thread>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/client.hpp"
#include "api/http.hpp"
#include "raw_peer.hpp"
#include "test_server.hpp"

namespace {

using testing::AllOf;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

using apitest::ClosedPort;
using apitest::Listener;
using apitest::Loopback;
using apitest::RawAnswer;
using apitest::RawPeer;

std::string url(int port) { return apitest::LoopbackURL(port); }

// Takes one connection on `l`, reads the request, lets `answer` act on the
// socket and closes it.
std::thread AnswerOnce(const Listener& l, std::function<void(int fd)> answer) {
  return std::thread([&l, answer = std::move(answer)] {
    int fd = ::accept(l.fd, nullptr, nullptr);
    char buf[4096];
    (void)::read(fd, buf, sizeof buf);
    answer(fd);
    ::close(fd);
  });
}

TEST(Transport, RefusedConnectionNamesMethodAddressAndCause) {
  const int port = ClosedPort();
  ASSERT_NE(port, 0);
  auto r = api::New(url(port), "")->Login("a", "pw-9f2");
  const std::string address = "127.0.0.1:" + std::to_string(port);
  EXPECT_EQ(r.err.value_or(""), "Post \"http://" + address + "/api/tui/auth/login\": dial tcp " + address +
                                    ": connect: connection refused");
}

// A listener whose accept queue is full and which accepts nothing: the kernel
// drops further SYNs, so the next connection attempt hangs until its own time-out.
struct FullQueue {
  Listener full{0};
  std::vector<int> fillers;
  FullQueue() {
    for (int i = 0; i < 16 && full.port != 0; ++i) {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      sockaddr_in addr = Loopback(full.port);
      ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
      fillers.push_back(fd);
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 300) == 0) break;  // this one hangs: the queue is full
    }
  }
  ~FullQueue() {
    for (int fd : fillers) ::close(fd);
  }
};

api::Timeouts shortConnect() {
  api::Timeouts t;
  t.connect = std::chrono::milliseconds(200);
  t.total = std::chrono::milliseconds(20000);
  return t;
}

TEST(Transport, ConnectTimeoutIsIOTimeout) {
  FullQueue queue;
  ASSERT_NE(queue.full.port, 0);
  auto r = api::New(url(queue.full.port), "tok", shortConnect())->OAuthStatus("github");
  const std::string address = "127.0.0.1:" + std::to_string(queue.full.port);
  EXPECT_EQ(r.err.value_or(""),
            "Get \"http://" + address + "/oauth/silo/github/status\": dial tcp " + address + ": i/o timeout");
}

// Only a request that cannot have reached the server may be sent again when
// repeating it could create something twice; the screens word a failure by its kind.
TEST(Transport, SaysWhatFailedAndWhetherTheServerCanHaveSeenTheRequest) {
  auto post = [](const std::string& base, api::Timeouts t = {}) {
    return api::http::Perform({"POST", base + "/graphql", {}, "{}"}, t);
  };
  using Kind = api::FailureKind;
  struct Case {
    std::string name;
    std::function<api::http::Response()> send;
    bool unsent;
    Kind kind;
  };
  const Case cases[] = {
      {"refused", [&] { return post(url(ClosedPort())); }, true, Kind::Unreachable},
      {"connect time-out",
       [&] {
         FullQueue queue;
         return post(url(queue.full.port), shortConnect());
       },
       true, Kind::Unreachable},
      {"not HTTP", [&] { return post("ftp://127.0.0.1"); }, true, Kind::Other},
      {"answered 502",  // an answer, not a transport failure: the client words it
       [&] {
         RawPeer peer(RawPeer::Act::Reply, RawAnswer(502, "bad gateway"));
         return post(peer.url());
       },
       false, Kind::None},
      {"closed without answer",
       [&] {
         RawPeer peer(RawPeer::Act::Drop);
         return post(peer.url());
       },
       false, Kind::BadAnswer},
      {"reset",
       [&] {
         RawPeer peer(RawPeer::Act::Reset);
         return post(peer.url());
       },
       false, Kind::Other},
      {"no answer in time",
       [&] {
         RawPeer peer(RawPeer::Act::Hold);
         api::Timeouts t;
         t.total = std::chrono::milliseconds(300);
         return post(peer.url(), t);
       },
       false, Kind::TimedOut},
      // The first server got the request before pointing elsewhere.
      {"redirected to a refused port",
       [&] {
         const std::string away = url(ClosedPort()) + "/graphql";
         RawPeer peer(RawPeer::Act::Reply, RawAnswer(307, "", "Location: " + away + "\r\n"));
         return post(peer.url());
       },
       false, Kind::Unreachable},
  };
  for (const auto& c : cases) {
    api::http::Response resp = c.send();
    EXPECT_TRUE(resp.err || resp.status >= 500) << c.name;
    EXPECT_EQ(resp.unsent, c.unsent) << c.name << ": " << resp.err.value_or("");
    EXPECT_EQ(resp.kind, c.kind) << c.name << ": " << resp.err.value_or("");
  }
}

// A server whose handlers hold the answer until the test lets them go.
class HeldServer {
 public:
  HeldServer() {
    server_.answer([this](const httplib::Request&, httplib::Response& res, int) {
      std::unique_lock<std::mutex> lock(mu_);
      cv_.wait(lock, [this] { return released_; });
      res.set_content("{}", "application/json");
    });
  }
  ~HeldServer() { release(); }
  void release() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      released_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool released_ = false;

 public:
  // Last, so it stops and joins its handlers while the lock they wait on still exists.
  apitest::TestServer server_;
};

TEST(Transport, OverallTimeoutIsNotIOTimeout) {
  HeldServer held;
  api::Timeouts t;
  t.total = std::chrono::milliseconds(300);
  auto r = api::New(held.server_.url(), "tok", t)->GraphQL("{ slow }");
  held.release();
  EXPECT_THAT(r.err.value_or(""), AllOf(StartsWith("Post \"" + held.server_.url() + "/graphql\": "),
                                        HasSubstr("deadline exceeded"), Not(HasSubstr("i/o timeout"))));
  EXPECT_EQ(held.server_.requestsOnceThereAre(2).size(), 2u);
}

TEST(Transport, DeclaredOversizedBodyIsRefused) {
  apitest::TestServer server;
  server.answer([](const httplib::Request&, httplib::Response& res, int) {
    res.set_content_provider(65u << 20, "application/json", [](size_t, size_t length, httplib::DataSink& sink) {
      std::string chunk(std::min<size_t>(length, 1 << 16), ' ');
      return sink.write(chunk.data(), chunk.size());
    });
  });
  auto r = api::New(server.url(), "")->Login("a", "pw-9f2");
  EXPECT_THAT(r.err.value_or(""), HasSubstr("response body too large"));
}

TEST(Transport, StreamedOversizedBodyIsRefused) {
  apitest::TestServer server;
  server.answer([](const httplib::Request&, httplib::Response& res, int) {
    auto sent = std::make_shared<size_t>(0);
    res.set_chunked_content_provider("application/json", [sent](size_t, httplib::DataSink& sink) {
      static const std::string chunk(1 << 20, ' ');
      // The client must stop reading by itself; this bound only keeps a broken client from waiting forever.
      if (*sent > (80u << 20)) {
        sink.done();
        return true;
      }
      *sent += chunk.size();
      return sink.write(chunk.data(), chunk.size());
    });
  });
  auto r = api::New(server.url(), "")->Login("a", "pw-9f2");
  EXPECT_THAT(r.err.value_or(""), HasSubstr("response body too large"));
}

TEST(Transport, ResetConnectionIsWorded) {
  Listener l(4);
  ASSERT_NE(l.port, 0);
  std::thread peer = AnswerOnce(l, [](int fd) {
    linger lg{1, 0};  // close with RST instead of FIN
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
  });
  auto r = api::New(url(l.port), "")->Login("a", "pw-9f2");
  peer.join();
  EXPECT_THAT(r.err.value_or(""), AllOf(StartsWith("Post \"" + url(l.port) + "/api/tui/auth/login\": "),
                                        HasSubstr("connection reset by peer")));
}

// Something other than an HTTP server on the port, and a redirect away from HTTP.
TEST(Transport, RepliesThatAreNotHTTPAreWordedAsSuch) {
  struct Case {
    std::string reply, want;
  };
  const Case cases[] = {
      {"SSH-2.0-OpenSSH_9.0\r\n", "malformed HTTP response: "},
      {"HTTP/1.1 000 Nothing\r\n\r\n", "malformed HTTP response: "},
      {"HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x\r\nContent-Length: 0\r\n\r\n",
       "unsupported protocol scheme: "},
  };
  for (const auto& c : cases) {
    Listener l(4);
    ASSERT_NE(l.port, 0);
    std::thread peer = AnswerOnce(l, [&](int fd) { (void)::write(fd, c.reply.data(), c.reply.size()); });
    auto r = api::New(url(l.port), "")->Login("a", "pw-9f2");
    peer.join();
    EXPECT_THAT(r.err.value_or(""), StartsWith("Post \"" + url(l.port) + "/api/tui/auth/login\": " + c.want))
        << c.reply;
  }
}

TEST(Transport, BadAddresses) {
  struct Case {
    std::string base, want;
  };
  const Case cases[] = {
      {"ftp://host", "Get \"ftp://host/oauth/silo/p/status\": unsupported protocol scheme \"ftp\""},
      {"", "Get \"/oauth/silo/p/status\": unsupported protocol scheme \"\""},
      {"127.0.0.1:8080", "Get \"127.0.0.1:8080/oauth/silo/p/status\": unsupported protocol scheme \"\""},
      {"http://bad host", "parse \"http://bad host/oauth/silo/p/status\": "},
  };
  for (const auto& c : cases) {
    auto r = api::New(c.base, "")->OAuthStatus("p");
    EXPECT_THAT(r.err.value_or(""), StartsWith(c.want)) << c.base;
  }
}

}  // namespace
