#include <chrono>

#include <gtest/gtest.h>

#include "services/ran.hpp"

namespace services {
namespace {

// A path or an argument may hold anything: the record the Logs tab words is clean.
TEST(Record, CleansTheArgumentsAndTheOutcome) {
  ProgramRuns ran;
  record(&ran, "/opt/\x1b]0;title\x07vantorix", {"\x1b[31mred", "--password", "pw-1", "two\nrows"},
         std::string("exit status 1\x1b[2J"), std::chrono::steady_clock::now());
  ASSERT_EQ(ran.size(), 1u);
  const std::vector<text::Line> want = {"/opt/vantorix", "red", "--password", "***", "two rows"};
  EXPECT_EQ(ran[0].argv.size(), want.size());
  for (std::size_t i = 0; i < want.size() && i < ran[0].argv.size(); ++i) EXPECT_EQ(ran[0].argv[i], want[i].str());
  EXPECT_EQ(ran[0].outcome, "exit status 1");
}

}  // namespace
}  // namespace services
