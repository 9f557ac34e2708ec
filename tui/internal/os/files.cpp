#include <fcntl.h>
#include <sys/stat.h>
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
  auto fail = [&](const std::string& why) {
    f.status = FileText::Status::failed;
    f.err = "read " + path + ": " + why;
    f.text.clear();
    return f;
  };
  // Without O_NONBLOCK a named pipe with no writer blocks the open for ever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    f.status = errno == ENOENT ? FileText::Status::missing : FileText::Status::failed;
    f.err = "open " + path + ": " + ErrnoText(errno);
    return f;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(ErrnoText(errno));
  if (S_ISDIR(st.st_mode)) return fail(ErrnoText(EISDIR));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  const std::string tooLarge = "larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
  if (static_cast<std::size_t>(st.st_size) > kMaxFileBytes) return fail(tooLarge);
  // The size shown is no promise (kernel files show 0, a file may grow): the
  // limit is kept while reading too.
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(ErrnoText(errno));
    }
    if (f.text.size() + static_cast<std::size_t>(n) > kMaxFileBytes) return fail(tooLarge);
    f.text.append(buf, static_cast<size_t>(n));
  }
  return f;
}

}  // namespace os
