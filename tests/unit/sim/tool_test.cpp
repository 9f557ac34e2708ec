/*
 * Runs the built tool as a separate process in a scratch directory and checks what it leaves
 * behind: the .env file, the saved state, exit statuses, output lines and detached processes. The
 * fixture moves the whole test process into that directory, so relative paths such as .env mean
 * the same file to the tool and to the checks. Its environment carries the state path, a preferred
 * port and a marker by which detached processes are later found in /proc. `init` comes first
 * wherever a step needs .env.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "runner/runner.hpp"
#include "sim_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using simtest::json;
using Lines = std::vector<std::string>;

const std::string kTool = VX_BINARY_DIR "/sim/bin/vantorix";

// A file that cannot be opened reads as an empty string, not an error. The /proc scans depend on
// this, because a process may vanish between being listed and being read.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Processes whose command line contains `needle` and whose environment holds `marker`.
std::vector<pid_t> findProcesses(const std::string& needle, const std::string& marker) {
  std::vector<pid_t> out;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    // Only all-digit entries of /proc are processes; this check also means std::stoi below gets
    // nothing but digits.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmd = readFile(entry.path() / "cmdline");
    // The kernel separates arguments with NUL bytes. Turning them into spaces lets a needle such
    // as "celery -A vantorix worker" match across several arguments.
    std::replace(cmd.begin(), cmd.end(), '\0', ' ');
    if (cmd.find(needle) != std::string::npos &&
        readFile(entry.path() / "environ").find(marker) != std::string::npos)
      out.push_back(std::stoi(name));
  }
  return out;
}

// A loopback port held by a listener of ours until it goes.
struct HeldPort {
  // Close-on-exec keeps the listener out of the programs the tests start; a detached child that
  // inherited it would hold the port after this object is gone.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int port = 0;
  HeldPort() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // Binding to port 0 lets the kernel choose a free port, and getsockname then writes the chosen
    // one into `a`. If a call fails, port stays 0, which SetUp rejects.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd, 1) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port = ntohs(a.sin_port);
  }
  ~HeldPort() { close(fd); }
};

// Runs the tool inside a scratch folder, with a small environment of its own.
// The port init prefers is one we hold, so no test reaches for the real default.
class ToolTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kTool)) << kTool;
    dir = simtest::scratchDir();
    old = fs::current_path();
    fs::current_path(dir);
    // Takes the random tail of the directory name: process 4321 in /tmp/vx-sim-AbC123 gets
    // VX_TOOL_TEST=4321-AbC123, so parallel runs do not find each other's processes.
    marker = "VX_TOOL_TEST=" + std::to_string(getpid()) + "-" + dir.substr(dir.rfind('-') + 1);
    ASSERT_GT(taken.port, 0);
    preferredPort = taken.port;
  }
  void TearDown() override {
    // Step out of the scratch directory before deleting it, so the next test does not start in a
    // directory that no longer exists.
    fs::current_path(old);
    fs::remove_all(dir);
  }

  // Reads preferredPort on every call, so a test can change it between two runs of the tool.
  std::vector<std::string> env(std::vector<std::string> extra = {}) {
    extra.push_back(std::string("PATH=") + std::getenv("PATH"));
    extra.push_back("VANTORIX_SIM_STATE=" + dir + "/state.json");
    extra.push_back(marker);
    extra.push_back("VANTORIX_SIM_PREFERRED_PORT=" + std::to_string(preferredPort));
    return extra;
  }
  // In the result, `err` is empty on success and otherwise reads like "exit status 1"; `lines`
  // holds the output.
  runner::RunResult tool(std::vector<std::string> args, std::vector<std::string> extraEnv = {}) {
    return runner::RunCommand(kTool, args, env(std::move(extraEnv)));
  }

  std::string dir, marker;
  fs::path old;
  // Listens for as long as the fixture lives, so the port stays occupied throughout a test.
  HeldPort taken;
  int preferredPort = 0;
};

TEST_F(ToolTest, InitWritesLoopbackEnvOnce) {
  auto r = tool({"init"}, {"VANTORIX_SIM_PORT=45678"});
  ASSERT_FALSE(r.err) << *r.err;
  std::string first = readFile(".env");
  for (const char* line : {"API_HOST=127.0.0.1\n", "API_PORT=45678\n",
                           "DATABASE_URL=", "REDIS_URL=", "MINIO_ENDPOINT="})
    EXPECT_NE(first.find(line), std::string::npos) << line;

  // A different port is requested on purpose: if init rewrote the file, the comparison with
  // `first` would show it.
  r = tool({"init"}, {"VANTORIX_SIM_PORT=1"});
  EXPECT_FALSE(r.err);
  EXPECT_EQ(readFile(".env"), first) << "an existing .env stays";

  fs::remove(".env");
  ASSERT_FALSE(tool({"init"}).err);
  auto port = readFile(".env");
  // Skips the 9 characters of "API_PORT="; std::stoi then stops at the end of the line.
  port = port.substr(port.find("API_PORT=") + 9);
  EXPECT_GT(std::stoi(port), 0) << "picks a port itself";
}

// Left to itself, init sends the server where the console looks by default,
// unless another program holds that port already.
TEST_F(ToolTest, InitWritesThePreferredPortWhenFreeAndAFreeOneOtherwise) {
  // Gives 0 when .env has no API_PORT line, which the checks below treat as a failure.
  auto apiPort = [] {
    const std::string text = readFile(".env");
    const size_t at = text.find("API_PORT=");
    return at == std::string::npos ? 0 : std::stoi(text.substr(at + 9));
  };
  ASSERT_FALSE(tool({"init"}).err);
  EXPECT_GT(apiPort(), 0);
  EXPECT_NE(apiPort(), taken.port);

  // init keeps an existing .env, so the old one must go before a second port can be written.
  fs::remove(".env");
  preferredPort = HeldPort().port;  // free again once the listener is gone
  ASSERT_GT(preferredPort, 0);
  ASSERT_FALSE(tool({"init"}).err);
  EXPECT_EQ(apiPort(), preferredPort);
}

TEST_F(ToolTest, StepsSucceedOrFailByTheSwitch) {
  ASSERT_FALSE(tool({"init"}).err);
  struct Case {
    std::vector<std::string> args;
    std::string failSwitch;
    // No value means the step must succeed.
    std::optional<std::string> err;
  } cases[] = {
      {{"bootstrap"}, "", std::nullopt},
      {{"bootstrap", "--mode", "native"}, "", std::nullopt},
      {{"migrate"}, "", std::nullopt},
      {{"bootstrap"}, "bootstrap,migrate", "exit status 1"},
      {{"bootstrap", "--mode", "native"}, "bootstrap", "exit status 1"},
      {{"migrate"}, "bootstrap,migrate", "exit status 1"},
      {{"migrate"}, "bootstrap", std::nullopt},
      {{"no-such-command"}, "", "exit status 2"},
  };
  for (const auto& c : cases) {
    // The switch is a comma-separated list of steps: "bootstrap" alone leaves migrate working,
    // while "bootstrap,migrate" fails both. An empty value fails nothing.
    auto r = tool(c.args, {"VANTORIX_SIM_FAIL=" + c.failSwitch});
    EXPECT_EQ(r.err, c.err) << c.args[0] << " with " << c.failSwitch;
    EXPECT_FALSE(r.lines.empty()) << "steps always report something";
  }
  fs::remove(".env");
  auto r = tool({"bootstrap"});
  EXPECT_EQ(r.err, "exit status 1") << "bootstrap needs .env";
}

TEST_F(ToolTest, CreateTenantAddsALoginToTheServersState) {
  std::vector<std::string> args = {
      "create-tenant", "--email", "admin@acme.test", "--password", "pw-123", "--name", "admin"};
  auto r = tool(args);
  ASSERT_FALSE(r.err) << *r.err << " " << (r.lines.empty() ? "" : r.lines.back());

  // The same email a second time is refused with status 1, while a missing option below gives
  // status 2.
  auto again = tool(args);
  EXPECT_EQ(again.err, "exit status 1");
  ASSERT_FALSE(again.lines.empty());
  EXPECT_NE(again.lines.back().find("already exists"), std::string::npos);

  auto missing = tool({"create-tenant", "--email", "x@acme.test", "--name", "x"});
  EXPECT_EQ(missing.err, "exit status 2");
  EXPECT_NE(missing.lines.back().find("--password"), std::string::npos);

  // A server started later on that state lets the new admin in, and the demo too.
  sim::ServerOptions opts;
  // The same path env() hands to the tool, so this server loads what create-tenant saved.
  opts.statePath = dir + "/state.json";
  sim::Server server(opts);
  ASSERT_FALSE(server.StartInBackground());
  httplib::Client client("127.0.0.1", server.port());
  for (auto [email, password] :
       {std::pair{"admin@acme.test", "pw-123"}, {sim::kDemoEmail, sim::kDemoPassword}}) {
    json body = {{"email", email}, {"password", password}};
    auto res = client.Post("/api/tui/auth/login", body.dump(), "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << email;
  }
}

TEST_F(ToolTest, ServeAndWorkerRunDetachedUnderTheExpectedNames) {
  int port = 0;
  {
    sim::ServerOptions probe;  // borrow a free port, released again by Stop
    probe.statePath = dir + "/probe.json";
    sim::Server s(probe);
    ASSERT_FALSE(s.Start());
    port = s.port();
  }
  // DialTCP returns an error text, or nothing once connected, so ASSERT_TRUE demands that the
  // connection fails.
  ASSERT_TRUE(runner::DialTCP("127.0.0.1:" + std::to_string(port), std::chrono::seconds(2)))
      << "a server that never served must let go of its port";
  ASSERT_FALSE(tool({"init"}, {"VANTORIX_SIM_PORT=" + std::to_string(port)}).err);
  // Neither process is given VANTORIX_SIM_PORT, so the server has to take the port from .env.
  ASSERT_FALSE(runner::StartDetached(kTool, {"serve"}, env()));
  ASSERT_FALSE(runner::StartDetached(kTool, {"worker", "start"}, env()));

  // Starting with a text makes the loop run at least once; it ends at the first successful dial.
  std::optional<std::string> dial = "not tried";
  for (int i = 0; i < 300 && dial; ++i) {
    dial = runner::DialTCP("127.0.0.1:" + std::to_string(port), std::chrono::milliseconds(500));
    if (dial) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_FALSE(dial) << "server from `serve` should answer at the .env port: " << *dial;
  // It also stands in for the services that .env names, so health probes pass.
  std::string dotenv = readFile(".env");
  for (const char* key : {"DATABASE_URL=", "REDIS_URL=", "MINIO_ENDPOINT="}) {
    std::string line = dotenv.substr(dotenv.find(key));
    line = line.substr(0, line.find('\n'));
    std::string hostPort = line.substr(line.rfind("127.0.0.1:"));
    hostPort = hostPort.substr(0, hostPort.find('/'));
    EXPECT_EQ(runner::DialTCP(hostPort, std::chrono::seconds(2)), std::nullopt) << key;
  }

  std::vector<pid_t> servers, workers;
  // Detached processes may take a moment to show these command lines. Both lists are rebuilt in
  // each round, so nothing is counted twice.
  for (int i = 0; i < 300 && (servers.empty() || workers.empty()); ++i) {
    servers = findProcesses("uvicorn", marker);
    workers = findProcesses("celery -A vantorix worker", marker);
    if (servers.empty() || workers.empty())
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(servers.size(), 1u);
  EXPECT_EQ(workers.size(), 1u);
  for (pid_t pid : servers) kill(pid, SIGTERM);
  for (pid_t pid : workers) kill(pid, SIGTERM);

  // The worker ends on SIGTERM (it is no child of ours, so watch /proc).
  for (pid_t pid : workers) {
    std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    bool gone = false;
    for (int i = 0; i < 300 && !gone; ++i) {
      std::string s = readFile(stat);
      // An empty stat means the process is gone. ") Z" is the state field after the command name,
      // a zombie that has ended but has not been reaped, which counts as gone too.
      gone = s.empty() || s.find(") Z") != std::string::npos;
      if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(gone) << "worker " << pid << " still running";
  }
}

}  // namespace
