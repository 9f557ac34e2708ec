// The stand-in API server: REST login and OAuth routes plus GraphQL, over a
// state file, with switches that make it fail on purpose for tests.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "sim/state.hpp"
#include "sim/stub.hpp"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace sim {

struct Faults {
  std::map<std::string, int> fail;  // path (a trailing "*" matches a prefix) -> status
  int delayMs = 0;
  bool graphqlErrors = false;
  // Operations (GraphQL field names) whose answers carry an errors list.
  std::set<std::string> graphqlErrorsOn;
  // Messages and job history come whole, whatever limit the query asks for.
  bool ignoreLimits = false;
};

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 0;  // 0 picks a free port
  std::string statePath = kDefaultStatePath;
  bool seed = false;
  int bulk = 0;  // records added to each list at start, for load measurements
  BulkLists bulkLists;
  size_t bulkThreadBytes = 0;  // the newest bulk thread's messages in all; 0: up to 2,000 bytes each
  std::vector<int> stubPorts;  // accept-and-close listeners on `host`
  // Above 0: a goal's job is queued for a second, then runs this many seconds.
  int goalSeconds = 0;
  Faults faults;
};

// Reads the server's command line; sets `help` for --help. Errors are texts.
Error ParseServerArgs(const std::vector<std::string>& args, ServerOptions& out, bool& help);
std::string ServerUsage();

class Server {
 public:
  explicit Server(ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Loads (or seeds) the state and binds the port.
  Error Start();
  // Answers requests until Stop.
  void Serve();
  // Start, then Serve on a thread of our own; Stop joins it.
  Error StartInBackground();
  void Stop();

  int port() const { return port_; }
  // "http://HOST:PORT", with a wildcard host replaced by loopback.
  std::string BaseURL() const;

 private:
  void routes();
  bool preRoute(const httplib::Request& req, httplib::Response& res);
  std::optional<json> accountFor(const httplib::Request& req);
  void send(httplib::Response& res, int status, const json& body);
  // Runs `fn` on the state and answers 500 when the state cannot be saved.
  bool update(httplib::Response& res, const std::function<bool(json&)>& fn);

  ServerOptions options_;
  StateFile state_;
  std::unique_ptr<httplib::Server> http_;
  int port_ = 0;
  std::atomic<bool> serving_ = false;
  // Requests answered (other than /_sim/ ones), and those that asked for the job history.
  std::atomic<long> requests_ = 0;
  std::atomic<long> jobHistoryRequests_ = 0;
  std::mutex faultMu_;
  Faults faults_;
  std::thread thread_;
  TcpStubs stubs_;
};

}  // namespace sim
