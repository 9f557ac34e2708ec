/*
 * Drives a filter with key and paste messages and checks which rows it keeps, how its line is
 * drawn and when it opens and closes. Each run calls Start before sending input, and Apply then
 * gives the indices of the matching rows, reading their text through a callback. Enter ends typing
 * but leaves the text in force, while Esc drops it.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "style/style.hpp"
#include "widgets/filter.hpp"

using widgets::Filter;

namespace {

const std::vector<std::string> kRows = {"Alpha", "beta", "ALPHABET", "Ärger", "東京 office", "gamma"};

std::vector<int> kept(const Filter& f) {
  return f.Apply(static_cast<int>(kRows.size()), [](int i) { return kRows[static_cast<std::size_t>(i)]; });
}

void type(Filter& f, const std::string& text) {
  // One message goes out per byte, so the text must be ASCII: ä would arrive as two broken halves.
  // Cases with such characters are pasted instead.
  for (char c : text) f.Update(term::KeyMsg{std::string(1, c)});
}

}  // namespace

TEST(Filter, KeepsRowsContainingTheTextIgnoringCase) {
  struct Case {
    std::string typed;
    std::vector<int> rows;
    bool pasted = false;
  };
  const std::vector<Case> cases = {
      {"", {0, 1, 2, 3, 4, 5}}, {"alpha", {0, 2}}, {"BET", {1, 2}}, {"a", {0, 1, 2, 5}},
      {"zz", {}},               {"ä", {3}, true},  {"京 O", {4}, true},
  };
  for (const Case& c : cases) {
    Filter f;
    f.Start();
    if (c.pasted) {
      f.Update(term::PasteMsg{c.typed});
    } else {
      type(f, c.typed);
    }
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(kept(f), c.rows);
  }
}

TEST(Filter, EnterKeepsEscClears) {
  Filter f;
  EXPECT_FALSE(f.Shown());
  f.Start();
  EXPECT_TRUE(f.Typing());
  type(f, "al");
  auto step = f.Update(term::KeyMsg{"p"});
  EXPECT_TRUE(step.changed);
  EXPECT_EQ(style::Strip(f.View(2, 6)), "  / alp   (2 of 6)") << "the count while typing, after the cursor";
  f.Update(term::KeyMsg{"enter"});
  EXPECT_FALSE(f.Typing());
  EXPECT_TRUE(f.Shown());
  // One space fewer before the count than while typing, and compared without Strip, so the line
  // must hold no escape sequences here.
  EXPECT_EQ(f.View(2, 6), "  / alp  (2 of 6)");
  // Keys go back to the list: the filter ignores them now.
  EXPECT_FALSE(f.Update(term::KeyMsg{"j"}).changed);
  EXPECT_EQ(f.Text(), "alp");
  f.Start();  // "/" again: keeps the text
  EXPECT_EQ(f.Text(), "alp");
  EXPECT_TRUE(f.Update(term::KeyMsg{"esc"}).changed);
  EXPECT_FALSE(f.Shown());
  EXPECT_EQ(kept(f).size(), kRows.size());

  Filter empty;
  empty.Start();
  empty.Update(term::KeyMsg{"enter"});
  EXPECT_FALSE(empty.Shown()) << "nothing typed: Enter closes the line";
}

TEST(Filter, PositionOfKeptRow) {
  const std::vector<int> rows = {2, 5, 9};
  EXPECT_EQ(widgets::PositionOf(rows, 5), 1);
  EXPECT_EQ(widgets::PositionOf(rows, 9), 2);
  // Row 4 is not in the list, and the answer is 0, the same as for a match in first place.
  EXPECT_EQ(widgets::PositionOf(rows, 4), 0);
  EXPECT_EQ(widgets::PositionOf({}, 4), 0);
}
