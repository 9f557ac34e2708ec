/*
 * Checks address parsing, settings, health checks and the shutdown against real sockets, folders
 * and shell scripts. The parsing tests compare whole results, so a stray map entry or leftover
 * character fails them. The network tests dial a Listener, whose port is known only once it has
 * been built. For the shutdown, SetUp narrows PATH to a temporary bin folder and enters the folder
 * above it; runShutdown then starts the scripts found there, and calls() reads back the command
 * lines they logged, in order.
 */
#include "services/health.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host_support.hpp"

namespace services {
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
    // Port 0 in the zeroed address asks the system for a free port, and getsockname writes the
    // chosen one back into addr. The chain keeps that order and stops at the first failure.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      ADD_FAILURE() << "cannot listen on loopback";
    }
    port_ = ntohs(addr.sin_port);
  }
  ~Listener() { Close(); }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    // The destructor calls Close again after a test has done so; without this reset it could close
    // a descriptor number that is in use again.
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
    // Binary mode keeps CRLF endings byte for byte, and the temporary stream closes with the
    // statement, so the content is complete before it is read.
    std::ofstream(path / name, std::ios::binary) << content;
  }
};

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
  // A line is trimmed as a whole, then split at its first =, and the halves are left alone: KEY
  // keeps its trailing space and TOKEN gets a=b=c. The second API_PORT replaces the first, and the
  // unended last line still counts.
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
  hosttest::ScopedEnv db("DATABASE_URL", "postgres://env:1");
  // Set here and removed below, so that a variable which is absent, not just empty, is covered
  // too; both appear in the map with an empty value.
  hosttest::ScopedEnv redis("REDIS_URL", "");
  hosttest::ScopedEnv minio("MINIO_ENDPOINT", "");
  hosttest::ScopedEnv host("API_HOST", "");
  hosttest::ScopedEnv port("API_PORT", "9999");
  ::unsetenv("REDIS_URL");
  EnvMap want = {{"DATABASE_URL", "postgres://env:1"}, {"REDIS_URL", ""}, {"MINIO_ENDPOINT", ""},
                 {"API_HOST", ""},                     {"API_PORT", "9999"}};
  EXPECT_EQ(loadEnv((dir.path / "missing.env").string()), want);
  // A folder cannot be read as a file either.
  EXPECT_EQ(loadEnv(dir.path.string()), want);
}

TEST(HealthChecks, TcpCheckReportsTheTargetOrTheDialError) {
  // The system completes connections to a listening socket by itself, so the dial succeeds
  // although nothing calls accept.
  Listener up;
  std::string target = "127.0.0.1:" + std::to_string(up.port());
  healthEntry ok = tcpCheck("Redis", "redis://" + target + "/0", "unused:1");
  EXPECT_EQ(ok.name, "Redis");
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.detail, target);
  EXPECT_GE(ok.ms, 0);

  // Binding and then closing gives a port where nothing listens any more, so the dial is refused
  // at once.
  Listener closed;
  std::string refused = "127.0.0.1:" + std::to_string(closed.port());
  closed.Close();
  healthEntry bad = tcpCheck("PostgreSQL", "", refused);
  EXPECT_FALSE(bad.ok);
  EXPECT_THAT(bad.detail, HasSubstr(refused));
  EXPECT_THAT(bad.detail, HasSubstr("connection refused"));

  // The address is not empty, so its missing port is an error and is not filled in from the
  // fallback.
  healthEntry noPort = tcpCheck("MinIO", "http://127.0.0.1/", "unused:1");
  EXPECT_FALSE(noPort.ok);
  EXPECT_THAT(noPort.detail, HasSubstr("missing port"));
}

TEST(HealthChecks, HttpCheckUsesLoopbackForWildcardHosts) {
  // It sends no reply, so an ok result means that connecting is enough. The backlog of 8 has room
  // for the four checks below.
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

// Without brackets the port would run into the address: ::1 with port 1 must be dialled as
// [::1]:1.
TEST(HealthChecks, HttpCheckBracketsAnIPv6Host) {
  // Nothing listens there: the address must only be well formed.
  healthEntry e = httpCheck("API", {{"API_HOST", "::1"}, {"API_PORT", "1"}});
  EXPECT_FALSE(e.ok);
  EXPECT_THAT(e.detail, HasSubstr("dial tcp [::1]:1: "));
}

// Runs the shutdown in a fresh folder whose only programs are recording stand-ins.
class RunShutdown : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    log_ = dir_.path / "calls.log";
    fs::create_directories(dir_.path / "bin");
    // Status 1 is what pkill gives when no process matched, and the tests expect no error from it.
    standIn("pkill", 1, "");
    path_.emplace("PATH", (dir_.path / "bin").string());
    fs::current_path(dir_.path);
  }
  void TearDown() override {
    // The working directory must move out before dir_ is destroyed, since that deletes the folder.
    fs::current_path(old_cwd_);
    path_.reset();
  }
  void standIn(const std::string& name, int status, const std::string& output) {
    fs::path p = dir_.path / "bin" / name;
    // The output text is the format of the script's printf, so a backslash and n passed in are
    // printed as a line break. Writing the same name again replaces the script. The log path is
    // absolute, so it holds from whatever folder the script is started in.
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
  std::optional<hosttest::ScopedEnv> path_;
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

TEST_F(RunShutdown, BothFailuresAreReportedWithTheirOutputOnOneRow) {
  standIn("docker", 1, "A\\n");
  standIn("docker-compose", 2, "  B\\n");
  dir_.write("vantorix/_data/infra/docker/docker-compose.services.yml", "services: {}\n");
  // Each line break turns into a space and nothing is trimmed: "A " and "  B " joined by " / "
  // give this spacing.
  EXPECT_EQ(runShutdown(), "compose down: A  /   B ");
  // The processes are still killed after both compose commands have failed.
  EXPECT_EQ(calls(),
            "docker compose -f vantorix/_data/infra/docker/docker-compose.services.yml down\n"
            "docker-compose -f vantorix/_data/infra/docker/docker-compose.services.yml down\n"
            "pkill -f uvicorn\npkill -f celery\n");
}

}  // namespace
}  // namespace services
