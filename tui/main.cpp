#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "config/config.hpp"
#include "style/style.hpp"
#include "term/term.hpp"
#include "ui/model.hpp"

namespace {

// Standard error may have gone with a closed terminal; a report that cannot
// be written is dropped rather than ending the process abnormally.
void Report(const std::string& line) { std::fputs(line.c_str(), stderr); }

}  // namespace

int main() {
  auto [cfg, err] = config::Load();
  if (err) {
    Report(fmt::format("warning: could not load config: {}\n", *err));
    cfg = std::make_shared<config::Config>();
    cfg->APIURL = "http://localhost:8000";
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
  // Commands may still be running on their own threads; ending without
  // destructors keeps them from racing the teardown of what they read.
  std::fflush(stdout);
  std::fflush(stderr);
  std::quick_exit(status);
}
