/*
 * Turns address settings into timed TCP dials, one row per service, and stops the services through
 * docker compose and pkill. loadEnv builds a plain map, checkHealth picks the addresses out of it,
 * and each check reduces its address to a dialable target, with a default from os::defaults for a
 * blank one, before probe dials it. An ok row shows only that the port accepted a connection: no
 * request is sent over it. Nothing is kept between calls, so a check is as fresh as the map it is
 * given.
 */
#include "services/health.hpp"

#include <chrono>
#include <cstdlib>
#include <sstream>

#include "os/defaults.hpp"
#include "os/os.hpp"
#include "runner/runner.hpp"
#include "text/clean.hpp"
#include "text/trim.hpp"

namespace services {

namespace {

// The limit is for one dial; checkHealth makes four in turn, so it can be spent four times over.
constexpr std::chrono::seconds kDialTimeout{2};

// A key that is absent and one that is blank both give "", so callers need a single empty() test
// before using a default.
std::string lookup(const EnvMap& env, const std::string& key) {
  auto it = env.find(key);
  return it == env.end() ? "" : it->second;
}

bool hasPrefix(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

// Dials `address` and reports the row; `shown` is the detail on success.
healthEntry probe(const std::string& name, const std::string& address, const std::string& shown) {
  // The steady clock keeps a change of the system time from distorting `ms`, which is reported for
  // failed dials too.
  auto start = std::chrono::steady_clock::now();
  runner::Error err = runner::DialTCP(address, kDialTimeout);
  auto elapsed = std::chrono::steady_clock::now() - start;
  int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  if (err) return {text::CleanLine(name), false, text::CleanLine(*err), ms};
  return {text::CleanLine(name), true, text::CleanLine(shown), ms};
}

}  // namespace

EnvMap loadEnv() { return loadEnv(envFile); }

EnvMap loadEnv(const std::string& path) {
  // A failed read of any kind (a folder included) counts as no file.
  const os::FileText file = os::ReadFile(path);
  if (file.status != os::FileText::Status::ok) {
    EnvMap env;
    // All five keys are set here, blank when the variable is unset; the file branch holds only the
    // keys the file names.
    for (const char* key : {"DATABASE_URL", "REDIS_URL", "MINIO_ENDPOINT", "API_HOST", "API_PORT"}) {
      const char* v = std::getenv(key);
      env[key] = v ? v : "";
    }
    return env;
  }
  EnvMap env;
  std::istringstream content(file.text);
  std::string line;
  while (std::getline(content, line, '\n')) {
    line = text::TrimSpace(line);
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    env[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return env;
}

bool envFileMissing() { return os::Missing(envFile); }

std::string extractHost(const std::string& rawURL, const std::string& fallback) {
  if (rawURL.empty()) return fallback;
  std::string rest = rawURL;
  for (const char* prefix : {"postgresql+psycopg2://", "postgresql+asyncpg://", "postgresql://", "postgres://",
                             "redis://", "http://", "https://"}) {
    if (hasPrefix(rest, prefix)) {
      rest.erase(0, std::string(prefix).size());
      break;
    }
  }
  if (size_t at = rest.find('@'); at != std::string::npos) rest.erase(0, at + 1);
  if (size_t slash = rest.find('/'); slash != std::string::npos) rest.erase(slash);
  return rest;
}

healthEntry tcpCheck(const std::string& name, const std::string& urlStr, const std::string& fallback) {
  std::string host = extractHost(urlStr, fallback);
  return probe(name, host, host);
}

healthEntry httpCheck(const std::string& name, const EnvMap& env) {
  std::string apiHost = lookup(env, "API_HOST");
  // A wildcard address says where the server listens, not where to reach it, so the local default
  // is dialed instead.
  if (apiHost.empty() || apiHost == "0.0.0.0" || apiHost == "::") apiHost = os::defaults::kServicesHost;
  if (hasPrefix(apiHost, "http://")) {
    apiHost.erase(0, 7);
  } else if (hasPrefix(apiHost, "https://")) {
    apiHost.erase(0, 8);
  }
  std::string port = lookup(env, "API_PORT");
  if (port.empty()) port = os::defaults::kAPIPort;
  // An IPv6 address takes brackets before its port.
  const bool ipv6 = apiHost.find(':') != std::string::npos && apiHost.front() != '[';
  // "::1" with port 8000 becomes "[::1]:8000"; a host already in brackets is left alone.
  const std::string tcpAddr = ipv6 ? "[" + apiHost + "]:" + port : apiHost + ":" + port;
  return probe(name, tcpAddr, "http://" + tcpAddr);
}

std::vector<healthEntry> checkHealth(const EnvMap& env) {
  const std::string host = std::string(os::defaults::kServicesHost) + ":";
  return {
      tcpCheck("PostgreSQL", lookup(env, "DATABASE_URL"), host + os::defaults::kPostgresPort),
      tcpCheck("Redis", lookup(env, "REDIS_URL"), host + os::defaults::kRedisPort),
      tcpCheck("MinIO", lookup(env, "MINIO_ENDPOINT"), host + os::defaults::kMinIOPort),
      httpCheck("API", env),
  };
}

static std::optional<std::string> shutdownRaw(ProgramRuns* ran) {
  std::optional<std::string> composeErr;
  for (const char* path : composePaths) {
    if (!os::Exists(path)) continue;
    runner::Output first = runCombinedRecorded("docker", {"compose", "-f", path, "down"}, ran);
    if (first.err) {
      // The standalone program is tried after any failure of the plugin form; an error is kept
      // only when both fail, with both texts.
      runner::Output second = runCombinedRecorded("docker-compose", {"-f", path, "down"}, ran);
      if (second.err) composeErr = "compose down: " + first.text + " / " + second.text;
    }
    break;
  }
  // The host processes outlive compose; missing ones are not an error.
  runCombinedRecorded("pkill", {"-f", "uvicorn"}, ran);
  runCombinedRecorded("pkill", {"-f", "celery"}, ran);
  return composeErr;
}

Failure runShutdown(ProgramRuns* ran) { return cleaned(shutdownRaw(ran)); }

}  // namespace services
