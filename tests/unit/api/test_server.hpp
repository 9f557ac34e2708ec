// An in-process HTTP server on 127.0.0.1 that records every request and answers
// with whatever the current test says.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace apitest {

struct Recorded {
  std::string method, path, target, body;
  httplib::Headers headers;
  httplib::Params params;

  bool has(const std::string& header) const { return headers.count(header) > 0; }
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

// `n` counts requests from 1, so a case can answer the first and second attempt differently.
using Reply = std::function<void(const httplib::Request&, httplib::Response&, int n)>;

class TestServer {
 public:
  TestServer() {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
      Reply reply;
      int n = 0;
      {
        std::lock_guard<std::mutex> lock(mu_);
        requests_.push_back({req.method, req.path, req.target, req.body, req.headers, req.params});
        n = static_cast<int>(requests_.size());
        reply = reply_;
      }
      recorded_.notify_all();
      if (reply) reply(req, res, n);
    };
    server_.Get(".*", handler);
    server_.Post(".*", handler);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() before the loop has started would be lost and the join would hang.
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~TestServer() {
    server_.stop();
    thread_.join();
  }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  void answer(Reply reply) {
    std::lock_guard<std::mutex> lock(mu_);
    reply_ = std::move(reply);
  }
  std::vector<Recorded> requests() const {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
  }
  // The requests once there are at least `n`: a client that gave up on an
  // answer may return before the server has read what it sent. The deadline
  // only stops a broken test from hanging.
  std::vector<Recorded> requestsOnceThereAre(size_t n) const {
    std::unique_lock<std::mutex> lock(mu_);
    recorded_.wait_for(lock, std::chrono::seconds(30), [&] { return requests_.size() >= n; });
    return requests_;
  }
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mu_;
  mutable std::condition_variable recorded_;
  Reply reply_;
  std::vector<Recorded> requests_;
};

// Answers every request with one status and body.
inline Reply Always(int status, std::string body) {
  return [status, body](const httplib::Request&, httplib::Response& res, int) {
    res.status = status;
    res.set_content(body, "application/json");
  };
}

}  // namespace apitest
