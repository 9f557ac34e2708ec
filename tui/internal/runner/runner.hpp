// Running local programs and other operating-system services.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "os/failure.hpp"

struct addrinfo;

namespace runner {

using Error = std::optional<std::string>;
using FailureKind = os::FailureKind;

// The most of a program's output kept: the callers show its last lines, and a
// program that talks for hours must not grow our memory with it.
inline constexpr std::size_t kMaxOutputBytes = 4u << 20;

struct Output {
  // Standard output and error together, in write order (standard output alone
  // with RunOptions::outputOnly); of a longer output only the last
  // kMaxOutputBytes, from the first line that starts in them.
  std::string text;
  Error err;  // start failure, "exit status N" or "timed out after Ns"
  bool timedOut = false;
  // TimedOut past the time limit; Other for a start failure or a failed exit.
  FailureKind kind() const { return !err ? FailureKind::None : timedOut ? FailureKind::TimedOut : FailureKind::Other; }
};

// Programs that can be ended together, as the console does with its scans' and
// actions' when it quits. A program belongs to it from its start until it is
// reaped: until then its PID, and so its process group, cannot be reused.
class Group {
 public:
  // Kills the process group of every program of the group still running, and
  // refuses to start any more.
  void EndAll();

 private:
  friend struct GroupMembership;
  std::mutex mu_;
  std::set<int> running_;
  bool ended_ = false;
};

struct RunOptions {
  // A non-empty list ("NAME=value" entries) is the child's whole environment; else it inherits ours.
  std::vector<std::string> env;
  // Standard output alone in Output::text; standard error is kept apart, and
  // its last line ends the error of a failed run ("exit status 1: no such container").
  bool outputOnly = false;
  // Once this has passed the program's whole process group is killed and the
  // error reads "timed out after 10s"; zero: no limit.
  std::chrono::milliseconds timeLimit{0};
  // The group the program belongs to while it runs; none: it belongs to none.
  Group* group = nullptr;
};

// Runs `name` (a path, or a bare name looked up on PATH) with `args`, no shell,
// in a session of its own without a controlling terminal, standard input from
// the null device, until it exits.
Output Run(const std::string& name, const std::vector<std::string>& args, const RunOptions& options);

// Run with standard output and error together; a non-empty `env` is the child's whole environment.
Output RunCombined(const std::string& name, const std::vector<std::string>& args,
                   const std::vector<std::string>& env = {});

struct RunResult {
  std::vector<std::string> lines;
  Error err;
  FailureKind kind = FailureKind::None;  // set with err
};
// RunCombined split into lines; a start failure gives an empty list.
RunResult RunCommand(const std::string& name, const std::vector<std::string>& args,
                     const std::vector<std::string>& env = {});

// Starts the program with no standard streams and returns at once; the child is
// reaped in the background and keeps running after we exit.
Error StartDetached(const std::string& name, const std::vector<std::string>& args,
                    const std::vector<std::string>& env = {});

// StartDetached, but a program that ends with a failure within `watch` is
// reported as failed ("exit status 3"); one still running then, or ended
// well, is taken as started. Returns after at most `watch`.
Error StartWatched(const std::string& name, const std::vector<std::string>& args, std::chrono::milliseconds watch);

// Lines at "\n" (a "\r" before it removed); no extra line for a final "\n";
// stops before the first line longer than 65,535 bytes.
std::vector<std::string> splitLines(std::string_view s);

// Opens a TCP connection to "host:port" and closes it. Errors are worded like
// "dial tcp 127.0.0.1:5432: connect: connection refused", "dial tcp …: i/o timeout",
// "dial tcp: lookup nosuchhost: no such host", "dial tcp: address localhost: missing port in address".
// The name lookup counts against the timeout too ("dial tcp: lookup HOST: i/o timeout").
Error DialTCP(const std::string& address, std::chrono::milliseconds timeout);

// A name lookup with getaddrinfo's contract, its results freed with freeaddrinfo.
using Resolver = std::function<int(const char* host, const char* port, const addrinfo* hints, addrinfo** res)>;
// DialTCP with another lookup than the system's, for tests.
Error DialTCP(const std::string& address, std::chrono::milliseconds timeout, const Resolver& lookup);

}  // namespace runner
