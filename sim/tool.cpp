#include "sim/tool.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "os/os.hpp"
#include "sim/state.hpp"

namespace sim {
namespace {

std::string env(const char* name, const std::string& fallback = "") {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

// VANTORIX_SIM_FAIL lists the commands that should fail, e.g. "bootstrap,migrate".
bool switchedToFail(const std::string& command) {
  std::stringstream list(env("VANTORIX_SIM_FAIL"));
  for (std::string item; std::getline(list, item, ',');)
    if (item == command || item == "all") return true;
  return false;
}

std::map<std::string, std::string> readDotEnv() {
  std::map<std::string, std::string> out;
  std::ifstream in(".env");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// The port of the console's default API address: an operator who runs init and
// sets nothing ends up with the server where the console looks first.
constexpr int kPreferredPort = 8080;

// Binds `port` (0: any) on `host` and lets it go again; the port it got, or 0.
int tryPort(const std::string& host, int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  // As the server binds: a connection of a past server waiting out its close
  // does not keep the next one off the port.
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1)
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int got = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    got = ntohs(a.sin_port);
  close(fd);
  return got;
}

int freePort(const std::string& host) {
  int port = tryPort(host, 0);
  return port ? port : kPreferredPort;
}

// The preferred port when nothing holds it, else a free one.
int apiPort(const std::string& host) {
  int preferred = std::atoi(env("VANTORIX_SIM_PREFERRED_PORT", std::to_string(kPreferredPort)).c_str());
  if (preferred > 0 && preferred <= 65535 && tryPort(host, preferred) == preferred) return preferred;
  return freePort(host);
}

int fail(const std::string& message, int status = 1) {
  std::cout << "error: " << message << std::endl;
  return status;
}

int usage(int status) {
  (status ? std::cerr : std::cout)
      << "usage: vantorix <command>\n"
         "\n"
         "A stand-in for the Vantorix command-line tool.\n"
         "\n"
         "  init                      write .env for a local installation\n"
         "  bootstrap [--mode native] get PostgreSQL, Redis and MinIO ready\n"
         "  migrate                   migrate the database\n"
         "  create-tenant --email E --password P --name N\n"
         "                            create the first admin account\n"
         "  serve                     run the API server at API_HOST:API_PORT of .env\n"
         "  worker start              run the background worker\n"
         "\n"
         "Environment: VANTORIX_SIM_HOST, VANTORIX_SIM_PORT (init), VANTORIX_SIM_PREFERRED_PORT\n"
         "(init's API port when free, default 8080), VANTORIX_SIM_STATE (state file, default "
      << kDefaultStatePath
      << "), VANTORIX_SIM_SERVER (server program),\n"
         "VANTORIX_SIM_FAIL (commands that fail, e.g. bootstrap,migrate), VANTORIX_SIM_GOAL_SECONDS\n"
         "(serve: how long a goal's job runs, see vantorix-sim-server --goal-seconds).\n";
  return status;
}

int init() {
  std::cout << "Preparing a local installation" << std::endl;
  if (switchedToFail("init")) return fail("cannot write .env: simulated failure");
  if (exists(".env")) {
    std::cout << ".env already exists; left unchanged" << std::endl;
    return 0;
  }
  std::string host = env("VANTORIX_SIM_HOST", "127.0.0.1");
  std::string port = env("VANTORIX_SIM_PORT");
  if (port.empty()) port = std::to_string(apiPort(host));
  // The services get free ports too, so "serve" can stand in for them without
  // clashing with real ones on this machine.
  std::ofstream out(".env");
  out << "# Local installation (stand-in)\n"
      << "DATABASE_URL=postgresql+asyncpg://vantorix:vantorix@127.0.0.1:" << freePort(host)
      << "/vantorix\n"
      << "REDIS_URL=redis://127.0.0.1:" << freePort(host) << "/0\n"
      << "MINIO_ENDPOINT=127.0.0.1:" << freePort(host) << "\n"
      << "API_HOST=" << host << "\nAPI_PORT=" << port << "\n";
  if (!out.flush()) return fail("cannot write .env");
  std::cout << "Wrote .env (API server at " << host << ":" << port << ")" << std::endl;
  return 0;
}

int bootstrap(const std::vector<std::string>& args) {
  bool native = args.size() >= 2 && args[0] == "--mode" && args[1] == "native";
  if (!args.empty() && !native && !(args.size() == 2 && args[0] == "--mode" && args[1] == "docker"))
    return fail("bootstrap: unknown arguments (expected --mode native or --mode docker)", 2);
  if (!exists(".env")) return fail(".env not found in current directory; run: vantorix init");
  auto vars = readDotEnv();
  if (native)
    std::cout << "Polling PostgreSQL, Redis and MinIO every 2s (90s timeout)" << std::endl;
  else
    std::cout << "Starting postgres, redis and minio with docker compose" << std::endl;
  if (switchedToFail("bootstrap")) {
    std::cout << "PostgreSQL at " << vars["DATABASE_URL"] << ": connection refused" << std::endl;
    return fail("services did not become ready (simulated failure)");
  }
  std::cout << "PostgreSQL ready\nRedis ready\nMinIO ready\nBootstrap complete" << std::endl;
  return 0;
}

int migrate() {
  std::cout << "Running migrations" << std::endl;
  std::cout << "  applying 0001_initial ... ok" << std::endl;
  if (switchedToFail("migrate")) {
    std::cout << "  applying 0002_agent_teams ... FAILED" << std::endl;
    return fail("relation \"agent_teams\" already exists (simulated failure)");
  }
  std::cout << "  applying 0002_agent_teams ... ok\n  applying 0003_jobs ... ok\n"
               "Database is up to date"
            << std::endl;
  return 0;
}

int createTenant(const std::vector<std::string>& args) {
  std::map<std::string, std::string> opts;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if ((a == "--email" || a == "--password" || a == "--name") && i + 1 < args.size())
      opts[a.substr(2)] = args[++i];
    else
      return fail("create-tenant: unexpected argument " + a, 2);
  }
  for (const char* key : {"email", "password", "name"})
    if (opts[key].empty()) return fail(std::string("create-tenant: --") + key + " is required", 2);
  if (switchedToFail("create-tenant")) return fail("database is not reachable (simulated failure)");
  StateFile state(env("VANTORIX_SIM_STATE", kDefaultStatePath));
  if (auto e = state.Open(false)) return fail(*e);
  Error added;
  if (auto e = state.Update([&](json& s) {
        added = AddAccount(s, opts["email"], opts["password"], opts["name"]);
        return !added;
      }))
    return fail(*e);
  if (added) return fail(*added);
  std::cout << "Created tenant and admin account " << opts["email"] << std::endl;
  return 0;
}

// The port of a loopback service address such as "redis://127.0.0.1:6379/0", or "".
std::string loopbackPort(std::string url) {
  if (size_t scheme = url.find("://"); scheme != std::string::npos) url = url.substr(scheme + 3);
  if (size_t at = url.find('@'); at != std::string::npos) url = url.substr(at + 1);
  url = url.substr(0, url.find('/'));
  size_t colon = url.rfind(':');
  if (colon == std::string::npos) return "";
  std::string host = url.substr(0, colon), port = url.substr(colon + 1);
  if (host != "127.0.0.1" && host != "localhost") return "";
  if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos) return "";
  return port;
}

std::string serverProgram() {
  if (std::string s = env("VANTORIX_SIM_SERVER"); !s.empty()) return s;
  std::string self = os::SelfExecutable().value_or("");
  return self.substr(0, self.rfind('/') + 1) + "vantorix-sim-server";
}

// Becomes the server, with "uvicorn" in its command line as process lists expect.
int serve() {
  if (switchedToFail("serve")) return fail("address already in use (simulated failure)");
  auto vars = readDotEnv();
  std::string host = vars["API_HOST"].empty() ? "127.0.0.1" : vars["API_HOST"];
  std::string port = vars["API_PORT"].empty() ? "8080" : vars["API_PORT"];
  std::string program = serverProgram();
  std::string state = env("VANTORIX_SIM_STATE", kDefaultStatePath);
  std::cout << "Starting API server on " << host << ":" << port << std::endl;
  std::vector<std::string> args = {
      "vantorix-sim-server (uvicorn)", "--host", host, "--port", port, "--state", state};
  for (const char* key : {"DATABASE_URL", "REDIS_URL", "MINIO_ENDPOINT"})
    if (std::string p = loopbackPort(vars[key]); !p.empty()) {
      args.push_back("--stub-port");
      args.push_back(p);
    }
  if (std::string n = env("VANTORIX_SIM_GOAL_SECONDS", ""); !n.empty()) {
    args.push_back("--goal-seconds");
    args.push_back(n);
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  return fail("cannot run " + program + ": " + std::strerror(errno));
}

int workerStart() {
  if (switchedToFail("worker")) return fail("cannot connect to broker (simulated failure)");
  std::string self = os::SelfExecutable().value_or("");
  std::vector<std::string> args = {"celery", "-A", "vantorix", "worker", "--loglevel=info"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(self.c_str(), argv.data());
  return fail("cannot start worker: " + std::string(std::strerror(errno)));
}

// The worker does nothing but wait to be told to stop.
int workerLoop() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  std::cout << "worker ready (stand-in); waiting for SIGTERM" << std::endl;
  int sig = 0;
  sigwait(&set, &sig);
  std::cout << "worker stopping" << std::endl;
  return 0;
}

}  // namespace

int ToolMain(const std::vector<std::string>& argv) {
  std::string self = argv.empty() ? "" : argv[0];
  if (self.substr(self.rfind('/') + 1) == "celery") return workerLoop();
  if (argv.size() < 2) return usage(2);
  const std::string& cmd = argv[1];
  std::vector<std::string> rest(argv.begin() + 2, argv.end());
  if (cmd == "--help" || cmd == "-h" || cmd == "help") return usage(0);
  if (cmd == "init") return init();
  if (cmd == "bootstrap") return bootstrap(rest);
  if (cmd == "migrate") return migrate();
  if (cmd == "create-tenant") return createTenant(rest);
  if (cmd == "serve") return serve();
  if (cmd == "worker" && rest.size() == 1 && rest[0] == "start") return workerStart();
  std::cerr << "vantorix: unknown command: " << cmd << "\n\n";
  return usage(2);
}

}  // namespace sim
