/*
 * Steps spinners by hand: running the command from Tick or Update gives a tick message, and
 * passing that to Update advances the frame and returns the next command. A tick is taken only if
 * both its id and its tag are the ones the spinner expects, which keeps spinners apart and ends
 * old chains.
 */
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "term/tick.hpp"
#include "widgets/spinner.hpp"

using widgets::Spinner;
using widgets::SpinnerTickMsg;

namespace {

// Frames without delay, so the next tick can be run at once.
const widgets::SpinnerFrames kInstant{{"a", "b", "c"}, std::chrono::milliseconds(0)};

// An empty command or another message type is recorded as a failure and gives a default tick, so
// the test goes on without calling an empty function or reading through null.
SpinnerTickMsg run(const term::Cmd& cmd) {
  EXPECT_TRUE(cmd);
  if (!cmd) return {};
  term::Msg msg = cmd();
  const auto* tick = term::As<SpinnerTickMsg>(msg);
  EXPECT_NE(tick, nullptr);
  return tick ? *tick : SpinnerTickMsg{};
}

}  // namespace

TEST(Spinner, DotFrames) {
  ASSERT_EQ(widgets::SpinnerDot.frames.size(), 8u);
  EXPECT_EQ(widgets::SpinnerDot.frames.front(), "⣾ ");
  EXPECT_EQ(widgets::SpinnerDot.frames.back(), "⣷ ");
  EXPECT_EQ(widgets::SpinnerDot.interval, std::chrono::milliseconds(100));
  EXPECT_EQ(Spinner().View(), "⣾ ");
}

TEST(Spinner, AdvancesOnItsOwnTicksAndWrapsAround) {
  Spinner s(kInstant);
  SpinnerTickMsg tick = run(s.Tick());
  EXPECT_EQ(tick.id, s.ID());
  std::string seen;
  // View is read after each Update, so the starting frame is not in the string: four ticks give b,
  // c, a, b.
  for (int i = 0; i < 4; ++i) {
    tick = run(s.Update(tick));
    seen += s.View();
  }
  EXPECT_EQ(seen, "bcab");
}

TEST(Spinner, DropsTicksOfOtherSpinnersAndOldChains) {
  Spinner s(kInstant);
  Spinner other(kInstant);
  EXPECT_NE(s.ID(), other.ID());

  SpinnerTickMsg first = run(s.Tick());
  SpinnerTickMsg restarted = run(s.Tick());  // restarting retires the first chain
  EXPECT_FALSE(s.Update(first));
  EXPECT_EQ(s.View(), "a");

  SpinnerTickMsg foreign = run(other.Tick());
  // With the tag made equal, only the id is left to cause the refusal.
  foreign.tag = restarted.tag;
  EXPECT_FALSE(s.Update(foreign));
  EXPECT_FALSE(s.Update(term::KeyMsg{"x"}));
  EXPECT_EQ(s.View(), "a");

  SpinnerTickMsg next = run(s.Update(restarted));
  EXPECT_EQ(s.View(), "b");
  EXPECT_FALSE(s.Update(restarted));  // the same tick twice advances once
  EXPECT_EQ(s.View(), "b");
  EXPECT_NE(next.tag, restarted.tag);
}

TEST(Spinner, ViewUsesItsStyle) {
  Spinner s(kInstant);
  s.Style = style::Style().Padding(0, 1);
  EXPECT_EQ(s.View(), " a ");
}

TEST(Spinner, FirstTickIsATimerNotAThread) {
  Spinner s(kInstant);
  const term::Cmd cmd = s.Tick();
  // target gives null unless the command holds exactly a TickCommand, so a lambda that sleeps
  // would fail here.
  const auto* tick = cmd.target<term::detail::TickCommand>();
  ASSERT_NE(tick, nullptr);
  EXPECT_EQ(tick->delay, std::chrono::milliseconds(0));
}
