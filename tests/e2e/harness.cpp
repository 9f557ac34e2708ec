/*
 * Starts programs for the end-to-end tests, sends them input and looks at what they print or leave
 * in /proc. A test typically starts a SimServer, which learns its port from the server's first
 * output line, then a Tmux running the program in a pane. Keys and Type send input, while WaitFor
 * and its relatives capture the pane repeatedly until a condition holds, so tests wait on the
 * screen and not on fixed sleeps. Missed deadlines come back as false or nullopt. Destructors stop
 * the processes and remove the folder.
 */
#include "harness.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "runner/runner.hpp"

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

std::string ConsolePath() { return VX_CONSOLE; }
std::string SimServerPath() { return VX_SIM_SERVER; }
std::string SimToolPath() { return VX_SIM_TOOL; }

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "vx-e2e-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  // Symlinks are resolved so that the stored path equals the one the kernel reports for a process
  // working there.
  path_ = fs::canonical(tmpl).string();
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

// A file that can't be opened reads as an empty string, which Cmdline, EnvironOf and ChildPids
// rely on when a process has gone.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& content, int mode) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  fs::permissions(path, static_cast<fs::perms>(mode));
}

namespace {

// Merges through a map, so a name occurs once and the override wins: HOME=/a with an override of
// /b gives the single entry HOME=/b.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& overrides) {
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    auto eq = entry.find('=');
    if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [k, v] : overrides) merged[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : merged) out.push_back(k + "=" + v);
  return out;
}

// The pointers lead into the strings of v, which must stay alive and unchanged while they are
// used.
std::vector<char*> cstrings(std::vector<std::string>& v) {
  std::vector<char*> out;
  for (auto& s : v) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

Process::Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                 const std::string& cwd) {
  int fds[2];
  // Both ends close on exec, so programs started later can't hold the pipe open; the dup2 below
  // gives the child a copy without that flag.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<std::string> args = argv;
  std::vector<std::string> envs = environmentWith(env);
  auto cargs = cstrings(args);
  auto cenv = cstrings(envs);
  // posix_spawn does not search PATH, so args[0] has to be a path; a relative one is looked up
  // after the change to cwd.
  int rc = posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, cargs.data(), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  // If we kept the write end, read would not report the end of output after the child exits.
  close(fds[1]);
  out_ = fds[0];
  if (rc != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + args[0]);
  }
}

Process::~Process() {
  Stop();
  if (out_ >= 0) close(out_);
}

// Serves lines from buffered_ before reading more, so a second line from the same read waits for
// the next call. An unfinished line also stays there and is not returned, even at the end of
// output.
std::optional<std::string> Process::ReadLine(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (auto nl = buffered_.find('\n'); nl != std::string::npos) {
      std::string line = buffered_.substr(0, nl);
      buffered_.erase(0, nl + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[512];
    ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) return std::nullopt;
    buffered_.append(buf, static_cast<size_t>(n));
  }
}

// Allows about two seconds (100 rounds of 20 ms) after SIGTERM before SIGKILL. waitpid also reaps
// the child, and setting pid_ to -1 keeps a later call from signalling a reused pid.
void Process::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(20ms);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

SimServer::SimServer(const std::string& dir, std::vector<std::string> extraArgs)
    : statePath_(dir + "/sim-state.json"),
      proc_([&] {
        std::vector<std::string> argv = {SimServerPath(), "--host", "127.0.0.1", "--port", "0", "--state",
                                         dir + "/sim-state.json"};
        argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
        return argv;
      }(), {}, dir) {
  auto line = proc_.ReadLine(20s);
  if (!line) throw std::runtime_error("stand-in server did not start");
  auto colon = line->rfind(':');
  // Port 0 lets the system choose, so the real number is read after the last colon: a line ending
  // in :40123 gives 40123.
  port_ = std::stoi(line->substr(colon + 1));
}

std::string SimServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

namespace {
std::atomic<int> tmuxCounter{0};
}

// Our pid and a counter name the socket, so parallel test programs and two consoles in one test
// get separate servers: pid 4242 gives vx-e2e-4242-0, then vx-e2e-4242-1.
Tmux::Tmux(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
           const std::string& cwd, int width, int height)
    : socket_("vx-e2e-" + std::to_string(getpid()) + "-" + std::to_string(tmuxCounter++)) {
  std::vector<std::string> args = {"-f", "/dev/null", "new-session", "-d", "-x", std::to_string(width),
                                   "-y", std::to_string(height), "-c", cwd};
  // tmux gives a new session's pane the PATH of the client that asked for it, whatever
  // -e says; env(1) sets every variable, PATH included, and then becomes the program.
  args.push_back("/usr/bin/env");
  for (const auto& [k, v] : env) args.push_back(k + "=" + v);
  args.insert(args.end(), argv.begin(), argv.end());
  run(args);
  // Without this the pane would vanish with its program, and neither PaneDead nor a last Screen
  // could be read.
  run({"set-option", "-g", "remain-on-exit", "on"});
}

Tmux::~Tmux() { run({"kill-server"}); }

std::string Tmux::run(const std::vector<std::string>& args) const {
  std::vector<std::string> full = {"-L", socket_};
  full.insert(full.end(), args.begin(), args.end());
  return runner::RunCombined("tmux", full).text;
}

void Tmux::Keys(const std::vector<std::string>& keys) {
  for (const auto& k : keys) run({"send-keys", "-t", "0", k});
}

// With -l tmux looks up no key names: "Enter" is typed as five letters.
void Tmux::Type(const std::string& literal) { run({"send-keys", "-t", "0", "-l", literal}); }

std::string Tmux::Screen(bool withEscapes) {
  if (withEscapes) return run({"capture-pane", "-p", "-e", "-t", "0"});
  return run({"capture-pane", "-p", "-t", "0"});
}

// Captures before looking at the clock, so pred is tried at least once even with a timeout of
// zero.
bool Tmux::WaitFor(const std::function<bool(const std::string&)>& pred, std::chrono::milliseconds timeout,
                   std::string* last) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string screen;
  for (;;) {
    screen = Screen();
    if (pred(screen)) break;
    if (std::chrono::steady_clock::now() > deadline) {
      if (last) *last = screen;
      return false;
    }
    std::this_thread::sleep_for(50ms);
  }
  if (last) *last = screen;
  return true;
}

bool Tmux::WaitForText(const std::string& text, std::chrono::milliseconds timeout) {
  return WaitFor([&](const std::string& s) { return s.find(text) != std::string::npos; }, timeout);
}

std::string Tmux::Format(const std::string& format) {
  std::string out = run({"display-message", "-p", "-t", "0", format});
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

void Tmux::RecordOutput(const std::string& path) {
  run({"pipe-pane", "-O", "-t", "0", "exec cat >> '" + path + "'"});
}

// env replaces itself with the program by exec, so the pane's pid is the program's own.
int Tmux::PanePid() { return std::stoi(Format("#{pane_pid}")); }

bool Tmux::PaneDead() { return Format("#{pane_dead}") == "1"; }

bool LogInAsDemo(Tmux& tmux) {
  if (!tmux.WaitForText("Welcome! Enter your credentials to log in.")) return false;
  tmux.Keys({"Tab"});
  tmux.Type("demo@vantorix.local");
  tmux.Keys({"Tab"});
  tmux.Type("demo-password");
  tmux.Keys({"Enter"});
  return tmux.WaitForText("Platform Health", 20s);
}

bool WaitForLine(Tmux& tmux, const std::string& anchor, const std::string& text) {
  return tmux.WaitFor([&](const std::string& s) { return Has(LineWith(s, anchor), text); }, 20s);
}

bool OpenMonitor(Tmux& tmux) {
  if (!tmux.WaitForText("Welcome! Enter your credentials to log in.")) return false;
  tmux.Keys({"Escape"});
  if (!tmux.WaitForText("Platform Health")) return false;
  tmux.Keys({"5"});
  return tmux.WaitForText("Process Control");
}

// Uses the first occurrence. In the rows ab, cd, ef a search for d hits index 4; the newlines at 2
// and 5 bound the line, giving start 3 and length 2.
std::string LineWith(const std::string& screen, const std::string& text) {
  auto at = screen.find(text);
  if (at == std::string::npos) return "";
  auto start = screen.rfind('\n', at);
  start = start == std::string::npos ? 0 : start + 1;
  auto end = screen.find('\n', at);
  return screen.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(fd);
    throw std::runtime_error("cannot bind a loopback port");
  }
  close(fd);
  return ntohs(a.sin_port);
}

RunOutput RunIn(const std::string& cwd, const std::vector<std::string>& argv,
                const std::map<std::string, std::string>& env) {
  // The runner has no working-folder option; a shell changes folder and then becomes the program.
  std::vector<std::string> args = {"-c", "cd \"$0\" && exec \"$@\"", cwd};
  // sh takes the first argument after the script as $0 and the rest as $@, so none needs quoting.
  // If cd fails, the program isn't run.
  args.insert(args.end(), argv.begin(), argv.end());
  auto out = runner::RunCombined("/bin/sh", args, environmentWith(env));
  return {out.text, out.err};
}

// A plain text search: the key needs a colon and exactly one space after it, and the value ends at
// the next quote, escaped or not.
std::string JsonText(const std::string& json, const std::string& key) {
  const std::string opener = "\"" + key + "\": \"";
  auto at = json.find(opener);
  if (at == std::string::npos) return "";
  at += opener.size();
  auto end = json.find('"', at);
  return end == std::string::npos ? "" : json.substr(at, end - at);
}

std::string Sha256Hex(const std::string& text) {
  // printf adds no newline, so just the text is hashed; the cut at the first space drops the file
  // name sha256sum prints after the digest.
  auto out = runner::RunCombined("/bin/sh", {"-c", "printf %s \"$0\" | sha256sum", text});
  return out.text.substr(0, out.text.find(' '));
}

std::string Cmdline(int pid) {
  std::string raw = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
  while (!raw.empty() && raw.back() == '\0') raw.pop_back();
  for (char& c : raw)
    if (c == '\0') c = ' ';
  return raw;
}

// Compares at the start of an entry, so PATH does not match MYPATH=/x. With A=1 and PATH=/x, the
// second entry runs from 4 to 11, and the two characters after the prefix are returned.
std::string EnvironOf(int pid, const std::string& name) {
  std::string raw = ReadFile("/proc/" + std::to_string(pid) + "/environ");
  const std::string prefix = name + "=";
  size_t start = 0;
  while (start < raw.size()) {
    size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    if (raw.compare(start, prefix.size(), prefix) == 0) return raw.substr(start + prefix.size(), end - start - prefix.size());
    start = end + 1;
  }
  return "";
}

std::vector<int> PidsWithCmdline(const std::string& needle) {
  std::vector<int> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    int pid = std::stoi(name);
    if (pid == getpid()) continue;
    if (Cmdline(pid).find(needle) != std::string::npos) out.push_back(pid);
  }
  return out;
}

bool StopPid(int pid) {
  // A pid of zero or below would make kill address a group of processes, so it counts as nothing
  // to stop.
  if (pid <= 0 || kill(pid, SIGTERM) != 0) return true;
  if (WaitGone(pid, 5s)) return true;
  kill(pid, SIGKILL);
  return WaitGone(pid, 5s);
}

std::vector<int> ChildPids(int pid) {
  std::vector<int> out;
  std::error_code ec;
  // The kernel lists children under the thread that started them, so one thread's file would not
  // be enough.
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::istringstream in(ReadFile((task.path() / "children").string()));
    int child;
    while (in >> child) out.push_back(child);
  }
  return out;
}

bool WaitGone(int pid, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (kill(pid, 0) != 0) return true;
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // A process that has ended but isn't reaped still answers signal 0. Its stat line, such as 812
    // (sh) Z 1, shows the state after the parenthesis, and Z counts as gone.
    if (stat.find(") Z") != std::string::npos) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

}  // namespace e2e
