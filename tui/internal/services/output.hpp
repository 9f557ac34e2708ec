// Where a service's output can be read, and following a file as it grows: the
// Logs tab's service view. Plain records and a producer of lines, no screen.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "services/processes.hpp"
#include "text/clean.hpp"

namespace services {

// The most lines a follow starts with.
inline constexpr std::size_t kFollowTail = 200;

struct OutputSource {
  enum class Kind { none, container, file };
  Kind kind = Kind::none;
  std::string name;      // the container, or the regular file's path
  std::string via;       // file: the process's own descriptor of it, "/proc/PID/fd/N"
  std::string argv0;     // container: the program that follows it
  std::vector<std::string> args;
  text::Line nothing;    // none: why there is nothing to follow
  text::Line shown;      // what the Logs tab says it follows: the command, or the file's path
};

// A row's output: `docker logs --follow --tail 200 NAME` for a container; for a
// host process the file its standard output (else its standard error) goes
// to, when that is a regular file we may read; none, saying why, for a row
// that is not running, a terminal, a pipe, a deleted file or a process that is
// no longer the scanned one.
OutputSource outputSourceOf(const ProcEntry& p);

// What a follow writes its lines to, from its own thread.
struct LineSink {
  std::function<bool(std::string)> push;                    // false: stop
  std::function<bool(std::chrono::milliseconds)> waitStop;  // true: stop
  std::function<bool()> stopping = {};                      // asked between chunks read; true: stop
};

// How often a followed file is looked at again when it has nothing new.
inline constexpr std::chrono::milliseconds kFollowPoll{200};

// Pushes the last `tail` lines of the file at `path` (opened through `via`
// when given), then what is appended, until the sink says stop. Only a regular
// file is read, as the descriptor opened says, never a link followed at `path`:
// anything else ends the follow saying what it is. A file cut shorter is read
// again from its start; a file renamed away (rotated) is read to its end, then
// the new file at `path` from its start once there is one; a file that grows by
// more than can be shown at once is read on from its last `tail` lines. The
// last lines are looked for backwards from the end, a bounded way, and the sink
// is asked between chunks whether to stop. Returns why it could not go on.
std::optional<std::string> followFile(const std::string& path, std::size_t tail, const LineSink& sink,
                                      std::chrono::milliseconds poll = kFollowPoll, const std::string& via = {});

}  // namespace services
