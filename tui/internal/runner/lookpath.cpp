/*
 * Finds programs: a name with a slash is checked as it stands, a bare one is tried in the PATH
 * directories in order until one fits, and the running binary's own path comes from /proc.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "runner/runner.hpp"

namespace runner {
namespace {

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  // stat follows symlinks, so a link to a program counts; S_ISREG keeps out directories, whose
  // execute bit means search.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> LookPath(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) {
    if (isExecutableFile(name)) return name;
    return std::nullopt;
  }
  const char* env = std::getenv("PATH");
  std::string path = env ? env : "";
  size_t start = 0;
  for (;;) {
    size_t end = path.find(':', start);
    std::string dir = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // An empty entry means the current directory, as in a shell.
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (isExecutableFile(candidate)) return candidate;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<std::string> SelfExecutable() {
  std::string buf(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  // readlink cuts a long target without an error, so a full buffer counts as failure.
  if (n <= 0 || size_t(n) >= buf.size()) return std::nullopt;
  buf.resize(size_t(n));
  return buf;
}

}  // namespace runner
