// Operating-system services with no console knowledge: errno wording, whole-file
// reads and owner-only writes, existence checks, program lookup on PATH and our
// own executable's path.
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

// Writes `data` to `path` through a temporary file in the same folder and a
// rename, so a crash leaves the old file or the new one, never a cut one; the
// file is readable by its owner only (0600) before its name appears. Errors
// read "open PATH: …", "write PATH: …", "rename PATH: …" and so on.
Error WriteFileAtomically(const std::string& path, const std::string& data);

// Something is at `path`, of any kind (a link counts by what it leads to).
bool Exists(const std::string& path);
// The system says nothing is at `path`; false also when it cannot tell (no
// permission to search a folder on the way, …).
bool Missing(const std::string& path);

// Full path of `name` on PATH, or nullopt.
std::optional<std::string> LookPath(const std::string& name);

// Path of the running executable, or nullopt.
std::optional<std::string> SelfExecutable();

}  // namespace os
