/*
 * Builds commands and calls them directly, with no loop and no terminal. The message a call
 * returns is opened with As, which gives null when it holds another type, so a wrong type shows up
 * as a failed pointer check. Where the loop picks commands out by type, the tests look at the
 * stored callable through target instead of calling it.
 */
#include <gtest/gtest.h>

#include "term/term.hpp"
#include "term/tick.hpp"

namespace term {
namespace {

Cmd Yield(int v) {
  return [v]() -> Msg { return v; };
}

TEST(Batch, DropsEmptyCommands) {
  EXPECT_FALSE(Batch({}));
  EXPECT_FALSE(Batch({Cmd{}, Cmd{}}));

  const Cmd one = Batch({Cmd{}, Yield(7), Cmd{}});
  ASSERT_TRUE(one);
  const Msg m = one();
  ASSERT_NE(As<int>(m), nullptr) << "a batch of one is that command itself";
  EXPECT_EQ(*As<int>(m), 7);
}

TEST(Batch, SeveralCommandsYieldOneBatchMessage) {
  const Cmd batch = Batch({Yield(1), Cmd{}, Yield(2)});
  ASSERT_TRUE(batch);
  const Msg m = batch();
  const auto* b = As<BatchMsg>(m);
  ASSERT_NE(b, nullptr);
  // Three commands went in and the empty one is gone. The other two keep their order, and neither
  // has run yet: each is called below to get its message.
  ASSERT_EQ(b->cmds.size(), 2u);
  EXPECT_EQ(*As<int>(b->cmds[0]()), 1);
  EXPECT_EQ(*As<int>(b->cmds[1]()), 2);
}

TEST(Tick, YieldsTheFunctionsMessageWithTheTimeItFired) {
  std::chrono::system_clock::time_point seen;
  const auto before = std::chrono::system_clock::now();
  // The function writes to seen by reference, so the command must run while this scope is alive.
  const Cmd tick = Tick(std::chrono::milliseconds(0), [&](auto t) -> Msg {
    seen = t;
    return std::string("ticked");
  });
  const Msg m = tick();
  ASSERT_NE(As<std::string>(m), nullptr);
  EXPECT_EQ(*As<std::string>(m), "ticked");
  EXPECT_GE(seen, before);
  EXPECT_LE(seen, std::chrono::system_clock::now());
}

// The loop acts on these by their types instead of starting a thread for them.
TEST(Batch, QuitAndReleaseMemoryAreKnownToTheLoopByTheirTypes) {
  const Cmd batch = Batch({Yield(1), Yield(2)});
  // target matches the stored type exactly, so a command wrapped in another lambda would give null
  // here.
  ASSERT_NE(batch.target<detail::BatchCommand>(), nullptr);
  EXPECT_EQ(batch.target<detail::BatchCommand>()->cmds.size(), 2u);
  EXPECT_NE(Quit().target<detail::QuitCommand>(), nullptr);
  EXPECT_NE(ReleaseMemory().target<detail::ReleaseMemoryCommand>(), nullptr);
}

// Off the loop a stream's commands only say what they would do, so a model's
// tests can see which program it follows.
TEST(Stream, CommandsYieldWhatTheLoopActsOn) {
  const Msg start = StreamProgram("logs", {"docker", "logs", "--follow", "db"})();
  ASSERT_NE(As<StartStreamMsg>(start), nullptr);
  EXPECT_EQ(As<StartStreamMsg>(start)->id, "logs");
  EXPECT_EQ(As<StartStreamMsg>(start)->argv, (std::vector<std::string>{"docker", "logs", "--follow", "db"}));
  EXPECT_FALSE(As<StartStreamMsg>(start)->producer);
  const Msg cancel = CancelStream("logs")();
  ASSERT_NE(As<CancelStreamMsg>(cancel), nullptr);
  EXPECT_EQ(As<CancelStreamMsg>(cancel)->id, "logs");
}

TEST(Quit, YieldsQuitMsg) {
  const Msg m = Quit()();
  EXPECT_NE(As<QuitMsg>(m), nullptr);
}

}  // namespace
}  // namespace term
