// Drawing the Chat tab: two columns, threads and the selected thread's messages.
#include <algorithm>

#include <fmt/format.h>

#include "style/style.hpp"
#include "ui/chat.hpp"
#include "ui/shared.hpp"
#include "ui/styles.hpp"

namespace ui {

namespace {

constexpr char kMarker[] = " ▶ ";
constexpr char kNoMarker[] = "   ";
constexpr char kBar[] = "│  ";
constexpr std::size_t kHeaderTitleBytes = 20;
constexpr std::size_t kContentBytes = 36;
constexpr std::size_t kPromptTitleBytes = 12;

// A text in double quotes, with a quote, a backslash or a control character escaped.
std::string quoteText(std::string_view s) {
  std::string out = "\"";
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (c < 0x20 || c == 0x7f) out += fmt::format("\\x{:02x}", c);
        else out += ch;
    }
  }
  return out + "\"";
}

// The reply prompt keeps one byte more than truncate would: its first bytes,
// never ending inside a character, then "…".
std::string promptTitle(const std::string& title) {
  if (title.size() <= kPromptTitleBytes) return title;
  std::size_t cut = kPromptTitleBytes - 1;
  while (cut > 0 && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80) --cut;
  return title.substr(0, cut) + "…";
}

std::string roleLabel(const std::string& role) {
  if (role == "user") return StylePrimary.Render("you");
  if (role == "assistant") return StyleOK.Render("ai ");
  return StyleMuted.Render(role);
}

std::string chatHeader() { return StyleHeader.Render("  Chat — Threads & Messages") + "\n\n"; }

void appendRow(std::string& out, const std::string& left, const std::string& right) {
  out.append(style::padRight(left, chatLeftWidth)).append(kBar).append(right).append(1, '\n');
}

}  // namespace

std::string ChatModel::threadTitle(int i, int width) const {
  const api::Thread t = threads[static_cast<std::size_t>(i)];
  // Ids are kept as the server sent them; one drawn in place of a title is cleaned here.
  const std::size_t maxTitle = static_cast<std::size_t>(std::max(width - 6, 0));
  return style::truncate(t.Label, maxTitle);
}

std::string ChatModel::threadLine(int i, int width) const {
  const bool selected = i == threadFilter.Selected(threadList);
  const std::string title = threadTitle(i, width);
  std::string line = selected && focusLeft ? StyleWarning.Render(kMarker) : kNoMarker;
  line += selected ? StylePrimary.Render(title) : title;
  return line;
}

// The lines of the threads the filter keeps, from position `first`.
std::vector<std::string> ChatModel::threadLines(int width, int first, int count) const {
  const int n = std::max(0, std::min(count, threadList.Length() - first));
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(n));
  for (int p = first; p < first + n; ++p) lines.push_back(threadLine(threadFilter.RowAt(p), width));
  return lines;
}

std::vector<std::string> ChatModel::messageLines(int first, int count) const {
  std::vector<std::string> lines;
  if (messages.empty()) {
    if (!threads.empty() && first <= 0 && first + count > 0) lines.push_back(StyleMuted.Render("No messages"));
    return lines;
  }
  const int begin = std::max(first, 0);
  const int end = std::min(first + count, static_cast<int>(messages.size()));
  for (int i = begin; i < end; ++i) {
    const api::Message& m = messages[i];
    std::string line = i == msgCursor && !focusLeft ? StyleWarning.Render(kMarker) : kNoMarker;
    line += roleLabel(m.Role);
    line += "  ";
    line += style::truncate(m.Content, kContentBytes);
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string> ChatModel::renderThreads(int width) const {
  std::vector<std::string> lines;
  for (int i = 0; i < static_cast<int>(threads.size()); ++i) lines.push_back(threadLine(i, width));
  return lines;
}

std::vector<std::string> ChatModel::renderMessages() const {
  return messageLines(0, std::max(static_cast<int>(messages.size()), 1));
}

int ChatModel::linesAboveBody() const {
  static const int header = [] {
    const std::string h = chatHeader();
    return static_cast<int>(std::count(h.begin(), h.end(), '\n'));
  }();
  // The filter line, the error line and its blank, the notice and its blank, the column header and the separator.
  return header + (threadFilter.line.Shown() ? 1 : 0) + (err.empty() ? 0 : 2) + (notice.empty() ? 0 : 2) + 2;
}

// Without the messages' range line, which depends on the rows left.
int ChatModel::linesBelowBody() const {
  const std::string bottom = renderBottom();
  return (threads.empty() ? 1 : 0) + (followedHere() ? 1 : 0) +
         static_cast<int>(std::count(bottom.begin(), bottom.end(), '\n'));
}

// Open: in the warning style, its clock running; ended: in the style of how it ended.
std::string ChatModel::followLine() const {
  const FollowedGoal* g = followedHere();
  if (!g) return "";
  const std::string line = g->line(monoNow());
  if (g->open()) return StyleWarning.Render(line);
  if (!g->givenUp.empty()) return StyleMuted.Render(line);
  if (g->failed()) return StyleError.Render(line);
  return (jobUnfinished(g->status) || line.rfind("  ✓", 0) != 0 ? StyleMuted : StyleOK).Render(line);
}

// The thread column has at most chatMaxRows rows, fewer when the tab is
// shorter; one of them goes to the line saying which threads show when they do
// not all fit, and one to the messages' range line when the messages do not.
// The message cursor then stays within the rows drawn.
void ChatModel::fitThreads() {
  // Threads set from outside an answer (a benchmark's) are taken in here.
  if (threadList.Length() != threadFilter.Count(static_cast<int>(threads.size()))) refilterThreads();
  const auto fit = [this](int room) {
    const int most = std::clamp(room, 1, chatMaxRows);
    threadList.SetHeight(threadList.Length() <= most ? most : std::clamp(room - 1, 1, chatMaxRows));
  };
  const int room = height > 0 ? height - 1 - linesAboveBody() - linesBelowBody() : chatMaxRows;
  fit(room);
  if (height > 0 && messageRangeShown()) fit(room - 1);
  clampOffset();
}

int ChatModel::messageWindow() const { return std::min(chatMsgViewportHeight, bodyRows()); }

bool ChatModel::messageRangeShown() const {
  return msgOffset > 0 || static_cast<int>(messages.size()) > messageWindow();
}

int ChatModel::bodyRows() const {
  const int window = threadList.Height();
  if (!threadList.Fits()) return window;
  return std::clamp(threadList.Length(), std::min(chatMinRows, window), window);
}

std::string ChatModel::renderBottom() const {
  if (sending()) return StylePrimary.Render("  ⏳ Sending…") + "\n";
  // A refused paste is said in the keys' place until the line takes an edit.
  const std::string& refusal = input.PasteRefusal();
  const std::string below =
      (refusal.empty() ? StyleMuted.Render(helpLine()) : StyleError.Render("  " + refusal)) + "\n";
  if (mode == chatModeCompose) {
    std::string prompt = "  > ";
    if (const std::optional<api::Thread> t = selectedThread()) prompt = "  [" + promptTitle(t->Title) + "] > ";
    return StyleWarning.Render(prompt) + input.View() + "\n" + below;
  }
  if (mode == chatModeNewThread) return StyleWarning.Render("  New thread > ") + input.View() + "\n" + below;
  return "\n" + StyleHelp.Render(helpLine());
}

std::string ChatModel::View() const {
  std::string out = chatHeader();
  if (!apiClient) return out + StyleWarning.Render("  Connect to server first (tab 1)") + "\n";
  out += threadFilter.View(static_cast<int>(threads.size()));
  if (!err.empty()) out += StyleError.Render("  Error: " + err) + "\n\n";
  if (!notice.empty()) out += StyleWarning.Render("  " + notice) + "\n\n";

  const bool browse = mode == chatModeBrowse;
  const style::Style& leftStyle = browse && focusLeft ? StyleWarning : StyleMuted;
  const style::Style& rightStyle = browse && !focusLeft ? StyleWarning : StyleMuted;
  std::string rightHead = "  Messages";
  if (const std::optional<api::Thread> t = selectedThread()) rightHead = "  " + quoteText(style::truncate(t->Title, kHeaderTitleBytes));
  appendRow(out, leftStyle.Render("  Threads"), rightStyle.Render(rightHead));

  static const std::string separator = [] {
    std::string s;
    for (int i = 0; i < chatLeftWidth; ++i) s += "─";
    s += "┼";
    for (int i = 0; i < chatRightWidth; ++i) s += "─";
    return s;
  }();
  out += StyleMuted.Render(separator) + "\n";

  // Only the rows that fit are built: a long list costs no more than a short one.
  const int rows = bodyRows();
  const std::vector<std::string> left = threadLines(chatLeftWidth, threadList.Offset(), rows);
  const std::vector<std::string> right = messageLines(msgOffset, rows);
  static const std::string none;
  for (int i = 0; i < rows; ++i) {
    appendRow(out, i < static_cast<int>(left.size()) ? left[i] : none,
              i < static_cast<int>(right.size()) ? right[i] : none);
  }
  if (const std::string range = threadList.RangeText(); !range.empty()) out += StyleMuted.Render("  " + range) + "\n";

  if (threads.empty()) {
    const bool firstLoadOut = threadsLoad.Out() && !threadsLoad.Answered();
    out += StyleMuted.Render(firstLoadOut ? "  Loading…" : "  No threads yet. Press n to start one.") + "\n";
  }
  const int count = static_cast<int>(messages.size());
  if (messageRangeShown()) {
    const int last = std::min(msgOffset + messageWindow(), count);
    out += StyleMuted.Render(fmt::format("  messages {}-{} of {}", msgOffset + 1, last, count)) + "\n";
  }
  if (const std::string follow = followLine(); !follow.empty()) out += follow + "\n";
  return out + renderBottom();
}

}  // namespace ui
