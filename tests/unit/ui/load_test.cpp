/*
 * Checks how Load pairs requests with answers: Start hands out a ticket, or nothing while the same
 * request is out, and Accept takes only the ticket of the request still out. The tests hold the
 * tickets themselves, so answers can come late, twice or out of order without a network.
 */
#include "ui/load.hpp"

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(Load, OneRequestOutPerSubjectAndOnlyTheLatestAnswerCounts) {
  Load load;
  EXPECT_FALSE(load.Out());
  const auto first = load.Start(1);
  ASSERT_TRUE(first);
  EXPECT_FALSE(load.Start(1)) << "a refresh while the same request is out starts nothing";
  EXPECT_TRUE(load.Out());
  EXPECT_FALSE(load.Answered());

  EXPECT_TRUE(load.Accept(*first));
  EXPECT_FALSE(load.Accept(*first)) << "an answer counts once";
  EXPECT_TRUE(load.Answered());
  EXPECT_FALSE(load.Out());

  const auto second = load.Start(1);
  ASSERT_TRUE(second);
  EXPECT_FALSE(load.Accept(*first)) << "an older answer after a newer request";
  EXPECT_TRUE(load.Accept(*second));
}

TEST(Load, AnswersOfAnotherSubjectOrSessionAreDropped) {
  Load load;
  const auto a = load.Start(1, "thread-a");
  const auto b = load.Start(1, "thread-b");
  ASSERT_TRUE(a && b) << "another subject replaces the request out";
  EXPECT_FALSE(load.Accept(*a));
  EXPECT_TRUE(load.Out());

  const auto later = load.Start(2, "thread-b");
  ASSERT_TRUE(later) << "a new session starts afresh";
  EXPECT_FALSE(load.Accept(*b)) << "an answer from before the login";
  EXPECT_TRUE(load.Accept(*later));

  Ticket forged = *later;
  forged.about = "thread-a";
  // The request before was already answered, so a new one goes out first. Otherwise the refusal
  // could simply mean that nothing was out.
  load.Start(2, "thread-b");
  EXPECT_FALSE(load.Accept(forged));
}

TEST(Load, CancelDropsTheAnswerOutAndFreesTheLoad) {
  Load load;
  const auto t = load.Start(1);
  load.Cancel();
  EXPECT_FALSE(load.Out());
  EXPECT_FALSE(load.Accept(*t));
  EXPECT_TRUE(load.Start(1));
}

}  // namespace
}  // namespace ui
