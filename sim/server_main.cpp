#include <cstdio>
#include <iostream>

#include "sim/server.hpp"

int main(int argc, char** argv) {
  sim::ServerOptions options;
  bool help = false;
  if (auto err = sim::ParseServerArgs({argv + 1, argv + argc}, options, help)) {
    std::cerr << "vantorix-sim-server: " << *err << "\n\n" << sim::ServerUsage();
    return 2;
  }
  if (help) {
    std::cout << sim::ServerUsage();
    return 0;
  }
  sim::Server server(options);
  if (auto err = server.Start()) {
    std::cerr << "vantorix-sim-server: " << *err << "\n";
    return 1;
  }
  std::cout << "listening on " << options.host << ":" << server.port() << std::endl;
  server.Serve();
  return 0;
}
