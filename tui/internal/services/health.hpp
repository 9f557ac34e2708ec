// The Dashboard's host work: the service addresses of .env, TCP probes of each
// service and the shutdown of them all.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "services/ran.hpp"

namespace services {

// Names and details come from .env and the network: cleaned as the check ends.
struct healthEntry {
  text::Line name;
  bool ok = false;
  text::Line detail;
  int ms = 0;
};

using EnvMap = std::map<std::string, std::string>;

// Where the service addresses are: in the current folder.
inline constexpr const char* envFile = ".env";
// Reads envFile, or the five variables from the environment when it cannot be read.
EnvMap loadEnv();
// The same for the file at `path`.
EnvMap loadEnv(const std::string& path);
// The system says there is no envFile (any other failure to look is not "missing").
bool envFileMissing();

// The dialable target of a service address: scheme, credentials and path removed.
std::string extractHost(const std::string& rawURL, const std::string& fallback);
healthEntry tcpCheck(const std::string& name, const std::string& urlStr, const std::string& fallback);
// A TCP probe of API_HOST:API_PORT, reported as an http address.
healthEntry httpCheck(const std::string& name, const EnvMap& env);
// PostgreSQL, Redis, MinIO and the API server, probed one after the other.
std::vector<healthEntry> checkHealth(const EnvMap& env);

// Tried in order, relative to the current folder; only the first that exists is used.
inline const std::array<const char*, 2> composePaths = {
    "docker-compose.services.yml", "vantorix/_data/infra/docker/docker-compose.services.yml"};
// Compose down, then the API server and worker processes; returns the compose
// error. The programs run are added to `ran`.
Failure runShutdown(ProgramRuns* ran = nullptr);

}  // namespace services
