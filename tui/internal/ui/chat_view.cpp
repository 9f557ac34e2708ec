// Drawing the Chat tab: two columns, threads and the selected thread's messages.
#include <algorithm>

#include <fmt/format.h>

#include "style/style.hpp"
#include "text/sanitize.hpp"
#include "ui/chat.hpp"
#include "ui/styles.hpp"

namespace ui {

namespace {

constexpr const char* kMarker = " ▶ ";
constexpr const char* kNoMarker = "   ";
constexpr const char* kBar = "│  ";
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

void appendRow(std::string& out, const std::string& left, const std::string& right) {
  out.append(style::padRight(left, chatLeftWidth)).append(kBar).append(right).append(1, '\n');
}

}  // namespace

std::vector<std::string> ChatModel::threadLines(int width, int count) const {
  const int n = std::min(count, static_cast<int>(threads.size()));
  const std::size_t maxTitle = static_cast<std::size_t>(std::max(width - 6, 0));
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) {
    const api::Thread& t = threads[i];
    const bool selected = i == threadCursor;
    // Ids are kept as the server sent them; one drawn in place of a title is cleaned here.
    std::string title = style::truncate(t.Title.empty() ? text::Sanitize(t.ID) : t.Title, maxTitle);
    std::string line = selected && focusLeft ? StyleWarning.Render(kMarker) : kNoMarker;
    line += selected ? StylePrimary.Render(title) : title;
    lines.push_back(std::move(line));
  }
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
  return threadLines(width, static_cast<int>(threads.size()));
}

std::vector<std::string> ChatModel::renderMessages() const {
  return messageLines(0, std::max(static_cast<int>(messages.size()), 1));
}

std::string ChatModel::renderBottom() const {
  if (sending()) return StylePrimary.Render("  ⏳ Sending…") + "\n";
  if (mode == chatModeCompose) {
    std::string prompt = "  > ";
    if (!threads.empty()) {
      const std::string& title =
          threadCursor >= 0 && threadCursor < static_cast<int>(threads.size()) ? threads[threadCursor].Title : "";
      prompt = "  [" + promptTitle(title) + "] > ";
    }
    return StyleWarning.Render(prompt) + input + "▎\n" + StyleMuted.Render("  enter: send  esc: cancel") + "\n";
  }
  if (mode == chatModeNewThread) {
    return StyleWarning.Render("  New thread > ") + input + "▎\n" +
           StyleMuted.Render("  enter: create & send  esc: cancel") + "\n";
  }
  return "\n" + StyleHelp.Render("  h/l: panes  ↑↓/j/k: move  i: reply  n: new thread  r: refresh");
}

std::string ChatModel::View() const {
  std::string out = StyleHeader.Render("  Chat — Threads & Messages") + "\n\n";
  if (!apiClient) return out + StyleWarning.Render("  Connect to server first (tab 1)") + "\n";
  if (!err.empty()) out += StyleError.Render("  Error: " + err) + "\n\n";

  const bool browse = mode == chatModeBrowse;
  const style::Style& leftStyle = browse && focusLeft ? StyleWarning : StyleMuted;
  const style::Style& rightStyle = browse && !focusLeft ? StyleWarning : StyleMuted;
  std::string rightHead = "  Messages";
  if (!threads.empty()) {
    const bool inList = threadCursor >= 0 && threadCursor < static_cast<int>(threads.size());
    rightHead = "  " + quoteText(style::truncate(inList ? threads[threadCursor].Title : "", kHeaderTitleBytes));
  }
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
  const int rows = std::clamp(static_cast<int>(threads.size()), chatMinRows, chatMaxRows);
  const std::vector<std::string> left = threadLines(chatLeftWidth, rows);
  const std::vector<std::string> right = messageLines(msgOffset, rows);
  static const std::string none;
  for (int i = 0; i < rows; ++i) {
    appendRow(out, i < static_cast<int>(left.size()) ? left[i] : none,
              i < static_cast<int>(right.size()) ? right[i] : none);
  }

  if (threads.empty()) {
    const bool firstLoadOut = threadsLoad.Out() && !threadsLoad.Answered();
    out += StyleMuted.Render(firstLoadOut ? "  Loading…" : "  No threads yet. Press n to start one.") + "\n";
  }
  const int count = static_cast<int>(messages.size());
  if (msgOffset > 0 || count > chatMsgViewportHeight) {
    const int last = std::min(msgOffset + chatMsgViewportHeight, count);
    out += StyleMuted.Render(fmt::format("  messages {}-{} of {}", msgOffset + 1, last, count)) + "\n";
  }
  return out + renderBottom();
}

}  // namespace ui
