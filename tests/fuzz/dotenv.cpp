// Reading .env the way the Dashboard does, and drawing what it makes of the
// addresses: every line gives at most one variable, and the health rows built
// from the values reach the terminal clean.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "frame_check.hpp"
#include "services/health.hpp"
#include "style/style.hpp"
#include "text/clean.hpp"
#include "ui/dashboard.hpp"

namespace {

std::string file;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  style::SetProfile(style::Profile::TrueColor);
  std::string dir = (std::filesystem::temp_directory_path() / "vx-fuzz-env-XXXXXX").string();
  if (!::mkdtemp(dir.data())) fuzz::Fail("cannot make a folder");
  file = dir + "/.env";
  // Gone after a normal end; scripts/fuzz points TMPDIR at a folder it clears.
  static const std::string remove = dir;
  std::atexit([] { std::filesystem::remove_all(remove); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) fuzz::Fail("cannot write the file");
  const services::EnvMap env = services::loadEnv(file);
  for (const auto& [key, value] : env) {
    if (key.find('\n') != std::string::npos || value.find('\n') != std::string::npos)
      fuzz::Fail("a variable across lines", key + "=" + value, 0);
    if (!key.empty() && key.front() == '#') fuzz::Fail("a comment read as a variable", key, 0);
  }

  // The rows a health check makes of the values, reachable or not, without dialing.
  const auto value = [&env](const char* key) {
    const auto it = env.find(key);
    return it == env.end() ? std::string() : it->second;
  };
  ui::healthResultMsg health;
  for (const char* key : {"DATABASE_URL", "REDIS_URL", "MINIO_ENDPOINT"}) {
    const std::string host = services::extractHost(value(key), "localhost:1");
    // As the check hands its rows over: cleaned where they are made.
    health.results.push_back({text::CleanLine(key), true, text::CleanLine(host), 1});
    health.results.push_back({text::CleanLine(key), false, text::CleanLine("dial tcp " + host + ": connect: connection refused"), 2000});
  }
  health.results.push_back({text::CleanLine(value("API_HOST")), false, text::CleanLine(value("API_PORT")), 0});
  ui::DashboardModel dashboard;
  dashboard.Update(health);
  fuzz::Screen screen(100, 40);
  screen.Draw(dashboard.View());
  return 0;
}
