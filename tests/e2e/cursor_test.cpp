// The terminal's own cursor stands at the focused field's insertion point: it
// moves with typing, hides on a tab without a field, and an idle field costs
// the terminal nothing.
#include <sys/stat.h>

#include <thread>

#include <gtest/gtest.h>

#include "harness.hpp"
#include "sandbox.hpp"

namespace e2e {
namespace {

// Polls a tmux format of the pane until it reads `want`.
bool waitForFormat(Tmux& tmux, const std::string& format, const std::string& want, std::string* last) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while ((*last = tmux.Format(format)) != want) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// "x,y,shown": the pane's cursor.
bool waitForCursor(Tmux& tmux, const std::string& want, std::string* last) {
  return waitForFormat(tmux, "#{cursor_x},#{cursor_y},#{cursor_flag}", want, last);
}

// Where the field on the line holding `label` takes its first character:
// the cell after its "> " (the line is plain ASCII up to there).
std::pair<int, int> fieldStart(const std::string& screen, const std::string& label) {
  int row = 0;
  for (std::size_t start = 0; start < screen.size(); ++row) {
    std::size_t end = screen.find('\n', start);
    if (end == std::string::npos) end = screen.size();
    const std::string line = screen.substr(start, end - start);
    if (const std::size_t at = line.find(label); at != std::string::npos) {
      const std::size_t prompt = line.find("> ", at);
      if (prompt != std::string::npos) return {static_cast<int>(prompt) + 2, row};
    }
    start = end + 1;
  }
  return {-1, -1};
}

std::string at(std::pair<int, int> start, int cells, bool shown = true) {
  return std::to_string(start.first + cells) + "," + std::to_string(start.second) + "," + (shown ? "1" : "0");
}

long sizeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

TEST(Cursor, StandsAtTheFocusedFieldsInsertionPointAndAnIdleFieldWritesNothing) {
  Sandbox box;
  Tmux tmux({ConsolePath()}, box.Env(), box.work());
  ASSERT_TRUE(tmux.WaitForText("Welcome! Enter your credentials to log in.")) << tmux.Screen();
  tmux.Keys({"Tab"});
  const auto email = fieldStart(tmux.Screen(), "Email");
  ASSERT_GE(email.first, 0) << tmux.Screen();

  std::string cursor;
  // On the placeholder's first character, then after what is typed, wide
  // characters taking two cells each.
  EXPECT_TRUE(waitForCursor(tmux, at(email, 0), &cursor)) << cursor << "\n" << tmux.Screen();
  tmux.Type("ab");
  EXPECT_TRUE(waitForCursor(tmux, at(email, 2), &cursor)) << cursor << "\n" << tmux.Screen();
  tmux.Type("日本");
  EXPECT_TRUE(waitForCursor(tmux, at(email, 6), &cursor)) << cursor << "\n" << tmux.Screen();
  tmux.Keys({"Left", "Left", "Left"});
  EXPECT_TRUE(waitForCursor(tmux, at(email, 1), &cursor)) << cursor << "\n" << tmux.Screen();
  EXPECT_TRUE(Has(tmux.Screen(), "> ab日本")) << "the cursor covers no character";

  // Nothing changes while the operator does nothing: not a byte, past the
  // console's own 3-second tick.
  const TempDir out;
  const std::string recorded = out / "idle";
  tmux.RecordOutput(recorded);
  std::this_thread::sleep_for(4s);
  EXPECT_EQ(sizeOf(recorded), 0) << ReadFile(recorded);
  tmux.Type("c");  // the record does see what the console writes
  EXPECT_TRUE(waitForCursor(tmux, at(email, 2), &cursor)) << cursor;
  EXPECT_GT(sizeOf(recorded), 0);

  // The Dashboard has no field: the cursor hides, and comes back with Connect.
  tmux.Keys({"Escape"});
  ASSERT_TRUE(tmux.WaitForText("Platform Health")) << tmux.Screen();
  EXPECT_TRUE(waitForFormat(tmux, "#{cursor_flag}", "0", &cursor));
  tmux.Keys({"1"});
  ASSERT_TRUE(tmux.WaitForText("Welcome!")) << tmux.Screen();
  EXPECT_TRUE(waitForCursor(tmux, at(email, 2), &cursor)) << cursor;
}

}  // namespace
}  // namespace e2e
