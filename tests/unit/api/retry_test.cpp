#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/client.hpp"
#include "raw_peer.hpp"

namespace {

using apitest::RawAnswer;
using apitest::RawPeer;
using testing::EndsWith;
using testing::Eq;
using testing::HasSubstr;
using testing::Matcher;

api::Timeouts giveUpAfter(int ms) {
  api::Timeouts t;
  t.total = std::chrono::milliseconds(ms);
  return t;
}

// After each of these the server may have run the request, so a create is not
// sent again; everything else still is, once.
TEST(Retry, FailuresTheServerMayHaveSeen) {
  using api::FailureKind;
  struct Kind {
    std::string name;
    RawPeer::Act act;
    std::string reply;
    Matcher<const std::string&> err;
    FailureKind failure;
    api::Timeouts timeouts = {};
  };
  const Kind kinds[] = {
      {"502", RawPeer::Act::Reply, RawAnswer(502, "bad gateway"), Eq("API error 502: bad gateway"),
       FailureKind::ServerError},
      {"500", RawPeer::Act::Reply, RawAnswer(500, "boom"), Eq("API error 500: boom"), FailureKind::ServerError},
      {"GraphQL errors in a 200", RawPeer::Act::Reply, RawAnswer(200, R"({"errors":[{"message":"exists"}]})"),
       Eq("GraphQL errors: exists"), FailureKind::ServerError},
      {"undecodable 200", RawPeer::Act::Reply, RawAnswer(200, "<html>"), HasSubstr("invalid JSON"),
       FailureKind::BadAnswer},
      {"closed without answer", RawPeer::Act::Drop, "", EndsWith("/graphql\": EOF"), FailureKind::BadAnswer},
      {"reset", RawPeer::Act::Reset, "", HasSubstr("connection reset by peer"), FailureKind::Other},
      {"no answer in time", RawPeer::Act::Hold, "", HasSubstr("Client.Timeout exceeded while awaiting headers"),
       FailureKind::TimedOut, giveUpAfter(300)},
  };
  const std::pair<api::Retry, int> policies[] = {{api::Retry::OnFailure, 2}, {api::Retry::OnlyIfUnsent, 1}};
  for (const auto& k : kinds) {
    for (const auto& [policy, sent] : policies) {
      RawPeer peer(k.act, k.reply);
      auto r = api::New(peer.url(), "tok", k.timeouts)->GraphQL("mutation { createTeam }", {}, policy);
      const std::string label = k.name + (policy == api::Retry::OnlyIfUnsent ? ", only if unsent" : ", on failure");
      EXPECT_THAT(r.err.value_or(""), k.err) << label;
      EXPECT_EQ(r.kind, k.failure) << label;
      EXPECT_TRUE(r.value.Data.is_null()) << label;
      EXPECT_EQ(peer.requestsOnceThereAre(sent), sent) << label;
    }
  }
}

// Whether the refused attempt is repeated cannot be counted from outside (see
// the transport's own test of what it reports); here only that the refusal is
// what the caller reads.
TEST(Retry, RefusedCreateEndsWithTheRefusal) {
  const int port = apitest::ClosedPort();
  ASSERT_NE(port, 0);
  const std::string address = "127.0.0.1:" + std::to_string(port);
  auto r = api::New(apitest::LoopbackURL(port), "tok")->GraphQL("mutation { createTeam }", {}, api::Retry::OnlyIfUnsent);
  EXPECT_EQ(r.err.value_or(""),
            "Post \"http://" + address + "/graphql\": dial tcp " + address + ": connect: connection refused");
}

}  // namespace
