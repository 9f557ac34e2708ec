// The manual page names every key the console reads: each key of a tab's key
// tables, in any state, is in that tab's section or among the keys every list
// has ("Lists"), and the root's are in "Everywhere".
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/frame.hpp"
#include "ui/model.hpp"

namespace ui {
namespace {

std::string manPage() {
  std::ifstream in(std::string(VX_SOURCE_DIR) + "/man/vantorix-tui.1");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The bold words of a section: the unquoted arguments of its .B and .BR lines,
// unescaped ("\-" is "-", "\(en" a dash between two keys).
std::set<std::string> boldWordsOf(const std::string& page, const std::string& heading) {
  std::set<std::string> words;
  std::istringstream lines(page);
  std::string line;
  bool inside = false;
  while (std::getline(lines, line)) {
    if (line.rfind(".SS ", 0) == 0 || line.rfind(".SH ", 0) == 0) inside = line == ".SS " + heading;
    if (!inside || (line.rfind(".B ", 0) != 0 && line.rfind(".BR ", 0) != 0)) continue;
    bool quoted = false;
    std::string word;
    const auto flush = [&] {
      for (std::size_t at; (at = word.find("\\-")) != std::string::npos;) word.replace(at, 2, "-");
      for (std::size_t at; (at = word.find("\\(en")) != std::string::npos;) word.replace(at, 4, " ");
      std::istringstream parts(word);
      for (std::string p; parts >> p;) words.insert(p);
      word.clear();
    };
    for (char c : line.substr(line.find(' ') + 1)) {
      if (c == '"') {
        if (!quoted) flush();
        else word.clear();
        quoted = !quoted;
      } else if (c == ' ' && !quoted) {
        flush();
      } else {
        word += c;
      }
    }
    if (!quoted) flush();
  }
  return words;
}

// How the page names a key the terminal reports by another name.
std::string pageName(const std::string& key) { return key == " " ? "space" : key; }

TEST(ManPage, NamesEveryKeyOfEveryKeyTable) {
  const std::string page = manPage();
  ASSERT_FALSE(page.empty());
  const std::vector<std::pair<std::string, std::vector<std::string>>> sections = {
      {"1 Connect", ConnectModel::keyNames()},   {"2 Setup", SetupModel::keyNames()},
      {"3 Chat", ChatModel::keyNames()},         {"4 Agents", AgentsModel::keyNames()},
      {"5 Monitor", MonitorModel::keyNames()},   {"6 OAuth", OAuthModel::keyNames()},
      {"7 Logs", LogsModel::keyNames()},         {"8 Dashboard", DashboardModel::keyNames()},
      {"9 KB", KBModel::keyNames()},             {"Everywhere", rootKeys().KeyNames()},
  };
  for (const auto& [heading, keys] : sections) {
    SCOPED_TRACE(heading);
    std::set<std::string> words = boldWordsOf(page, heading);
    ASSERT_FALSE(words.empty()) << "no section \"" << heading << "\"";
    if (heading != "Everywhere") words.merge(boldWordsOf(page, "Lists"));
    EXPECT_FALSE(keys.empty());
    for (const std::string& key : keys) {
      // The digits are one range on the page: 1–9.
      if (heading == "Everywhere" && key.size() == 1 && key[0] >= '1' && key[0] <= '9') {
        EXPECT_TRUE(words.count("1") && words.count("9")) << "1–9";
        continue;
      }
      EXPECT_TRUE(words.count(pageName(key))) << "\"" << key << "\" is not on the page";
    }
  }
}

}  // namespace
}  // namespace ui
