// What the phases of bench_console share besides the pseudo-terminal: figures
// from samples, reading the screen back from the console's output, the report
// table, the `cat` floor, and the stand-in server with a console logged in to it.
#pragma once

#include <algorithm>
#include <cmath>
#include <map>

#include "pty_console.hpp"

#ifndef VX_SIM_SERVER_PATH
#define VX_SIM_SERVER_PATH ""
#endif

namespace bench {

inline double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  // Nearest rank: p99 of 300 samples is the 297th.
  size_t rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(v.size())));
  rank = std::clamp<size_t>(rank, 1, v.size());
  return v[rank - 1];
}
inline double Median(const std::vector<double>& v) { return Percentile(v, 50); }
inline size_t Over(const std::vector<double>& v, double limit) {
  return static_cast<size_t>(std::count_if(v.begin(), v.end(), [&](double x) { return x > limit; }));
}

// ---- Screen analysis --------------------------------------------------------

// A synchronized update's begin or end, but for its last letter.
inline constexpr std::string_view kSyncMode = "\x1b[?2026";

// The row addressed by a "ESC[<row>;1H" at s[i], or 0.
inline int RowAt(std::string_view s, size_t i, size_t* end) {
  if (s.compare(i, 2, "\x1b[") != 0) return 0;
  size_t j = i + 2;
  int row = 0;
  while (j < s.size() && s[j] >= '0' && s[j] <= '9') row = row * 10 + (s[j++] - '0');
  if (j == i + 2 || s.compare(j, 3, ";1H") != 0) return 0;
  *end = j + 3;
  return row;
}

// The cursor placed after a frame's rows, at s[i]: "ESC[<row>;<col>H" with
// the cursor shown or hidden, or either of those alone; the length, or 0. A
// placement on the first column reads as a row address, but no row follows it.
inline size_t CursorPlacementAt(std::string_view s, size_t i) {
  for (std::string_view shown : {std::string_view("\x1b[?25h"), std::string_view("\x1b[?25l")})
    if (s.compare(i, shown.size(), shown) == 0) return shown.size();
  if (s.compare(i, 2, "\x1b[") != 0) return 0;
  size_t j = i + 2;
  while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) ++j;
  if (j == s.size() || s[j] != 'H' || j == i + 2) return 0;
  const std::string_view after = s.substr(j + 1);
  const bool firstColumn = s.substr(i, j + 1 - i).ends_with(";1H");
  if (firstColumn && !after.starts_with("\x1b[?25") && !after.starts_with(kSyncMode) && !after.empty()) return 0;
  return j + 1 - i;
}

// The text a frame draws, escape sequences left out.
inline std::string Plain(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
      size_t j = i + 2;
      while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7e)) ++j;
      i = j + 1;
      continue;
    }
    out += s[i++];
  }
  return out;
}

// What each row shows, as the console's row writes left it. Knows only the
// renderer's own vocabulary: row addressing, erase to the end of the line and
// erase below, the cursor placed after the rows, and the synchronized update
// each frame is written in.
class Screen {
 public:
  struct Effect {
    std::vector<int> changed;  // rows whose look changed
    size_t wasted = 0;         // bytes of row writes that left their row as it was
  };

  Effect Apply(std::string_view out) {
    Effect e;
    size_t at = 0, end = 0;
    int row = 0;
    auto finish = [&](size_t stop) {
      if (!row) return;
      std::string_view draw = out.substr(end, stop - end);
      const bool eraseBelow = draw.size() >= 3 && draw.substr(draw.size() - 3) == "\x1b[J";
      if (eraseBelow) draw.remove_suffix(3);
      if (rows_[row] == draw) {
        e.wasted += stop - at;
      } else {
        rows_[row] = std::string(draw);
        e.changed.push_back(row);
      }
      if (eraseBelow)
        for (auto it = rows_.upper_bound(row); it != rows_.end(); ++it) it->second.clear();
    };
    for (size_t i = 0; (i = out.find("\x1b[", i)) != std::string_view::npos;) {
      size_t next = 0;
      if (const size_t n = CursorPlacementAt(out, i)) {
        // Ends the row drawn before it, and draws nothing.
        finish(i);
        row = 0;
        i += n;
      } else if (int r = RowAt(out, i, &next)) {
        finish(i);
        at = i;
        end = next;
        row = r;
        i = next;
      } else if (out.compare(i, kSyncMode.size(), kSyncMode) == 0) {
        // The end of an update closes the row drawn before it.
        finish(i);
        row = 0;
        i += kSyncMode.size() + 1;
      } else {
        i += 2;
      }
    }
    finish(out.size());
    return e;
  }

  std::string Row(int row) const {
    auto it = rows_.find(row);
    return it == rows_.end() ? "" : it->second;
  }

 private:
  std::map<int, std::string> rows_;
};

// Output chunks that arrive less than `gap` apart are one frame.
inline std::vector<Chunk> Frames(const std::vector<Chunk>& chunks, milliseconds gap = milliseconds(5)) {
  std::vector<Chunk> frames;
  for (const auto& c : chunks) {
    if (!frames.empty() && c.at - frames.back().at < gap) {
      frames.back().data += c.data;
    } else {
      frames.push_back(c);
    }
  }
  return frames;
}

inline std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

// ---- Report -----------------------------------------------------------------

struct Row {
  std::string figure;
  std::string measured;
  std::string budget;
  std::string reference;
  std::optional<bool> pass;
};

inline std::string Fmt(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

inline void PrintTable(const std::vector<Row>& rows) {
  size_t w[4] = {6, 8, 6, 9};
  for (const auto& r : rows) {
    w[0] = std::max(w[0], r.figure.size());
    w[1] = std::max(w[1], r.measured.size());
    w[2] = std::max(w[2], r.budget.size());
    w[3] = std::max(w[3], r.reference.size());
  }
  auto line = [&](const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                  const std::string& e) {
    std::printf("%-*s | %*s | %-*s | %-*s | %s\n", static_cast<int>(w[0]), a.c_str(), static_cast<int>(w[1]), b.c_str(),
                static_cast<int>(w[2]), c.c_str(), static_cast<int>(w[3]), d.c_str(), e.c_str());
  };
  line("Figure", "Measured", "Budget", "Reference", "");
  std::printf("%s\n", std::string(w[0] + w[1] + w[2] + w[3] + 16, '-').c_str());
  for (const auto& r : rows)
    line(r.figure, r.measured, r.budget, r.reference, r.pass ? (*r.pass ? "PASS" : "FAIL") : "");
}

// A raw `cat`: the least a program can do to answer a key on this machine.
inline std::vector<std::string> CatFloor() { return {"/bin/sh", "-c", "stty raw -echo && echo ready && exec cat"}; }

// ---- A logged-in console with a large state ----------------------------------

// The stand-in API server on a free loopback port over a fresh demo state, with
// `options` added to its command line (e.g. --bulk N); ended by its pid.
class SimServer {
 public:
  SimServer(const fs::path& state, std::vector<std::string> options) {
    int out[2];
    if (pipe(out) != 0) Fail("pipe: " + std::string(std::strerror(errno)));
    std::vector<std::string> args = {VX_SIM_SERVER_PATH, "--port", "0", "--seed", "--state", state.string()};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) Fail("fork: " + std::string(std::strerror(errno)));
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    // Kept open: a server writing to a closed pipe would die of it.
    out_ = out[0];
    const auto colon = line.rfind(':');
    if (line.rfind("listening on ", 0) != 0 || colon == std::string::npos) Fail("stand-in server: " + line);
    port_ = line.substr(colon + 1);
    url_ = "http://127.0.0.1:" + port_;
  }
  // `bulk` more records in each of `lists` (of threads, sources, teams).
  SimServer(const fs::path& state, int bulk, const char* lists = "threads,sources,teams")
      : SimServer(state, {"--bulk", std::to_string(bulk), "--bulk-lists", lists}) {}
  ~SimServer() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    close(out_);
  }
  SimServer(const SimServer&) = delete;
  SimServer& operator=(const SimServer&) = delete;
  const std::string& Url() const { return url_; }
  int Port() const { return std::stoi(port_); }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string port_, url_;
};

// A console logged in through Connect against `server`, and a wait for a text.
struct LoggedIn {
  Console c;
  bool ok = false;

  // With `submit` false the credentials are typed and the login key is left to the caller.
  LoggedIn(const std::string& binary, const Sandbox& box, const SimServer& server, bool submit = true)
      : c({binary}, box) {
    fs::create_directories(box.Home() / ".config" / "vantorix");
    WriteFile(box.Home() / ".config" / "vantorix" / "tui.json", "{\"api_url\": \"" + server.Url() + "\"}\n");
    c.ReadUntilQuiet(milliseconds(100), std::chrono::seconds(5), true);
    for (const char* k : {"\t", "demo@vantorix.local", "\t", "demo-password"}) c.Send(k);
    if (!submit) return;
    c.Send("\r");
    ok = WaitFor("Platform Health");
  }
  bool WaitFor(const std::string& text) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
      c.ReadUntilQuiet(milliseconds(200), std::chrono::seconds(2), true);
      if (Plain(c.Transcript()).find(text) != std::string::npos) return true;
    }
    return false;
  }
};

}  // namespace bench
