#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "config/config.hpp"
#include "os/defaults.hpp"
#include "services/programs.hpp"
#include "style/style.hpp"
#include "term/term.hpp"
#include "ui/model.hpp"

namespace {

// Standard error may have gone with a closed terminal; a report that cannot
// be written is dropped rather than ending the process abnormally.
void Report(const std::string& line) { std::fputs(line.c_str(), stderr); }

constexpr std::string_view kUsage = R"(Usage: vantorix-tui [--help | --version]

A full-screen terminal console for operating a self-hosted Vantorix AI Platform.
Without arguments it starts on the terminal.

It reads:
  ~/.config/vantorix/tui.json   the server's address, the login, the tool's path
  .env                          the Dashboard's health checks (current folder)
  VANTORIX_API_URL, VANTORIX_BIN, DATABASE_URL, REDIS_URL, MINIO_ENDPOINT,
  API_HOST, API_PORT, HOME, PATH, NO_COLOR, COLORTERM, TERM

  --help      show this help and exit
  --version   show the version and exit

See vantorix-tui(1).
)";

// The arguments are read before anything else, the terminal included. Returns
// the exit status when they say to exit.
std::optional<int> HandleArguments(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  const std::string_view arg = argv[1];
  if (argc == 2 && arg == "--version") {
    std::fputs("vantorix-tui " VX_VERSION "\n", stdout);
    return 0;
  }
  if (argc == 2 && arg == "--help") {
    std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
    return 0;
  }
  // After --help or --version the next one is the one too many.
  const bool known = arg == "--help" || arg == "--version";
  Report(fmt::format("error: unexpected argument \"{}\"\n\n{}", known ? argv[2] : argv[1], kUsage));
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto status = HandleArguments(argc, argv)) {
    // A help text that did not get out (a full disk) is a failure like any other.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      Report("error: could not write to standard output\n");
      return 1;
    }
    return *status;
  }
  auto [cfg, err, refused] = config::Load();
  if (refused) Report(fmt::format("warning: {}\n", *refused));
  if (err) {
    Report(fmt::format("warning: could not load config: {}\n", *err));
    cfg = std::make_shared<config::Config>();
    cfg->APIURL = os::defaults::kAPIURLWithoutConfig;
  }
  style::SetProfile(style::DetectProfileFromEnvironment());

  auto root = ui::NewRootModel(cfg);
  term::Options options;
  options.altScreen = true;
  options.mouseCellMotion = true;
  int status = 0;
  if (auto runErr = term::Run(root, options)) {
    Report(fmt::format("error: {}\n", *runErr));
    status = 1;
  }
  // A scan or an action may still be waiting for a program (a hung docker):
  // the programs end with us rather than run on unseen.
  services::EndHostPrograms();
  // Commands may still be running on their own threads; ending without
  // destructors keeps them from racing the teardown of what they read.
  std::fflush(stdout);
  std::fflush(stderr);
  std::quick_exit(status);
}
