#include <cstdio>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>

#include "config/config.hpp"
#include "style/style.hpp"
#include "term/term.hpp"
#include "ui/model.hpp"

int main() {
  auto [cfg, err] = config::Load();
  if (err) {
    fmt::print(stderr, "warning: could not load config: {}\n", *err);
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
    fmt::print(stderr, "error: {}\n", *runErr);
    status = 1;
  }
  // Commands may still be running on their own threads; ending without
  // destructors keeps them from racing the teardown of what they read.
  std::fflush(stdout);
  std::fflush(stderr);
  std::quick_exit(status);
}
