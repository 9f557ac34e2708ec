#include "ui/dashboard.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui/styles.hpp"
#include "ui/ui_test_support.hpp"

namespace ui {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A listening socket on 127.0.0.1 with a port chosen by the system.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      ADD_FAILURE() << "cannot listen on loopback";
    }
    port_ = ntohs(addr.sin_port);
  }
  ~Listener() { Close(); }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A fresh folder, removed afterwards.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "vx-dash-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path); }
  void write(const std::string& name, const std::string& content) const {
    fs::create_directories((path / name).parent_path());
    std::ofstream(path / name, std::ios::binary) << content;
  }
};

term::Msg key(const std::string& name) { return term::KeyMsg{name}; }
std::string header() { return StyleHeader.Render("  Platform Health") + "\n\n"; }

TEST(ExtractHost, TargetsFromServiceAddresses) {
  struct Case {
    std::string raw, want;
  } cases[] = {
      {"", "fallback:1"},
      {"postgresql+psycopg2://user:pw@db.local:5433/vantorix", "db.local:5433"},
      {"postgresql+asyncpg://u:p@10.0.0.5:5432/x", "10.0.0.5:5432"},
      {"postgresql://u@h:1/db?sslmode=disable", "h:1"},
      {"postgres://h:5432", "h:5432"},
      {"redis://cache:6379/0", "cache:6379"},
      {"redis://:secret@cache:6380/2", "cache:6380"},
      {"http://minio:9000/bucket", "minio:9000"},
      {"https://a@b@c:1/d/e", "b@c:1"},
      {"minio:9000", "minio:9000"},
      {"localhost", "localhost"},
      // Only one prefix is removed, and quotes stay, so a quoted URL keeps its scheme.
      {"\"redis://r:1/0\"", "\"redis:"},
      {"postgresql+asyncpg://redis://x:1", "redis:"},
  };
  for (const Case& c : cases) EXPECT_EQ(extractHost(c.raw, "fallback:1"), c.want) << c.raw;
}

TEST(LoadEnv, ReadsTheFileAsWritten) {
  TempDir dir;
  dir.write(".env",
            "# comment\r\n"
            "\r\n"
            "DATABASE_URL=postgresql://u:p@db:5432/v\r\n"
            "   REDIS_URL=\"redis://r:6379/0\"   \n"
            "no equals sign here\n"
            "TOKEN=a=b=c\n"
            "KEY = spaced value # not a comment\n"
            "  # indented comment\n"
            "API_PORT=1\n"
            "API_PORT=2\n"
            "=empty key\n"
            "EMPTY=");
  EnvMap env = loadEnv((dir.path / ".env").string());
  EnvMap want = {
      {"DATABASE_URL", "postgresql://u:p@db:5432/v"},
      {"REDIS_URL", "\"redis://r:6379/0\""},
      {"TOKEN", "a=b=c"},
      {"KEY ", " spaced value # not a comment"},
      {"API_PORT", "2"},
      {"", "empty key"},
      {"EMPTY", ""},
  };
  EXPECT_EQ(env, want);
}

TEST(LoadEnv, WithoutAFileTheFiveVariablesComeFromTheEnvironment) {
  TempDir dir;
  uitest::ScopedEnv db("DATABASE_URL", "postgres://env:1");
  uitest::ScopedEnv redis("REDIS_URL", "");
  uitest::ScopedEnv minio("MINIO_ENDPOINT", "");
  uitest::ScopedEnv host("API_HOST", "");
  uitest::ScopedEnv port("API_PORT", "9999");
  ::unsetenv("REDIS_URL");
  EnvMap want = {{"DATABASE_URL", "postgres://env:1"}, {"REDIS_URL", ""}, {"MINIO_ENDPOINT", ""},
                 {"API_HOST", ""},                     {"API_PORT", "9999"}};
  EXPECT_EQ(loadEnv((dir.path / "missing.env").string()), want);
  // A folder cannot be read as a file either.
  EXPECT_EQ(loadEnv(dir.path.string()), want);
}

TEST(HealthChecks, TcpCheckReportsTheTargetOrTheDialError) {
  Listener up;
  std::string target = "127.0.0.1:" + std::to_string(up.port());
  healthEntry ok = tcpCheck("Redis", "redis://" + target + "/0", "unused:1");
  EXPECT_EQ(ok.name, "Redis");
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.detail, target);
  EXPECT_GE(ok.ms, 0);

  Listener closed;
  std::string refused = "127.0.0.1:" + std::to_string(closed.port());
  closed.Close();
  healthEntry bad = tcpCheck("PostgreSQL", "", refused);
  EXPECT_FALSE(bad.ok);
  EXPECT_THAT(bad.detail, HasSubstr(refused));
  EXPECT_THAT(bad.detail, HasSubstr("connection refused"));

  healthEntry noPort = tcpCheck("MinIO", "http://127.0.0.1/", "unused:1");
  EXPECT_FALSE(noPort.ok);
  EXPECT_THAT(noPort.detail, HasSubstr("missing port"));
}

TEST(HealthChecks, HttpCheckUsesLoopbackForWildcardHosts) {
  Listener api;
  std::string port = std::to_string(api.port());
  for (const char* host : {"0.0.0.0", "", "::"}) {
    healthEntry e = httpCheck("API", {{"API_HOST", host}, {"API_PORT", port}});
    EXPECT_TRUE(e.ok) << host << ": " << e.detail;
    EXPECT_EQ(e.detail, "http://localhost:" + port) << host;
  }
  healthEntry schemed = httpCheck("API", {{"API_HOST", "http://127.0.0.1"}, {"API_PORT", port}});
  EXPECT_TRUE(schemed.ok) << schemed.detail;
  EXPECT_EQ(schemed.detail, "http://127.0.0.1:" + port);
}

TEST(HealthChecks, HttpCheckBracketsAnIPv6Host) {
  // Nothing listens there: the address must only be well formed.
  healthEntry e = httpCheck("API", {{"API_HOST", "::1"}, {"API_PORT", "1"}});
  EXPECT_FALSE(e.ok);
  EXPECT_THAT(e.detail, HasSubstr("dial tcp [::1]:1: "));
}

TEST(DashboardView, BeforeTheFirstResultOnlyTheHeaderAndCheckingShow) {
  DashboardModel m;
  EXPECT_EQ(m.View(), header() + "  Checking services…\n");
}

TEST(DashboardView, RowsShowMillisecondsOnlyFromOneUp) {
  DashboardModel m;
  const auto stamp = uitest::localTime(2024, 3, 1, 13, 5, 9);
  m.now = [stamp] { return stamp; };
  EXPECT_FALSE(m.Update(healthResultMsg{{{"PostgreSQL", true, "db:5432", 0},
                                          {"Redis", false, "dial tcp r:1: connect: connection\x1b[2J refused", 2000},
                                          {"API", true, "http://localhost:8080", 1}}}));
  EXPECT_EQ(m.lastRun, stamp);
  EXPECT_EQ(m.View(),
            header() +
                "  ✓  PostgreSQL     db:5432\n"
            "  ✗  Redis          dial tcp r:1: connect: connection refused (2000ms)\n"
            "  ✓  API            http://localhost:8080 (1ms)\n"
            "\n  Last checked: 13:05:09"
            "\n\n  S: Shutdown all services");

  // A later result replaces the whole list.
  m.Update(healthResultMsg{{{"MinIO", true, "m:9000", 0}}});
  EXPECT_EQ(m.entries.size(), 1u);
}

TEST(DashboardShutdown, KeysDriveTheConfirmation) {
  struct Case {
    std::string key;
    bool starts;
  } confirming[] = {{"y", true}, {"Y", true}, {"n", false}, {"esc", false}, {"q", false}, {"enter", false}, {"yes", false}};
  for (const Case& c : confirming) {
    DashboardModel m;
    m.shutdownStatus = "all services stopped";
    EXPECT_FALSE(m.Update(key("s"))) << "lower-case s does nothing";
    EXPECT_FALSE(m.confirmDown);
    EXPECT_FALSE(m.Update(key("S")));
    ASSERT_TRUE(m.confirmDown);
    m.entries = {{"Redis", true, "r:1", 0}};
    EXPECT_THAT(m.View(), ::testing::EndsWith("  ⚠ Stop all services? (y/n)"));

    term::Cmd cmd = m.Update(key(c.key));
    EXPECT_FALSE(m.confirmDown) << c.key;
    EXPECT_EQ(static_cast<bool>(cmd), c.starts) << c.key;
    EXPECT_EQ(m.shutdownStatus, c.starts ? "stopping…" : "all services stopped") << c.key;
    if (c.starts) {
      EXPECT_THAT(m.View(), ::testing::EndsWith("  ✓ stopping…"));
    }
  }
}

// A second S, y while the first shutdown is still stopping ran two compose downs at once.
TEST(DashboardShutdown, AnotherStartsOnlyOnceTheRunningOneHasEnded) {
  DashboardModel m;
  m.Update(key("S"));
  ASSERT_TRUE(m.Update(key("y")));
  for (const char* k : {"S", "y"}) {
    EXPECT_FALSE(m.Update(key(k))) << k;
    EXPECT_FALSE(m.confirmDown) << k;
  }
  EXPECT_EQ(m.shutdownStatus, "stopping…");

  for (const std::optional<std::string>& outcome : {std::optional<std::string>{}, std::optional<std::string>{"x"}}) {
    m.Update(shutdownResultMsg{outcome});
    m.Update(key("S"));
    EXPECT_TRUE(m.Update(key("y"))) << "after " << m.shutdownStatus;
  }
}

TEST(DashboardShutdown, ResultsSetTheStatusLine) {
  DashboardModel m;
  m.entries = {{"Redis", true, "r:1", 0}};
  m.Update(shutdownResultMsg{"compose down: A\n / B\n"});
  EXPECT_EQ(m.shutdownStatus, "error: compose down: A\n / B\n");
  EXPECT_THAT(m.View(), HasSubstr("\n\n  error: compose down: A"));
  m.Update(shutdownResultMsg{});
  EXPECT_EQ(m.shutdownStatus, "all services stopped");
  EXPECT_THAT(m.View(), ::testing::EndsWith("  ✓ all services stopped"));
}

// With a silent name server every check took seconds, and a new one every tick piled up.
TEST(HealthChecks, OneRunsAtATime) {
  DashboardModel m;
  EXPECT_TRUE(m.Init());
  EXPECT_FALSE(m.check()) << "the first is still running";
  m.Update(healthResultMsg{{{"Redis", true, "r:1", 0}}});
  EXPECT_TRUE(m.check());
  EXPECT_FALSE(m.check());
}

// Runs the shutdown in a fresh folder whose only programs are recording stand-ins.
class RunShutdown : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    log_ = dir_.path / "calls.log";
    fs::create_directories(dir_.path / "bin");
    standIn("pkill", 1, "");
    path_.emplace("PATH", (dir_.path / "bin").string());
    fs::current_path(dir_.path);
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    path_.reset();
  }
  void standIn(const std::string& name, int status, const std::string& output) {
    fs::path p = dir_.path / "bin" / name;
    std::ofstream(p) << "#!/bin/sh\necho \"" << name << " $*\" >> '" << log_.string() << "'\nprintf '" << output
                     << "'\nexit " << status << "\n";
    fs::permissions(p, fs::perms::owner_all);
  }
  std::string calls() const {
    std::ifstream in(log_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  TempDir dir_;
  fs::path log_;
  fs::path old_cwd_;
  std::optional<uitest::ScopedEnv> path_;
};

TEST_F(RunShutdown, WithoutAComposeFileOnlyTheProcessesAreKilled) {
  standIn("docker", 0, "");
  standIn("docker-compose", 0, "");
  EXPECT_EQ(runShutdown(), std::nullopt);
  EXPECT_EQ(calls(), "pkill -f uvicorn\npkill -f celery\n");
}

TEST_F(RunShutdown, DockerComposeStandsInWhenDockerFails) {
  standIn("docker", 1, "A\\n");
  standIn("docker-compose", 0, "stopped\\n");
  // Only the first existing candidate is used.
  dir_.write("vantorix/_data/infra/docker/docker-compose.services.yml", "services: {}\n");
  dir_.write("docker-compose.services.yml", "services: {}\n");
  EXPECT_EQ(runShutdown(), std::nullopt);
  EXPECT_EQ(calls(),
            "docker compose -f docker-compose.services.yml down\n"
            "docker-compose -f docker-compose.services.yml down\n"
            "pkill -f uvicorn\npkill -f celery\n");
}

TEST_F(RunShutdown, BothFailuresAreReportedWithTheirRawOutput) {
  standIn("docker", 1, "A\\n");
  standIn("docker-compose", 2, "  B\\n");
  dir_.write("vantorix/_data/infra/docker/docker-compose.services.yml", "services: {}\n");
  EXPECT_EQ(runShutdown(), "compose down: A\n /   B\n");
  EXPECT_EQ(calls(),
            "docker compose -f vantorix/_data/infra/docker/docker-compose.services.yml down\n"
            "docker-compose -f vantorix/_data/infra/docker/docker-compose.services.yml down\n"
            "pkill -f uvicorn\npkill -f celery\n");

  // The command yields the same error as its message.
  term::Msg msg = doShutdown()();
  ASSERT_NE(term::As<shutdownResultMsg>(msg), nullptr);
  EXPECT_EQ(term::As<shutdownResultMsg>(msg)->err, "compose down: A\n /   B\n");
}

}  // namespace
}  // namespace ui
