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

constexpr int kTeamNameWidth = 22;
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
constexpr std::array<FormField, agentFieldCount> kFields = {{
    {"Name", "Team identifier"},
    {"Description", "Brief summary of the team's role"},
    {"Specification (sent to Orvo)",
     "Natural language — Orvo blueprints agents and selects tools from this. You can override tools after."},
}};

std::string ruleLine() {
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
  row += style::padRight(selected ? StylePrimary.Render(name) : name, kTeamNameWidth);
  row += " ";
  row += t.IsActive ? StyleOK.Render("● active  ") : StyleMuted.Render("○ inactive");
  row += " ";
  row += style::padRight(std::to_string(t.PreApprovedToolNames.size()), 6);
  row += "  ";
  row += style::truncate(t.Description, kTeamDescBytes);
  return row + "\n";
}

std::string toolsLine(const api::AgentTeam& t) {
  if (t.PreApprovedToolNames.empty())
    return "\n  " + StyleWarning.Render("No tools scoped — press t to assign tools") + "\n";
  // The names are kept as the server sent them and cleaned here one by one: a
  // control string left open in one would take the rest of the line with it.
  std::string joined;
  for (const std::string& name : t.PreApprovedToolNames) {
    if (!joined.empty()) joined += ", ";
    joined += cellText(name);
  }
  return "\n  " + StyleMuted.Render("Tools: ") + style::truncate(joined, kTeamToolsBytes) + "\n";
}

std::string toolRow(const api::MCPTool& t, bool checked, bool selected) {
  std::string row = selected ? StyleWarning.Render("▶ ") : std::string("  ");
  row += checked ? StyleOK.Render("[✓]") : std::string("[ ]");
  row += " ";
  row += t.Status == "connected" ? StyleOK.Render("●") : StyleMuted.Render("○");
  row += " ";
  row += style::padRight(style::truncate(cellText(t.Name), kToolNameBytes), kToolNameWidth);
  row += " ";
  row += style::padRight(style::truncate(t.Category, kCategoryBytes), kCategoryWidth);
  row += "  ";
  row += style::truncate(t.Description, kToolDescBytes);
  return (selected ? StyleWarning.Render(row) : row) + "\n";
}

std::string header(const std::string& title) { return StyleHeader.Render(title) + "\n\n"; }

}  // namespace

std::size_t AgentsModel::rowsThatFit(const std::string& above, std::size_t total) const {
  // A view cut here ends with a line end, whose empty row is the tab's last:
  // `height` rows hold height - 1 line ends.
  if (height <= 0) return total;
  const auto lines = static_cast<std::size_t>(std::count(above.begin(), above.end(), '\n'));
  const auto ends = static_cast<std::size_t>(height - 1);
  return std::min(total, ends > lines ? ends - lines : 0);
}

std::string AgentsModel::View() const {
  if (!apiClient) return header("  Agent Teams") + StyleWarning.Render("  Connect to server first (tab 1)") + "\n";
  switch (mode) {
    case agentModeCreate: return viewCreateForm();
    case agentModeTools: return viewToolScope();
    default: return viewList();
  }
}

std::string AgentsModel::viewList() const {
  std::string out = header("  Agent Teams");
  if (!err.empty()) out += StyleError.Render("  Error: " + err) + "\n\n";
  if (!status.empty()) out += "  " + StyleOK.Render(status) + "\n\n";

  if (teams.empty()) {
    const bool firstLoadOut = teamsLoad.Out() && !teamsLoad.Answered();
    out += StyleMuted.Render(firstLoadOut ? "  Loading…" : "  No agent teams yet. Press n to create one.") + "\n";
  } else {
    out += StyleMuted.Render(fmt::format("  {:<24} {:<10} {:<6}  {}", "Team", "Status", "Tools", "Description")) +
           "\n";
    out += ruleLine();
    const std::size_t rows = rowsThatFit(out, teams.size());
    for (std::size_t i = 0; i < rows; ++i) out += teamRow(teams[i], static_cast<int>(i) == teamCursor);
    if (rows < teams.size()) return out;
    if (teamCursor >= 0 && teamCursor < static_cast<int>(teams.size())) out += toolsLine(teams[teamCursor]);
  }
  return out + "\n" + StyleHelp.Render("  ↑↓/j/k: select  n/c: new team  t/s: scope tools  r: refresh");
}

std::string AgentsModel::viewCreateForm() const {
  std::string out = header("  New Agent Team");
  for (int i = 0; i < agentFieldCount; ++i) {
    const FormField& f = kFields[i];
    out += i == focused ? StyleWarning.Render(std::string("▶ ") + f.label) : "  " + StyleMuted.Render(f.label);
    out += "\n  " + inputs[i].View() + "\n";
    out += "  " + StyleMuted.Render(f.hint) + "\n\n";
  }
  if (!err.empty()) out += "  " + StyleError.Render(err) + "\n\n";
  if (!status.empty()) out += "  " + StyleOK.Render(status) + "\n";
  if (creating()) out += StyleMuted.Render("  Orvo is creating the team…") + "\n";
  return out + "\n" +
         StyleHelp.Render("  Tab/↑↓: next field  shift+tab/↑: prev  enter: next/submit  esc: cancel");
}

std::string AgentsModel::viewToolScope() const {
  std::string out = header("  Scope Tools — " + scopeTitle_);
  if (!status.empty()) out += "  " + StyleOK.Render(status) + "\n\n";
  if (!err.empty()) out += StyleError.Render("  Error: " + err) + "\n\n";
  out += StyleMuted.Render(fmt::format("  {} tool(s) selected", selectedCount_)) + "\n\n";

  if (availableTools.empty() && loadingTools()) {
    out += StyleMuted.Render("  Loading tools…") + "\n";
  } else if (availableTools.empty()) {
    out += StyleMuted.Render("  No tools available.") + "\n";
  } else {
    out += StyleMuted.Render(fmt::format("  {:<3} {:<24} {:<12}  {}", " ", "Tool", "Category", "Description")) + "\n";
    out += ruleLine();
    const std::size_t rows = rowsThatFit(out, availableTools.size());
    for (std::size_t i = 0; i < rows; ++i) {
      const api::MCPTool& t = availableTools[i];
      const auto it = selectedTools.find(t.Name);
      out += toolRow(t, it != selectedTools.end() && it->second, static_cast<int>(i) == toolCursor);
    }
    if (rows < availableTools.size()) return out;
  }
  if (saving()) out += "\n" + StyleMuted.Render("  Saving…") + "\n";
  return out + "\n" + StyleHelp.Render("  ↑↓/j/k: move  space: toggle  a: all  A: none  enter: save  esc: cancel");
}

}  // namespace ui
