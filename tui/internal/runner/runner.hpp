// Running local programs and other operating-system services.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct addrinfo;

namespace runner {

using Error = std::optional<std::string>;

// The most of a program's output kept: the callers show its last lines, and a
// program that talks for hours must not grow our memory with it.
inline constexpr std::size_t kMaxOutputBytes = 4u << 20;

struct Output {
  // Standard output and error together, in write order; of a longer output
  // only the last kMaxOutputBytes, from the first line that starts in them.
  std::string text;
  Error err;  // start failure, or "exit status N"
};

// Runs `name` (a path, or a bare name looked up on PATH) with `args`, no shell,
// in a session of its own without a controlling terminal, standard input from
// the null device, until it exits. A non-empty `env`
// ("NAME=value" entries) is the child's whole environment; else it inherits ours.
Output RunCombined(const std::string& name, const std::vector<std::string>& args,
                   const std::vector<std::string>& env = {});

struct RunResult {
  std::vector<std::string> lines;
  Error err;
};
// RunCombined split into lines; a start failure gives an empty list.
RunResult RunCommand(const std::string& name, const std::vector<std::string>& args,
                     const std::vector<std::string>& env = {});

// Starts the program with no standard streams and returns at once; the child is
// reaped in the background and keeps running after we exit.
Error StartDetached(const std::string& name, const std::vector<std::string>& args,
                    const std::vector<std::string>& env = {});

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
