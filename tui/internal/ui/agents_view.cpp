// Drawing the Agents tab: the list of teams, the creation form and the tool scope.
#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "style/style.hpp"
#include "ui/agents.hpp"
#include "ui/shared.hpp"
#include "ui/styles.hpp"

namespace ui {

namespace {

// Builds each screen of the tab as a single string from the model's state, and sizes the lists so
// that string fits the tab. View picks the screen by mode. The two list screens join the text
// above the rows, the rows inside the list's window, and the text below. fitLists counts line ends
// in that same text above, so it has to run again after a change to the height, messages, filter
// or rows, before the next frame is drawn.
constexpr int kTeamNameWidth = 22;
// The Bytes limits go to truncate and the Width values to padRight, so a cell is cut first and
// then padded.
constexpr std::size_t kTeamNameBytes = 22;
constexpr std::size_t kTeamDescBytes = 28;
constexpr std::size_t kTeamToolsBytes = 66;
constexpr int kToolNameWidth = 24;
constexpr std::size_t kToolNameBytes = 22;
constexpr int kCategoryWidth = 12;
constexpr std::size_t kCategoryBytes = 10;
constexpr std::size_t kToolDescBytes = 28;

struct FormField {
  const char* label;
  const char* hint;
};
// Entries are matched to form fields by index, so their order must follow the form's. If
// agentFieldCount grew without a new entry here, the extra one would hold null pointers, which
// viewCreateForm reads as text.
constexpr std::array<FormField, agentFieldCount> kFields = {{
    {"Name", "Team identifier"},
    {"Description", "Brief summary of the team's role"},
    {"Specification (sent to Orvo)",
     "Natural language — Orvo blueprints agents and selects tools from this. You can override tools after."},
}};

std::string ruleLine() {
  // Built on the first call and then kept. The dash takes several bytes in UTF-8, so it is
  // appended 68 times as a string instead of being repeated as one char.
  static const std::string rule = [] {
    std::string s = "  ";
    for (int i = 0; i < 68; ++i) s += "─";
    return s;
  }();
  return StyleMuted.Render(rule) + "\n";
}

std::string teamRow(const api::AgentTeam& t, bool selected) {
  const std::string name = style::truncate(t.Name, kTeamNameBytes);
  std::string row = selected ? StyleWarning.Render(" ▶ ") : std::string("   ");
  // The name is cut while still plain, so truncation cannot split a style sequence; padding
  // follows styling.
  row += style::padRight(selected ? StylePrimary.Render(name) : name, kTeamNameWidth);
  row += " ";
  // Both texts are ten columns wide, "active" by its two trailing blanks, so the tool count starts
  // in the same column either way.
  row += t.IsActive ? StyleOK.Render("● active  ") : StyleMuted.Render("○ inactive");
  row += " ";
  row += style::padRight(std::to_string(t.PreApprovedToolNames.size()), 6);
  row += "  ";
  row += style::truncate(t.Description, kTeamDescBytes);
  return row + "\n";
}

// Either branch returns exactly two line ends, a blank row and the text; listLinesBelow counts
// them as its fixed 2.
std::string toolsLine(const api::AgentTeam& t) {
  if (t.PreApprovedToolNames.empty())
    return "\n  " + StyleWarning.Render("No tools scoped — press t to assign tools") + "\n";
  return "\n  " + StyleMuted.Render("Tools: ") + style::truncate(t.ToolsShown, kTeamToolsBytes) + "\n";
}

std::string toolRow(const api::MCPTool& t, bool checked, bool selected) {
  std::string row = selected ? StyleWarning.Render("▶ ") : std::string("  ");
  row += checked ? StyleOK.Render("[✓]") : std::string("[ ]");
  row += " ";
  // Only the exact text "connected" gets the filled dot; any other status, even an empty one, gets
  // the hollow one.
  row += t.Status == "connected" ? StyleOK.Render("●") : StyleMuted.Render("○");
  row += " ";
  row += style::padRight(style::truncate(t.Shown, kToolNameBytes), kToolNameWidth);
  row += " ";
  row += style::padRight(style::truncate(t.Category, kCategoryBytes), kCategoryWidth);
  row += "  ";
  row += style::truncate(t.Description, kToolDescBytes);
  return (selected ? StyleWarning.Render(row) : row) + "\n";
}

std::string header(const std::string& title) { return StyleHeader.Render(title) + "\n\n"; }

// The sign is tested before the cast to an unsigned type. With size 3, index 2 passes while -1 and
// 3 fail; with size 0 nothing passes.
bool within(int index, std::size_t size) { return index >= 0 && static_cast<std::size_t>(index) < size; }

int newlines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

// Rows for a list when `lines` of the tab's rows are taken by the rest of the
// screen: the tab's last row is left for the line end the frame follows, and
// a list that does not fit gives one row to the line saying which rows show.
void fit(widgets::List& list, int height, int lines) {
  if (height <= 0) {
    list.SetHeight(0);
    return;
  }
  // With height 30 and 9 lines taken, room is 20: a list of 20 gets all 20 rows, a list of 21 gets
  // 19 and leaves one for the range line. A room of zero or less still yields one row.
  const int room = height - 1 - lines;
  list.SetHeight(list.Length() <= room ? std::max(room, 1) : std::max(room - 1, 1));
}

}  // namespace

// Unstyled text cut at the same limits as teamRow, so it holds nothing of the name or description
// beyond what the row draws.
std::string teamRowText(const api::AgentTeam& t) {
  return style::truncate(t.Name, kTeamNameBytes) + "  " + style::truncate(t.Description, kTeamDescBytes);
}

std::string toolRowText(const api::MCPTool& t) {
  return style::truncate(t.Shown, kToolNameBytes) + "  " + style::truncate(t.Category, kCategoryBytes) +
         "  " + style::truncate(t.Description, kToolDescBytes);
}

// Both lists are sized whatever the mode. An error or status adds its line ends to the text above
// and so takes rows from the list.
void AgentsModel::fitLists() {
  fit(teamList, height, newlines(listAbove()) + listLinesBelow());
  fit(toolList, height, newlines(scopeAbove()) + scopeLinesBelow());
}

std::string AgentsModel::View() const {
  // Without a client the mode is ignored and this notice replaces every screen.
  if (!apiClient) return header("  Agent Teams") + StyleWarning.Render("  Connect to server first (tab 1)") + "\n";
  switch (mode) {
    case agentModeCreate: return viewCreateForm();
    case agentModeTools: return viewToolScope();
    default: return viewList();
  }
}

std::string AgentsModel::listAbove() const {
  std::string out = header("  Agent Teams") + teamFilter.View(static_cast<int>(teams.size()));
  if (!err.empty()) out += StyleError.Render("  Error: " + err) + "\n\n";
  if (!status.text.empty()) out += "  " + drawStatus(status) + "\n\n";
  // The column headings are left out when there are no teams, and the count in fitLists drops with
  // them.
  if (teams.empty()) return out;
  out += StyleMuted.Render(fmt::format("  {:<24} {:<10} {:<6}  {}", "Team", "Status", "Tools", "Description")) + "\n";
  return out + ruleLine();
}

// The selected team's tools line, then the help line.
int AgentsModel::listLinesBelow() const { return 2 + newlines("\n" + StyleHelp.Render(helpLine())); }

std::string AgentsModel::viewList() const {
  std::string out = listAbove();
  if (teams.empty()) {
    // "Loading…" is for a request that is out before any answer; reloading a list known to be
    // empty keeps the "No agent teams" text.
    const bool firstLoadOut = teamsLoad.Out() && !teamsLoad.Answered();
    out += StyleMuted.Render(firstLoadOut ? "  Loading…" : "  No agent teams yet. Press n to create one.") + "\n";
  } else {
    // i is a position among the rows the filter keeps, as is the cursor; RowAt turns it into an
    // index into teams. If the filter keeps teams 1 and 4, position 1 draws teams[4].
    for (int i = teamList.Offset(); i < teamList.End(); ++i)
      out += teamRow(teams[static_cast<std::size_t>(teamFilter.RowAt(i))], i == teamList.Cursor());
    out += rangeLine(teamList);
    // Selected already gives an index into teams, so it skips RowAt. When it is out of range the
    // tools line is omitted, though listLinesBelow still reserves its rows.
    if (const int row = teamFilter.Selected(teamList); within(row, teams.size()))
      out += toolsLine(teams[static_cast<std::size_t>(row)]);
  }
  return out + "\n" + StyleHelp.Render(helpLine());
}

std::string AgentsModel::viewCreateForm() const {
  std::string out = header("  New Agent Team");
  for (int i = 0; i < agentFieldCount; ++i) {
    const FormField& f = kFields[i];
    // Both prefixes are two columns wide, so a label does not shift when focus moves.
    out += i == form.Focused() ? StyleWarning.Render(std::string("▶ ") + f.label) : "  " + StyleMuted.Render(f.label);
    out += "\n  " + form.Field(i).View() + "\n";
    out += "  " + StyleMuted.Render(f.hint) + "\n\n";
  }
  // A refused paste is said until the field takes an edit.
  const std::string& shownErr = form.PasteRefusal().empty() ? err : form.PasteRefusal();
  if (!shownErr.empty()) out += "  " + StyleError.Render(shownErr) + "\n\n";
  if (!status.text.empty()) out += "  " + drawStatus(status) + "\n";
  if (creating()) out += StyleMuted.Render("  Orvo is creating the team…") + "\n";
  return out + "\n" + StyleHelp.Render(helpLine());
}

std::string AgentsModel::scopeAbove() const {
  std::string out = header("  Scope Tools — " + scopeTitle_) + toolFilter.View(static_cast<int>(availableTools.size()));
  if (!status.text.empty()) out += "  " + drawStatus(status) + "\n\n";
  if (!err.empty()) out += StyleError.Render("  Error: " + err) + "\n\n";
  // The count is read from selectedCount_, not worked out from selectedTools, so code that changes
  // the selection must update both.
  out += StyleMuted.Render(fmt::format("  {} tool(s) selected", selectedCount_)) + "\n\n";
  if (availableTools.empty()) return out;
  out += StyleMuted.Render(fmt::format("  {:<3} {:<24} {:<12}  {}", " ", "Tool", "Category", "Description")) + "\n";
  return out + ruleLine();
}

// The saving line while a save is out, then the help line.
int AgentsModel::scopeLinesBelow() const { return (saving() ? 2 : 0) + newlines("\n" + StyleHelp.Render(helpLine())); }

std::string AgentsModel::viewToolScope() const {
  std::string out = scopeAbove();
  // Loading is announced only while there are no tools to show; during a later load the present
  // rows stay drawn.
  if (availableTools.empty() && loadingTools()) {
    out += StyleMuted.Render("  Loading tools…") + "\n";
  } else if (availableTools.empty()) {
    out += StyleMuted.Render("  No tools available.") + "\n";
  } else {
    for (int i = toolList.Offset(); i < toolList.End(); ++i) {
      const api::MCPTool& t = availableTools[static_cast<std::size_t>(toolFilter.RowAt(i))];
      // find leaves the map unchanged, as this const method requires. A tool that is absent and
      // one stored as false are both drawn unchecked.
      const auto it = selectedTools.find(t.Name);
      out += toolRow(t, it != selectedTools.end() && it->second, i == toolList.Cursor());
    }
    out += rangeLine(toolList);
  }
  // These two line ends are the 2 that scopeLinesBelow adds while saving; change them together or
  // the list is sized wrongly.
  if (saving()) out += "\n" + StyleMuted.Render("  Saving…") + "\n";
  return out + "\n" + StyleHelp.Render(helpLine());
}

}  // namespace ui
