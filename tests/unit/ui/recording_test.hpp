// A local server that records what a tab's commands send, for the tabs' tests.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "api/test_server.hpp"
#include "api/types.hpp"
#include "term/term.hpp"
#include "ui/ui_test_support.hpp"

namespace uitest {

class RecordingTest : public ::testing::Test {
 protected:
  apitest::TestServer server;

  void SetUp() override { server.answer(apitest::Always(200, R"({"data": {}})")); }

  // Runs every command of `cmd` and returns the request bodies they sent, in order.
  std::vector<api::Value> sent(const term::Cmd& cmd) {
    const std::size_t before = server.requests().size();
    for (const term::Cmd& c : commandsOf(cmd)) c();
    std::vector<api::Value> bodies;
    const auto all = server.requests();
    for (std::size_t i = before; i < all.size(); ++i) bodies.push_back(api::Value::parse(all[i].body));
    return bodies;
  }
};

}  // namespace uitest
