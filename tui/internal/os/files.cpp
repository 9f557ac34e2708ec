#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <system_error>

#include "os/os.hpp"

namespace os {

std::string lowerFirst(std::string s) {
  if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  return s;
}

std::string ErrnoText(int err) { return lowerFirst(std::error_code(err, std::generic_category()).message()); }

FileText ReadFile(const std::string& path) {
  FileText f;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    f.status = errno == ENOENT ? FileText::Status::missing : FileText::Status::failed;
    f.err = "open " + path + ": " + ErrnoText(errno);
    return f;
  }
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      f.status = FileText::Status::failed;
      f.err = "read " + path + ": " + ErrnoText(errno);
      f.text.clear();
      break;
    }
    f.text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return f;
}

}  // namespace os
