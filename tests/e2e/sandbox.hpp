// A private world for one end-to-end test: a home folder, a working folder with a
// .env that points only at closed loopback ports, and recording stand-ins for the
// outside programs the console may run (docker, docker-compose, pkill, pgrep, kill,
// browser openers).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "harness.hpp"

namespace e2e {

class Sandbox {
 public:
  Sandbox();
  std::string home() const { return dir_ / "home"; }
  std::string work() const { return dir_ / "work"; }
  std::string bin() const { return dir_ / "bin"; }
  std::string root() const { return dir_.path(); }

  // Writes the console's configuration file.
  void WriteConfig(const std::string& json) const;
  std::string ConfigPath() const { return home() + "/.config/vantorix/tui.json"; }
  // Replaces a stand-in: it records its call, then runs the shell `body`.
  void StandIn(const std::string& name, const std::string& body) const;
  // Makes a stand-in still record its call but then print `message` and fail.
  void MakeFail(const std::string& name, const std::string& message) const;
  // Makes the browser opener's stand-in also fetch the address it is given, as a
  // person's browser would, and log the answer's status ("browser fetched 200").
  void MakeBrowser() const;
  // Arguments each stand-in received, one call per line ("docker compose -f x down").
  std::vector<std::string> Calls() const;

  // Environment for the console: private HOME, stand-ins first on PATH, colours on.
  std::map<std::string, std::string> Env() const;
  // The same, with the console pointed at the stand-in server.
  std::map<std::string, std::string> Env(const SimServer& server) const;

  // Whether the stand-ins come first on the PATH of process `pid`: checked
  // before any key that makes the console run docker, kill or pkill.
  bool FirstOnPath(int pid) const;

  // Runs the console inside a shell that prints a marker before it and, after it
  // ends, its exit status and the terminal modes, then waits.
  std::vector<std::string> ConsoleInShell() const;

 private:
  TempDir dir_;
};

}  // namespace e2e
