#include "ui/dashboard.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <sstream>

#include <fmt/format.h>

#include "os/os.hpp"
#include "runner/runner.hpp"
#include "style/style.hpp"
#include "text/sanitize.hpp"
#include "ui/messages.hpp"
#include "ui/shared.hpp"
#include "ui/styles.hpp"

namespace ui {

namespace {

constexpr const char* kLoopback = "localhost";
constexpr std::chrono::seconds kDialTimeout{2};
constexpr const char* kStopping = "stopping…";

std::string lookup(const EnvMap& env, const std::string& key) {
  auto it = env.find(key);
  return it == env.end() ? "" : it->second;
}

bool hasPrefix(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

// Dials `address` and reports the row; `shown` is the detail on success.
healthEntry probe(const std::string& name, const std::string& address, const std::string& shown) {
  auto start = std::chrono::steady_clock::now();
  runner::Error err = runner::DialTCP(address, kDialTimeout);
  auto elapsed = std::chrono::steady_clock::now() - start;
  int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  if (err) return {name, false, *err, ms};
  return {name, true, shown, ms};
}

}  // namespace

EnvMap loadEnv() { return loadEnv(".env"); }

EnvMap loadEnv(const std::string& path) {
  // A failed read of any kind (a folder included) counts as no file.
  const os::FileText file = os::ReadFile(path);
  if (file.status != os::FileText::Status::ok) {
    EnvMap env;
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
    line = trimSpace(line);
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    env[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return env;
}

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
  if (apiHost.empty() || apiHost == "0.0.0.0" || apiHost == "::") apiHost = kLoopback;
  if (hasPrefix(apiHost, "http://")) {
    apiHost.erase(0, 7);
  } else if (hasPrefix(apiHost, "https://")) {
    apiHost.erase(0, 8);
  }
  std::string port = lookup(env, "API_PORT");
  if (port.empty()) port = "8080";
  // An IPv6 address takes brackets before its port.
  const bool ipv6 = apiHost.find(':') != std::string::npos && apiHost.front() != '[';
  std::string tcpAddr = ipv6 ? fmt::format("[{}]:{}", apiHost, port) : fmt::format("{}:{}", apiHost, port);
  return probe(name, tcpAddr, fmt::format("http://{}", tcpAddr));
}

term::Cmd doHealthCheck(EnvMap env) {
  return [env = std::move(env)]() -> term::Msg {
    std::string lo = kLoopback;
    healthResultMsg msg;
    msg.results.push_back(tcpCheck("PostgreSQL", lookup(env, "DATABASE_URL"), lo + ":5432"));
    msg.results.push_back(tcpCheck("Redis", lookup(env, "REDIS_URL"), lo + ":6379"));
    msg.results.push_back(tcpCheck("MinIO", lookup(env, "MINIO_ENDPOINT"), lo + ":9000"));
    msg.results.push_back(httpCheck("API", env));
    return msg;
  };
}

std::optional<std::string> runShutdown() {
  std::optional<std::string> composeErr;
  for (const char* path : composePaths) {
    struct stat st {};
    if (::stat(path, &st) != 0) continue;
    runner::Output first = runner::RunCombined("docker", {"compose", "-f", path, "down"});
    if (first.err) {
      runner::Output second = runner::RunCombined("docker-compose", {"-f", path, "down"});
      if (second.err) composeErr = fmt::format("compose down: {} / {}", first.text, second.text);
    }
    break;
  }
  // The host processes outlive compose; missing ones are not an error.
  runner::RunCombined("pkill", {"-f", "uvicorn"});
  runner::RunCombined("pkill", {"-f", "celery"});
  return composeErr;
}

term::Cmd doShutdown() {
  return []() -> term::Msg { return shutdownResultMsg{runShutdown()}; };
}

DashboardModel NewDashboardModel() {
  DashboardModel m;
  m.env = loadEnv();
  return m;
}

term::Cmd DashboardModel::check() {
  if (checking) return {};
  checking = true;
  return doHealthCheck(env);
}

term::Cmd DashboardModel::Update(const term::Msg& msg) {
  if (const auto* s = term::As<tabShownMsg>(msg)) {
    shown = s->tab == tabDashboard;
    return {};
  }
  if (term::As<tickMsg>(msg)) return shown ? check() : term::Cmd{};
  // Another account may have other services running.
  if (term::As<sessionMsg>(msg)) return check();
  if (auto* r = term::As<healthResultMsg>(msg)) {
    checking = false;
    entries = r->results;
    // Targets and error texts come from .env and the network: cleaned once, not every frame.
    for (healthEntry& e : entries) {
      e.name = text::Sanitize(e.name);
      e.detail = text::Sanitize(e.detail);
    }
    lastRun = now();
    return {};
  }
  if (auto* r = term::As<shutdownResultMsg>(msg)) {
    shutdownStatus = r->err ? fmt::format("error: {}", text::Sanitize(*r->err)) : "all services stopped";
    return {};
  }
  auto* key = term::As<term::KeyMsg>(msg);
  if (!key) return {};
  if (confirmDown) {
    confirmDown = false;
    if (key->name == "y" || key->name == "Y") {
      shutdownStatus = kStopping;
      return doShutdown();
    }
    return {};
  }
  // One shutdown at a time: another starts only once this one has ended.
  if (key->name == "S" && shutdownStatus != kStopping) confirmDown = true;
  return {};
}

std::string DashboardModel::View() const {
  std::string out = StyleHeader.Render("  Platform Health") + "\n\n";
  if (entries.empty()) return out + StyleMuted.Render("  Checking services…") + "\n";

  for (const healthEntry& e : entries) {
    std::string icon = e.ok ? StyleOK.Render("✓") : StyleError.Render("✗");
    std::string detail = e.ms >= 1 ? fmt::format("{} ({}ms)", e.detail, e.ms) : e.detail;
    out += "  " + icon + "  " + style::padRight(e.name, 14) + " " + StyleMuted.Render(detail) + "\n";
  }
  if (lastRun != std::chrono::system_clock::time_point{}) {
    out += "\n" + StyleMuted.Render("  Last checked: " + clockText(lastRun));
  }
  out += "\n\n";

  if (confirmDown) return out + StyleError.Render("  ⚠ Stop all services? (y/n)");
  if (hasPrefix(shutdownStatus, "error")) return out + StyleError.Render("  " + shutdownStatus);
  if (!shutdownStatus.empty()) return out + StyleOK.Render("  ✓ " + shutdownStatus);
  return out + StyleMuted.Render("  S: Shutdown all services");
}

}  // namespace ui
