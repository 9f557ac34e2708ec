/*
 * Fills a Packed list with records, reads them back and compares them field by field with the
 * originals. The first test takes its strings from awkwardTexts and keeps a plain vector as the
 * reference to compare against. The second uses short records to cover negative and large numbers,
 * an empty record and reuse after clear.
 */
#include "ui/packed.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/types.hpp"

namespace ui {
namespace {

// Texts whose lengths sit on either side of each length-byte boundary, empty
// and multi-byte ones among them, so that one record's end is the next one's start.
std::vector<std::string> awkwardTexts() {
  // The NUL is built with a count, since a literal starting with \0 would convert to an empty
  // string.
  std::vector<std::string> texts{"", "a", "漢字 → ok", std::string(1, '\0') + "nul"};
  // Each long text gets its own letter, 127 % 26 = 23 giving 'x' and 128 giving 'y', so bytes
  // taken from a neighbour show up.
  for (std::size_t n : {127, 128, 129, 16383, 16384, 70000}) texts.push_back(std::string(n, static_cast<char>('a' + n % 26)));
  return texts;
}

TEST(Packed, GivesBackEveryRecordAsItWasPutIn) {
  const std::vector<std::string> texts = awkwardTexts();
  std::vector<api::AgentTeam> want;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Shifting the ten texts by one and two puts different lengths side by side: record 9 has the
    // 70000-byte ID, then an empty Name and "a". Its tool list holds nine texts, that of record 0
    // none.
    want.push_back({texts[i], text::Line::Own(texts[(i + 1) % texts.size()]), text::Line::Own(texts[(i + 2) % texts.size()]),
                    i % 2 == 0, i % 3 == 0,
                    {}, std::vector<std::string>(texts.begin(), texts.begin() + static_cast<long>(i)), {}});
  }
  Packed<api::AgentTeam> list;
  for (const api::AgentTeam& t : want) list.push_back(t);
  list.shrink_to_fit();

  ASSERT_EQ(list.size(), want.size());
  std::size_t i = 0;
  for (const api::AgentTeam& got : list) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got.ID, want[i].ID);
    EXPECT_EQ(got.Name, want[i].Name);
    EXPECT_EQ(got.Description, want[i].Description);
    EXPECT_EQ(got.IsActive, want[i].IsActive);
    EXPECT_EQ(got.IsSystem, want[i].IsSystem);
    EXPECT_TRUE(got.CustomAgentIDs.empty());
    EXPECT_EQ(got.PreApprovedToolNames, want[i].PreApprovedToolNames);
    ++i;
  }
  EXPECT_EQ(i, want.size());
}

TEST(Packed, KeepsNumbersAndEmptiesAndStartsOverWhenCleared) {
  Packed<api::Thread> list{{"t1", "Title", "2026-01-01T00:00:00Z", -7, {}}, {}, {"t3", "", "", 1 << 30, {}}};
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].MessageCount, -7);
  EXPECT_EQ(list[0].CreatedAt, "2026-01-01T00:00:00Z");
  // The joined string is empty only if all three fields are.
  EXPECT_EQ(list[1].ID + list[1].Title.str() + list[1].CreatedAt, "");
  EXPECT_EQ(list[1].MessageCount, 0);
  EXPECT_EQ(list[2].MessageCount, 1 << 30);

  list.clear();
  EXPECT_TRUE(list.empty());
  list.push_back({"t4", "again", "", 2, {}});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Title, "again");
}

}  // namespace
}  // namespace ui
