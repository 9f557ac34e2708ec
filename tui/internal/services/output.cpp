#include "services/output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>
#include <utility>

#include "os/os.hpp"

namespace services {

namespace {

// The longest line kept whole; the rest of a longer one is dropped, so a file
// without line breaks cannot grow our memory.
constexpr std::size_t kMaxLineBytes = 64 * 1024;
constexpr std::size_t kChunk = 64 * 1024;

constexpr const char* kTruncated = "(the file was cut shorter: reading it again from its start)";
constexpr const char* kReplaced = "(the file was replaced: reading the new one)";

std::string withErrno(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + os::ErrnoText(errno);
}

// Where the process's descriptor `fd` leads, or why that cannot be seen.
struct Target {
  std::string path;
  std::optional<std::string> err;
};

Target targetOf(int pid, int fd) {
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  std::array<char, 4096> buf{};
  const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size() - 1);
  if (n < 0) return {"", "cannot see where process " + std::to_string(pid) + " writes: " + os::ErrnoText(errno)};
  return {std::string(buf.data(), static_cast<std::size_t>(n)), std::nullopt};
}

bool readableRegularFile(const std::string& path) {
  struct stat st {};
  if (path.empty() || path.front() != '/') return false;
  if (path.size() > 10 && path.ends_with(" (deleted)")) return false;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

// Pushes each whole line of `bytes`, keeping what follows the last "\n" in
// `pending`; false once the sink says stop.
bool feed(std::string& pending, std::string_view bytes, const LineSink& sink) {
  while (!bytes.empty()) {
    const std::size_t nl = bytes.find('\n');
    const std::string_view part = bytes.substr(0, nl);
    if (pending.size() < kMaxLineBytes) pending.append(part.substr(0, kMaxLineBytes - pending.size()));
    if (nl == std::string_view::npos) return true;
    bytes.remove_prefix(nl + 1);
    if (!pending.empty() && pending.back() == '\r') pending.pop_back();
    if (!sink.push(std::exchange(pending, {}))) return false;
  }
  return true;
}

// Where the last `tail` lines of the file's first `size` bytes start.
off_t tailStart(int fd, off_t size, std::size_t tail) {
  if (tail == 0) return size;
  std::string buf(kChunk, '\0');
  std::size_t breaks = 0;
  for (off_t pos = size; pos > 0;) {
    const off_t n = std::min<off_t>(pos, static_cast<off_t>(kChunk));
    pos -= n;
    const ssize_t got = ::pread(fd, buf.data(), static_cast<std::size_t>(n), pos);
    if (got != n) return 0;
    for (off_t i = n; i-- > 0;) {
      // The break that ends the last line starts no line after it.
      if (buf[static_cast<std::size_t>(i)] != '\n' || pos + i == size - 1) continue;
      if (++breaks == tail) return pos + i + 1;
    }
  }
  return 0;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

OutputSource outputSourceOf(const ProcEntry& p) {
  OutputSource out;
  if (!p.Running) {
    out.nothing = p.DisplayName + " is not running: there is no output to follow";
    return out;
  }
  if (p.Kind == KindDocker) {
    if (p.ContName.empty()) {
      out.nothing = p.DisplayName + " has no container: there is no output to follow";
      return out;
    }
    out.kind = OutputSource::Kind::container;
    out.name = p.ContName;
    out.argv0 = "docker";
    out.args = {"logs", "--follow", "--tail", std::to_string(kFollowTail), p.ContName};
    return out;
  }
  const std::string process = "process " + std::to_string(p.PID);
  if (p.PID < 1) {
    out.nothing = p.DisplayName + " has no process: there is no output to follow";
    return out;
  }
  if (p.StartTicks >= 0 && procStartTicks(p.PID) != p.StartTicks) {
    out.nothing = process + " is no longer " + (p.Noun.empty() ? p.DisplayName : p.Noun) + ": nothing to follow";
    return out;
  }
  std::optional<Target> first;
  for (int fd : {1, 2}) {
    Target t = targetOf(p.PID, fd);
    if (!t.err && readableRegularFile(t.path)) {
      out.kind = OutputSource::Kind::file;
      out.name = std::move(t.path);
      return out;
    }
    if (!first) first = std::move(t);
  }
  if (first->err) {
    out.nothing = *first->err;
  } else {
    out.nothing = p.DisplayName + " (" + process + ") writes to " + first->path +
                  ", not a file we can read: there is nothing to follow";
  }
  return out;
}

std::optional<std::string> followFile(const std::string& path, std::size_t tail, const LineSink& sink,
                                      std::chrono::milliseconds poll) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return withErrno("open", path);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const std::string err = withErrno("stat", path);
    ::close(fd);
    return err;
  }
  off_t offset = tailStart(fd, st.st_size, tail);
  std::string pending;
  std::string buf(kChunk, '\0');
  std::optional<std::string> err;
  for (;;) {
    const ssize_t n = ::pread(fd, buf.data(), buf.size(), offset);
    if (n > 0) {
      offset += n;
      if (!feed(pending, std::string_view(buf.data(), static_cast<std::size_t>(n)), sink)) break;
      continue;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      err = withErrno("read", path);
      break;
    }
    // At the end: the file may have been cut shorter, or another put at its path.
    if (::fstat(fd, &st) == 0 && st.st_size < offset) {
      offset = 0;
      pending.clear();
      if (!sink.push(kTruncated)) break;
      continue;
    }
    struct stat named {};
    if (::stat(path.c_str(), &named) == 0 && !sameFile(named, st)) {
      const int next = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (next >= 0) {
        // The old file has been read to its end; its last line may lack its break.
        if (!pending.empty() && !sink.push(std::exchange(pending, {}))) {
          ::close(next);
          break;
        }
        ::close(fd);
        fd = next;
        offset = 0;
        if (!sink.push(kReplaced)) break;
        continue;
      }
    }
    if (sink.waitStop(poll)) break;
  }
  ::close(fd);
  return err;
}

}  // namespace services
