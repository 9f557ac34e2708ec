// Operating-system services with no console knowledge: errno wording, whole-file
// reads, program lookup on PATH and our own executable's path.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace os {

using Error = std::optional<std::string>;

// The system's wording of an errno value, first letter lower-cased as error
// texts continue it ("connection refused").
std::string ErrnoText(int err);
// `s` with its first letter lower-cased.
std::string lowerFirst(std::string s);

// The largest file ReadFile takes: our files are small, and a huge one read
// whole would stall the start and hold its size in memory.
inline constexpr std::size_t kMaxFileBytes = 1u << 20;

// A whole regular file of at most kMaxFileBytes. `err` reads "open PATH: …" or
// "read PATH: …" when it failed ("read PATH: not a regular file" for a pipe or
// a device); a file that does not exist is `missing`.
struct FileText {
  enum class Status { ok, missing, failed };
  Status status = Status::ok;
  std::string text;
  Error err;
};
FileText ReadFile(const std::string& path);

// Full path of `name` on PATH, or nullopt.
std::optional<std::string> LookPath(const std::string& name);

// Path of the running executable, or nullopt.
std::optional<std::string> SelfExecutable();

}  // namespace os
