// The console's command line, run without a terminal: what each argument
// prints where, and the exit status, before the terminal or the configuration
// is touched.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.hpp"

extern char** environ;

namespace e2e {
namespace {

struct Ran {
  int status = -1;  // the exit status, or -1 when it did not exit
  std::string out, err;
};

// Runs the console in a session of its own (no terminal to fall back on),
// standard input from the null device, with `home` as HOME.
Ran RunConsole(const std::vector<std::string>& args, const std::string& home) {
  std::vector<std::string> store{ConsolePath()};
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore{"HOME=" + home};
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).substr(0, 5) != "HOME=") envStore.push_back(*e);
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  Ran ran;
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return ran;
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&ran.out, &ran.err};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (poll(fds, 2, 30000) <= 0) break;
    for (int i = 0; i < 2; ++i) {
      if (!fds[i].revents) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        into[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) ran.status = WEXITSTATUS(status);
  return ran;
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

const std::string kUsageStart = "Usage: vantorix-tui [--help | --version]\n";

void ExpectUsage(const std::string& text) {
  for (const char* part : {"terminal console", "~/.config/vantorix/tui.json", ".env", "VANTORIX_API_URL",
                           "VANTORIX_BIN", "NO_COLOR", "--help", "--version", "See vantorix-tui(1).\n"})
    EXPECT_NE(text.find(part), std::string::npos) << part << " in:\n" << text;
}

class Args : public ::testing::Test {
 protected:
  // A configuration the console cannot read: a warning would say so the moment it was loaded.
  void SetUp() override { WriteFile(home / ".config/vantorix/tui.json", "{not json"); }
  TempDir home;
};

TEST_F(Args, VersionAndHelpPrintOnStandardOutputAndExitZero) {
  const Ran version = RunConsole({"--version"}, home.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("vantorix-tui ") + VX_VERSION + "\n");
  EXPECT_EQ(version.err, "");

  const Ran help = RunConsole({"--help"}, home.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(StartsWith(help.out, kUsageStart)) << help.out;
  ExpectUsage(help.out);
  EXPECT_EQ(help.err, "");
}

TEST_F(Args, AnyOtherArgumentIsNamedWithTheUsageAndExitsTwo) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--bogus"}, "--bogus"},       {{"-h"}, "-h"},          {{"help"}, "help"},
      {{"--help", "more"}, "more"},   {{"--version", "--help"}, "--help"},
      {{""}, ""},                     {{"--", "--version"}, "--"},
  };
  for (const auto& [args, named] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const Ran ran = RunConsole(args, home.path());
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.out, "");
    EXPECT_TRUE(StartsWith(ran.err, "error: unexpected argument \"" + named + "\"\n\n" + kUsageStart)) << ran.err;
    ExpectUsage(ran.err);
  }
}

// Without arguments it goes on as ever: the configuration is read, then the
// terminal, which a session without one does not have.
TEST_F(Args, WithoutArgumentsItStartsAsBefore) {
  const Ran ran = RunConsole({}, home.path());
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out, "");
  EXPECT_TRUE(StartsWith(ran.err, "warning: could not load config")) << ran.err;
  EXPECT_NE(ran.err.find("\nerror: could not open a new TTY"), std::string::npos) << ran.err;
}

}  // namespace
}  // namespace e2e
