// Listeners that accept TCP connections and close them at once, standing in for
// the database, cache and object store so that health probes find them.
#pragma once

#include <thread>
#include <vector>

#include "sim/state.hpp"

namespace sim {

class TcpStubs {
 public:
  TcpStubs() = default;
  TcpStubs(const TcpStubs&) = delete;
  TcpStubs& operator=(const TcpStubs&) = delete;
  ~TcpStubs() { Stop(); }

  Error Listen(const std::string& host, int port);
  void Stop();

 private:
  std::vector<int> fds_;
  std::vector<std::thread> threads_;
};

}  // namespace sim
