// Drives the real console in a real terminal (tmux) against the stand-ins.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;

// Paths of the built programs.
std::string ConsolePath();
std::string SimServerPath();
std::string SimToolPath();  // the stand-in "vantorix"

// A fresh folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content, int mode = 0644);

// A process we started; stopped (SIGTERM, then SIGKILL) by its pid at the end.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
          const std::string& cwd);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  int pid() const { return pid_; }
  // The next line the process printed on standard output, or nullopt at the deadline.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
  void Stop();

 private:
  int pid_ = -1;
  int out_ = -1;
  std::string buffered_;
};

// The stand-in API server on a free loopback port, with its state in `dir`.
class SimServer {
 public:
  explicit SimServer(const std::string& dir, std::vector<std::string> extraArgs = {});
  int port() const { return port_; }
  int pid() const { return proc_.pid(); }
  std::string url() const;
  std::string statePath() const { return statePath_; }

 private:
  std::string statePath_;
  Process proc_;
  int port_ = 0;
};

// A tmux server of our own (its own socket) with one window running `argv`.
class Tmux {
 public:
  Tmux(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
       const std::string& cwd, int width = 120, int height = 40);
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // tmux key names ("Enter", "Tab", "BTab", "Escape", "C-c") or plain text, sent one by one.
  void Keys(const std::vector<std::string>& keys);
  void Type(const std::string& literal);
  std::string Screen(bool withEscapes = false);
  // Polls the screen until pred holds; returns the last screen either way.
  bool WaitFor(const std::function<bool(const std::string&)>& pred, std::chrono::milliseconds timeout = 10s,
               std::string* last = nullptr);
  bool WaitForText(const std::string& text, std::chrono::milliseconds timeout = 10s);
  // A tmux format of the pane, e.g. "#{alternate_on}".
  std::string Format(const std::string& format);
  // From now on, appends every byte the program writes to its terminal to `path`.
  void RecordOutput(const std::string& path);
  int PanePid();
  // The program in the pane has ended (the pane stays, showing what it left).
  bool PaneDead();

 private:
  std::vector<std::string> tmux(const std::vector<std::string>& args) const;
  std::string run(const std::vector<std::string>& args) const;
  std::string socket_;
};

// Logs in on the Connect tab as the stand-in server's demo operator and waits for
// the Dashboard; false when a screen did not come.
bool LogInAsDemo(Tmux& tmux);
// Leaves Connect without logging in for the Dashboard, then shows the Monitor;
// false when a screen did not come.
bool OpenMonitor(Tmux& tmux);

inline bool Has(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

// The line of `screen` holding `text`, or "".
std::string LineWith(const std::string& screen, const std::string& text);

// Waits until the line holding `anchor` also holds `text`.
bool WaitForLine(Tmux& tmux, const std::string& anchor, const std::string& text);

// A loopback port that was free a moment ago (bound, read and released).
int FreeLoopbackPort();

// Runs a program to completion in `cwd` with our environment plus `env`;
// standard output and error together, and the run error if any.
struct RunOutput {
  std::string text;
  std::optional<std::string> err;
};
RunOutput RunIn(const std::string& cwd, const std::vector<std::string>& argv,
                const std::map<std::string, std::string>& env);

// The text value of "key" in a flat JSON object as the console writes it ("" when absent).
std::string JsonText(const std::string& json, const std::string& key);
// Lower-case hex SHA-256 of `text` (by the system's sha256sum).
std::string Sha256Hex(const std::string& text);

// A process's command line with its arguments joined by spaces; "" once it has gone.
std::string Cmdline(int pid);
// A variable of a process's environment ("" when unset or unreadable).
std::string EnvironOf(int pid, const std::string& name);
// Processes other than ours whose command line contains `needle`.
std::vector<int> PidsWithCmdline(const std::string& needle);
// SIGTERM, then SIGKILL when it lingers; true when it has gone.
bool StopPid(int pid);

// Children of a process, read from /proc.
std::vector<int> ChildPids(int pid);
// Waits until `pid` has gone; true when it did.
bool WaitGone(int pid, std::chrono::milliseconds timeout);

}  // namespace e2e
