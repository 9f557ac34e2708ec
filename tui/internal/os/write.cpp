/*
 * Replaces files whole and tells whether a path exists. WriteFileAtomically fills a temporary file
 * beside the target, syncs it and only then renames it into place; a failure on the way removes
 * the temporary file and leaves the target as it was. Exists and Missing are not opposites: a path
 * leading through a plain file makes both false.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "os/os.hpp"

namespace os {

namespace {

std::string opError(const char* op, const std::string& path, int err) {
  return std::string(op) + " " + path + ": " + ErrnoText(err);
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

Error WriteFileAtomically(const std::string& path, const std::string& data) {
  std::string tmp = path + ".tmp-XXXXXX";
  // mkostemp replaces the X's in place, so tmp then holds the real name to rename or remove.
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return opError("open", path, errno);
  // err arrives by value, read before close and unlink can change errno.
  auto fail = [&](const char* op, int err) -> Error {
    ::close(fd);
    ::unlink(tmp.c_str());
    return opError(op, path, err);
  };
  if (::fchmod(fd, 0600) != 0) return fail("chmod", errno);
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write", errno);
    }
    done += static_cast<std::size_t>(n);
  }
  // Synced before the rename, or a crash could leave the new name on unwritten data.
  if (::fsync(fd) != 0) return fail("sync", errno);
  // From here on fail is not used: it would close fd a second time.
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return opError("close", path, err);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return opError("rename", path, err);
  }
  // Make the rename itself durable; failing here loses nothing already written.
  if (const int dfd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return std::nullopt;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool Missing(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace os
