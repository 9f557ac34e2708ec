// A stand-in server running in-process on a free port over a scratch state file.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "sim/server.hpp"

namespace simtest {

using sim::json;

inline std::string scratchDir() {
  char tmpl[] = "/tmp/vx-sim-XXXXXX";
  return mkdtemp(tmpl) ? tmpl : "";
}

class SimServerTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = scratchDir();
    ASSERT_FALSE(dir.empty());
    start();
  }
  void TearDown() override {
    server.reset();
    std::filesystem::remove_all(dir);
  }

  void start(sim::Faults faults = {}, int bulk = 0, sim::BulkLists lists = {}, size_t threadBytes = 0) {
    server.reset();
    sim::ServerOptions opts;
    opts.statePath = dir + "/state.json";
    opts.faults = std::move(faults);
    opts.bulk = bulk;
    opts.bulkLists = lists;
    opts.bulkThreadBytes = threadBytes;
    server = std::make_unique<sim::Server>(opts);
    auto err = server->StartInBackground();
    ASSERT_FALSE(err) << *err;
    client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
    // httplib gives up after 5 s, which a sanitizer build on a busy machine can
    // take; this deadline only stops a broken server from hanging the test.
    client->set_read_timeout(std::chrono::seconds(60));
  }

  httplib::Headers bearer(const std::string& token) {
    return {{"Authorization", "Bearer " + token}};
  }

  std::string login(const std::string& email = sim::kDemoEmail,
                    const std::string& password = sim::kDemoPassword) {
    json body = {{"email", email}, {"password", password}};
    auto res = client->Post("/api/tui/auth/login", body.dump(), "application/json");
    if (!res || res->status != 200) return "";
    return json::parse(res->body).value("access_token", "");
  }

  // Sends a GraphQL request as the demo operator; the whole answer, or null.
  json graphql(const std::string& query, const json& variables = json()) {
    if (token.empty()) token = login();
    json body = {{"query", query}};
    if (!variables.is_null()) body["variables"] = variables;
    auto res = client->Post("/graphql", bearer(token), body.dump(), "application/json");
    if (!res || res->status != 200) return nullptr;
    return json::parse(res->body, nullptr, false);
  }

  std::string dir, token;
  std::unique_ptr<sim::Server> server;
  std::unique_ptr<httplib::Client> client;
};

}  // namespace simtest
