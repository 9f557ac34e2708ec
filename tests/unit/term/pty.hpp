// A pseudo-terminal for tests of the loop: the test plays the terminal on the
// master side, the program runs on the slave.
#pragma once

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

namespace term::testing {

using namespace std::chrono_literals;

// Generous: these deadlines only stop a broken test from hanging.
constexpr auto kDeadline = 30s;

const std::string kEnterAlt = "\x1b[?1049h";
const std::string kLeaveAlt = "\x1b[?1049l";
const std::string kSyncBegin = "\x1b[?2026h";
const std::string kSyncEnd = "\x1b[?2026l";

class Pty {
 public:
  Pty() {
    winsize ws{};
    ws.ws_col = 100;
    ws.ws_row = 10;
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty failed");
    tcgetattr(slave_, &cooked_);
  }
  ~Pty() {
    HangUp();
    close(slave_);
  }
  void HangUp() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }
  int Slave() const { return slave_; }
  const termios& Cooked() const { return cooked_; }

  void Type(std::string_view bytes) { EXPECT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

  // Reads what the program draws until `text` shows up after the last match.
  bool WaitFor(std::string_view text) {
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (true) {
      if (const size_t at = seen_.find(text, mark_); at != std::string::npos) {
        mark_ = at + text.size();
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left <= 0ms) return false;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return false;
      seen_.append(buf, n);
    }
  }
  const std::string& Seen() const { return seen_; }

  bool SlaveRestored() const {
    termios now;
    tcgetattr(slave_, &now);
    return now.c_lflag == cooked_.c_lflag && now.c_iflag == cooked_.c_iflag && now.c_oflag == cooked_.c_oflag;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  termios cooked_{};
  std::string seen_;
  size_t mark_ = 0;
};

}  // namespace term::testing
