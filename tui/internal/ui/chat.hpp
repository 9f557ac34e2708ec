// The Chat tab: conversation threads, their messages and sending goals.
#pragma once

#include <cstdint>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/client.hpp"
#include "api/types.hpp"
#include "term/term.hpp"
#include "ui/follow.hpp"
#include "ui/list_filter.hpp"
#include "ui/load.hpp"
#include "ui/messages.hpp"
#include "ui/packed.hpp"
#include "ui/tab.hpp"
#include "widgets/keymap.hpp"
#include "widgets/list.hpp"
#include "widgets/textinput.hpp"

namespace ui {

enum chatMode : int { chatModeBrowse = 0, chatModeCompose = 1, chatModeNewThread = 2 };

inline constexpr int chatMsgViewportHeight = 12;

// The operations of the tab, as the `op` of their results: a failure carries no
// data, and a failed message load or goal send is handled apart from the others.
inline constexpr char chatOpThreads[] = "threads";
inline constexpr char chatOpMessages[] = "messages";
inline constexpr char chatOpGoal[] = "goal";
// The job history, asked for while a goal sent from the tab is followed.
inline constexpr char chatOpJobs[] = "jobs";

// The second of the clock drawn on a followed goal's line.
struct chatClockMsg {};

// Asks Chat to show the thread with this id (the job view's enter).
struct openThreadMsg {
  std::string threadID;
};

// The titles of the threads Chat last listed, by id, for the job view.
struct threadTitlesMsg {
  std::shared_ptr<const std::map<std::string, std::string>> titles;
};

// The query texts, exactly as the server is sent them.
inline constexpr char chatThreadsQuery[] = "query { listThreads { threadId title createdAt } }";
inline constexpr char chatMessagesQuery[] =
    "query ListMessages($threadId: String!) { listMessages(threadId: $threadId, limit: 50) { messageId role "
    "content createdAt } }";
inline constexpr char chatGoalMutation[] =
    "mutation ExecuteGoal($goalInput: GoalInput!) { executeGoal(goalInput: $goalInput) { success jobId status "
    "message } }";

// The tab's requests, each described once: what is sent, how its answer is read
// off the loop (threads into Packed<api::Thread>, messages into
// std::vector<api::Message>, display texts cleaned, ids as sent) and whether a
// failure may be sent again. An answer without its list carries no records.
Operation chatThreadsOperation();
Operation chatMessagesOperation(const std::string& threadID);
// An empty threadID starts a new thread with the goal.
Operation chatGoalOperation(const std::string& goal, const std::string& userID, const std::string& threadID);

// Sizes of the drawn tab.
inline constexpr int chatLeftWidth = 28;
inline constexpr int chatRightWidth = 44;
inline constexpr int chatMinRows = 12;
inline constexpr int chatMaxRows = 20;

class ChatModel {
 public:
  Packed<api::Thread> threads;
  std::vector<api::Message> messages;
  // The selected thread, and the window of threads drawn in the left column:
  // positions among the threads the "/" filter keeps.
  widgets::List threadList;
  ListFilter threadFilter;
  int msgCursor = 0;
  int msgOffset = 0;
  bool focusLeft = true;
  text::Line err;
  api::ClientPtr apiClient;
  chatMode mode = chatModeBrowse;
  // The compose line: what is typed or pasted is what is sent.
  widgets::TextInput input;
  std::string userID;
  // The session the tab works for; its requests carry it.
  std::uint64_t session = 0;
  Load threadsLoad;
  Load messagesLoad;  // about the thread whose messages are asked for
  Load goalLoad;
  // Rows the tab may draw in, 0 while unknown.
  int height = 0;

  // The goals sent with a job id, oldest first; the last one of a thread is drawn under its messages.
  std::vector<FollowedGoal> followed;
  Load followLoad;
  // What the goal out was and where it went, for following it once it is answered.
  std::string goalSent, goalThread;
  FollowedGoal::Clock::time_point goalSentAt{};
  // The thread to select once the thread list holds it, and whether the job view asked for it.
  std::string pendingThread;
  bool pendingOpen = false;
  // A line about what the tab could not do for the operator, until the next key.
  std::string notice;
  bool shown = false;
  // A second's wait is out for the clock of the followed goals' lines.
  bool clockOut = false;
  // A followed goal ended while another tab was shown.
  chatMark mark = chatMark::none;
  // The clock of the goals' lines; replaceable so tests can fix it.
  std::function<FollowedGoal::Clock::time_point()> monoNow = [] { return FollowedGoal::Clock::now(); };

  term::Cmd Init() { return loadThreads(); }
  term::Cmd Update(const term::Msg& msg);
  std::string View() const;
  bool isEditingText() const {
    return mode == chatModeCompose || mode == chatModeNewThread || threadFilter.line.Typing();
  }
  unsigned claimedKeys() const { return isEditingText() ? claimText : claimNone; }
  // The keys of the mode shown: browsing, or one of the compose lines.
  std::vector<widgets::KeyHelp> keyHelp() const;
  // Every key the tab reads, in any of its states.
  static std::vector<std::string> keyNames();
  // The index of the selected thread in `threads`.
  int threadCursor() const { return threadFilter.Selected(threadList) < 0 ? 0 : threadFilter.Selected(threadList); }
  // The thread at the cursor; none while there are no threads.
  std::optional<api::Thread> selectedThread() const;
  // A goal is on its way: it is sent once, and nothing new is typed until it is answered.
  bool sending() const { return goalLoad.Out(); }

  // Each starts its load unless the same one is out.
  term::Cmd loadThreads();
  // The last 50 messages of the thread with this id; replaces a load of another thread's.
  term::Cmd loadMessages(const std::string& threadID);
  // An empty threadID starts a new thread with the goal.
  term::Cmd sendGoal(const std::string& goal, const std::string& threadID);

  // Keeps the message cursor inside the message window.
  void clampOffset();

  // One line per thread, and one per message (or the "No messages" line).
  std::vector<std::string> renderThreads(int width) const;
  std::vector<std::string> renderMessages() const;

 private:
  term::Cmd update(const term::Msg& msg);
  term::Cmd onResult(const graphqlResultMsg& r);
  term::Cmd handleBrowseKey(const std::string& key);
  term::Cmd handleComposeKey(const term::Msg& msg, const std::string& key);
  term::Cmd handleMouse(const term::MouseMsg& mouse);
  term::Cmd updateFilter(const term::Msg& msg);
  // After the filter's text changed.
  void refilterThreads();
  // Thread i's title as drawn, for the filter to match.
  std::function<std::string(int)> threadTextOf() const;
  // Thread i's line in the left column, and its title as drawn there.
  std::string threadLine(int i, int width) const;
  std::string threadTitle(int i, int width) const;
  // Opens a compose line, or closes it and forgets what was typed.
  term::Cmd startCompose(chatMode composeMode);
  void endCompose();
  std::string helpLine() const;
  // The window of the thread column: the rows the rest of the screen leaves it.
  void fitThreads();
  // Lines drawn above the body's first row, and below its last one.
  int linesAboveBody() const;
  int linesBelowBody() const;
  // Rows of the body: the thread window, at least chatMinRows while it fits.
  int bodyRows() const;
  // The message lines the cursor stays within: chatMsgViewportHeight, or the
  // body's rows on a tab too short for them.
  int messageWindow() const;
  bool messageRangeShown() const;
  term::Cmd loadSelectedMessages();
  Load* loadFor(const std::string& op);
  // Following: the job history asked for on the tick, what its answer changed,
  // and the clock's next second while a followed goal is open and the tab shown.
  term::Cmd onTick();
  term::Cmd onJobs(const graphqlResultMsg& r);
  term::Cmd onGoalAnswered(const graphqlResultMsg& r);
  term::Cmd nextSecond();
  bool anyOpen() const;
  // Selects the thread with this id, clearing a filter that hides it; false when it is not listed.
  bool selectThread(const std::string& id);
  // Shows the thread with this id, after reloading the thread list when it is not in it.
  term::Cmd showThread(const std::string& id, bool askedByOperator);
  // The last goal followed into the selected thread, if any.
  const FollowedGoal* followedHere() const;
  std::string followLine() const;

  // The lines of renderThreads and renderMessages from `first`, at most `count`:
  // a frame draws only the rows that fit, whatever the lists hold.
  std::vector<std::string> threadLines(int width, int first, int count) const;
  std::vector<std::string> messageLines(int first, int count) const;
  std::string renderBottom() const;
};

ChatModel NewChatModel(api::ClientPtr apiClient, std::string userID);

}  // namespace ui
