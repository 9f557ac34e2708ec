/*
 * Finds programs by walking PATH entry by entry, and our own binary through /proc; failures come
 * back as nullopt, with no reason given.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "os/os.hpp"

namespace os {

namespace {

bool isExecutable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return !S_ISDIR(st.st_mode) && (st.st_mode & 0111) != 0;
}

}  // namespace

std::optional<std::string> LookPath(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) {
    if (isExecutable(name)) return name;
    return std::nullopt;
  }
  const char* env = std::getenv("PATH");
  std::string path = env ? env : "";
  size_t start = 0;
  // Equality lets a last entry through, even an empty one: for "/bin:/usr/bin" (13 characters)
  // start goes 0, 5, 14, and 14 ends the loop.
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    start = end + 1;
    // A match relative to the current folder is refused: running it would depend on where we started.
    if (dir.empty() || dir[0] != '/') continue;
    std::string candidate = dir.back() == '/' ? dir + name : dir + "/" + name;
    if (isExecutable(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> SelfExecutable() {
  std::string buf(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  // readlink adds no terminator and cuts silently, so a result filling all 4096 bytes may be
  // incomplete and is refused.
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return std::nullopt;
  buf.resize(static_cast<size_t>(n));
  return buf;
}

}  // namespace os
