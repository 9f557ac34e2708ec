#include "services/output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <utility>

#include "os/os.hpp"

namespace services {

namespace {

// The longest line kept whole, as long as a stream passes on; the rest of a
// longer one is dropped, so a file without line breaks cannot grow our memory.
constexpr std::size_t kMaxLineBytes = 16 * 1024;
constexpr std::size_t kChunk = 64 * 1024;
// Behind the end by more than this past the last lines, a follow goes on from
// those lines: more than the Logs tab holds would only be read to be dropped.
constexpr off_t kFarBehind = 8 * 1024 * 1024;
// How much is read between two looks at the file's size.
constexpr off_t kLookEvery = 1024 * 1024;

constexpr const char* kTruncated = "(the file was cut shorter: reading it again from its start)";
constexpr const char* kReplaced = "(the file was replaced: reading the new one)";

constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

std::string withErrno(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + os::ErrnoText(errno);
}

// Where the process's descriptor `fd` leads, or why that cannot be seen.
struct Target {
  std::string link;  // the descriptor, "/proc/PID/fd/N"
  std::string path;
  std::optional<std::string> err;
};

Target targetOf(int pid, int fd) {
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  std::array<char, 4096> buf{};
  const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size() - 1);
  if (n < 0) return {link, "", "cannot see where process " + std::to_string(pid) + " writes: " + os::ErrnoText(errno)};
  return {link, std::string(buf.data(), static_cast<std::size_t>(n)), std::nullopt};
}

// What a descriptor that is no regular file leads to, as a noun.
const char* kindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a link";
  return "no regular file";
}

std::string notFollowed(const std::string& path, const char* kind) {
  return path + " is now " + kind + ": not followed";
}

// Opens what is to be followed: through `via` (a descriptor's link, which the
// kernel resolves to the file the process has open), else `path` itself and no
// link there. Without blocking, so a FIFO cannot hold us; a regular file only.
struct Opened {
  int fd = -1;
  struct stat st {};
  std::optional<std::string> err;
  bool missing = false;  // nothing at `path` (yet)
};

Opened openRegular(const std::string& path, const std::string& via) {
  Opened o;
  // A device is not even opened: opening some acts.
  struct stat before {};
  if ((via.empty() ? ::lstat(path.c_str(), &before) : ::stat(via.c_str(), &before)) == 0 && !S_ISREG(before.st_mode)) {
    o.err = notFollowed(path, kindOf(before.st_mode));
    return o;
  }
  o.fd = via.empty() ? ::open(path.c_str(), kOpenFlags | O_NOFOLLOW) : ::open(via.c_str(), kOpenFlags);
  if (o.fd < 0) {
    o.missing = errno == ENOENT;
    o.err = errno == ELOOP && via.empty() ? notFollowed(path, "a link") : withErrno("open", path);
    return o;
  }
  if (::fstat(o.fd, &o.st) != 0) {
    o.err = withErrno("stat", path);
  } else if (!S_ISREG(o.st.st_mode)) {
    o.err = notFollowed(path, kindOf(o.st.st_mode));
  }
  if (o.err) {
    ::close(o.fd);
    o.fd = -1;
  }
  return o;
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

bool stopAsked(const LineSink& sink) { return sink.stopping && sink.stopping(); }

// The most the last `tail` lines can hold, a longer one being cut anyway.
off_t tailBytes(std::size_t tail) { return static_cast<off_t>(tail * (kMaxLineBytes + 1)); }

// Where the last `tail` lines of the file's first `size` bytes start, looking
// back no further than tailBytes; nullopt once the sink says stop.
std::optional<off_t> tailStart(int fd, off_t size, std::size_t tail, const LineSink& sink) {
  if (tail == 0) return size;
  const off_t farthest = std::max<off_t>(0, size - tailBytes(tail));
  std::string buf(kChunk, '\0');
  std::size_t breaks = 0;
  for (off_t pos = size; pos > farthest;) {
    if (stopAsked(sink)) return std::nullopt;
    const off_t n = std::min<off_t>(pos - farthest, static_cast<off_t>(kChunk));
    pos -= n;
    const ssize_t got = ::pread(fd, buf.data(), static_cast<std::size_t>(n), pos);
    if (got != n) return farthest;
    for (off_t i = n; i-- > 0;) {
      // The break that ends the last line starts no line after it.
      if (buf[static_cast<std::size_t>(i)] != '\n' || pos + i == size - 1) continue;
      if (++breaks == tail) return pos + i + 1;
    }
  }
  return farthest;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

OutputSource outputSourceOf(const ProcEntry& p) {
  OutputSource out;
  if (!p.Running) {
    out.nothing = text::CleanLine(p.DisplayName + " is not running: there is no output to follow");
    return out;
  }
  if (p.Kind == KindDocker) {
    if (p.ContName.empty()) {
      out.nothing = text::CleanLine(p.DisplayName + " has no container: there is no output to follow");
      return out;
    }
    out.kind = OutputSource::Kind::container;
    out.name = p.ContName;
    out.argv0 = "docker";
    out.args = {"logs", "--follow", "--tail", std::to_string(kFollowTail), p.ContName};
    std::string command = out.argv0;
    for (const std::string& a : out.args) command += ' ' + a;
    out.shown = text::CleanLine(command);
    return out;
  }
  const std::string process = "process " + std::to_string(p.PID);
  if (p.PID < 1) {
    out.nothing = text::CleanLine(p.DisplayName + " has no process: there is no output to follow");
    return out;
  }
  if (p.StartTicks >= 0 && procStartTicks(p.PID) != p.StartTicks) {
    out.nothing =
        text::CleanLine(process + " is no longer " + (p.Noun.empty() ? p.DisplayName : p.Noun) + ": nothing to follow");
    return out;
  }
  std::optional<Target> first;
  for (int fd : {1, 2}) {
    Target t = targetOf(p.PID, fd);
    // What the descriptor leads to is looked at, not whatever now has its name.
    const bool named = !t.err && t.path.starts_with('/') && !t.path.ends_with(" (deleted)");
    if (named) {
      const Opened o = openRegular(t.path, t.link);
      if (o.fd >= 0) {
        ::close(o.fd);
        out.kind = OutputSource::Kind::file;
        out.name = std::move(t.path);
        out.via = std::move(t.link);
        out.shown = text::CleanLine(out.name);
        return out;
      }
    }
    if (!first) first = std::move(t);
  }
  if (first->err) {
    out.nothing = text::CleanLine(*first->err);
  } else {
    out.nothing = text::CleanLine(p.DisplayName + " (" + process + ") writes to " + first->path +
                                  ", not a file we can read: there is nothing to follow");
  }
  return out;
}

std::optional<std::string> followFile(const std::string& path, std::size_t tail, const LineSink& sink,
                                      std::chrono::milliseconds poll, const std::string& via) {
  Opened first = openRegular(path, via);
  if (first.err) return first.err;
  int fd = first.fd;
  struct stat st = first.st;
  std::optional<std::string> err;
  std::string pending;
  std::string buf(kChunk, '\0');
  off_t offset = 0;
  off_t sinceLook = 0;
  const auto skipTo = [&](off_t size) {
    const auto start = tailStart(fd, size, tail, sink);
    if (start) offset = *start;
    return start.has_value();
  };
  if (!skipTo(st.st_size)) {
    ::close(fd);
    return std::nullopt;
  }
  for (;;) {
    if (stopAsked(sink)) break;
    if (sinceLook >= kLookEvery) {
      sinceLook = 0;
      if (::fstat(fd, &st) == 0 && st.st_size - offset > tailBytes(tail) + kFarBehind) {
        const off_t from = offset;
        if (!skipTo(st.st_size)) break;
        pending.clear();
        if (!sink.push("(" + std::to_string(offset - from) + " bytes skipped: the file grew faster than it is shown)"))
          break;
      }
    }
    const ssize_t n = ::pread(fd, buf.data(), buf.size(), offset);
    if (n > 0) {
      offset += n;
      sinceLook += n;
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
    if (::lstat(path.c_str(), &named) == 0 && !sameFile(named, st)) {
      Opened next = openRegular(path, {});
      if (next.err && !next.missing) {
        // The old file has been read to its end; its last line may lack its break.
        if (!pending.empty()) sink.push(std::exchange(pending, {}));
        err = next.err;
        break;
      }
      if (next.fd >= 0) {
        if (!pending.empty() && !sink.push(std::exchange(pending, {}))) {
          ::close(next.fd);
          break;
        }
        ::close(fd);
        fd = next.fd;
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
