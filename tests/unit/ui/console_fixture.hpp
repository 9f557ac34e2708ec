// A logged-in console with a home of its own, so that a login in a test never
// writes the real configuration.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "config/config.hpp"
#include "ui/model.hpp"
#include "ui/ui_test_support.hpp"

namespace uitest {

class LoggedInConsole : public ::testing::Test {
 protected:
  explicit LoggedInConsole(int tab) { root.activeTab = tab; }

  TempDir home;
  ScopedEnv homeEnv{"HOME", home.path().string()};
  config::ConfigPtr cfg = [] {
    auto c = std::make_shared<config::Config>();
    c->APIURL = "http://127.0.0.1:9";
    c->AccessToken = "tok";
    return c;
  }();
  ui::RootModel root = ui::NewRootModel(cfg);
};

}  // namespace uitest
