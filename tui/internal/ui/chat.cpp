#include "ui/chat.hpp"

#include <algorithm>
#include <any>
#include <string_view>
#include <utility>

#include "style/style.hpp"
#include "ui/activity.hpp"
#include "ui/graphql.hpp"
#include "ui/monitor.hpp"
#include "ui/shared.hpp"

namespace ui {

namespace {

// Titles, roles and contents are drawn every frame: cleaned once, here. Ids go
// back to the server, so they stay as sent.
api::Thread readThread(const api::Value& o) {
  api::Thread t;
  t.ID = textField(o, "threadId");
  t.Title = api::LineField(o, "title");
  // A thread without a title is listed by its id.
  t.Label = t.Title.empty() ? api::LineField(o, "threadId") : text::Line::Own(t.Title);
  t.CreatedAt = textField(o, "createdAt");
  return t;
}

api::Message readMessage(const api::Value& o) {
  api::Message m;
  m.ID = textField(o, "messageId");
  // Each is drawn on one row: a line break inside would push every row below it down.
  m.Role = api::LineField(o, "role");
  m.Content = api::LineField(o, "content");
  m.CreatedAt = textField(o, "createdAt");
  return m;
}

// The records of the list member `key`, or none when the answer lacks it.
template <class Records, class Read>
std::any decodeList(const api::Value& data, std::string_view key, Read read) {
  const api::Value* list = memberOf(data, key);
  if (!list) return {};
  return decoded(readRecords<Records>(*list, read));
}

enum class chatAction { panes, move, reply, newThread, refresh, send, cancel, filter, clearFilter };

const widgets::KeyMap<chatAction>& browseKeys() {
  static const widgets::KeyMap<chatAction> keys{
      {{"h", "left", "l", "right"}, "h/l", "panes", chatAction::panes},
      {{"up", "down", "j", "k"}, "↑↓/j/k", "move", chatAction::move},
      {{"pgup", "pgdown", "home", "end", "g", "G"}, "PgUp/PgDn/Home/End/g/G", "page, first, last thread",
       chatAction::move, false},
      {{"i"}, "i", "reply", chatAction::reply},
      {{"n"}, "n", "new thread", chatAction::newThread},
      {{"r"}, "r", "refresh", chatAction::refresh},
      {{"/"}, "/", "filter the threads", chatAction::filter, false},
      {{"esc"}, "esc", "clear the filter", chatAction::clearFilter, false},
  };
  return keys;
}

// Every key not here is typed into the compose line.
const widgets::KeyMap<chatAction>& replyKeys() {
  static const widgets::KeyMap<chatAction> keys{
      {{"enter"}, "enter", "send", chatAction::send},
      {{"esc"}, "esc", "cancel", chatAction::cancel},
  };
  return keys;
}

const widgets::KeyMap<chatAction>& newThreadKeys() {
  static const widgets::KeyMap<chatAction> keys{
      {{"enter"}, "enter", "create & send", chatAction::send},
      {{"esc"}, "esc", "cancel", chatAction::cancel},
  };
  return keys;
}

const widgets::KeyMap<chatAction>& keysOf(chatMode mode) {
  switch (mode) {
    case chatModeCompose: return replyKeys();
    case chatModeNewThread: return newThreadKeys();
    default: return browseKeys();
  }
}

}  // namespace

Operation chatThreadsOperation() {
  return {tabChat, chatOpThreads, chatThreadsQuery, {}, [](const api::Value& data) {
            return decodeList<Packed<api::Thread>>(data, "listThreads", readThread);
          }};
}

Operation chatMessagesOperation(const std::string& threadID) {
  return {tabChat, chatOpMessages, chatMessagesQuery, {{"threadId", threadID}}, [](const api::Value& data) {
            return decodeList<std::vector<api::Message>>(data, "listMessages", readMessage);
          }};
}

// A goal is sent once: after a failure the server may already have run it.
Operation chatGoalOperation(const std::string& goal, const std::string& userID, const std::string& threadID) {
  api::Value goalInput = {{"goal", goal}, {"userId", userID}};
  if (!threadID.empty()) goalInput["threadId"] = threadID;
  return {tabChat, chatOpGoal, chatGoalMutation, {{"goalInput", std::move(goalInput)}}, {}, Resend::neverAfterSent};
}

ChatModel NewChatModel(api::ClientPtr apiClient, std::string userID) {
  ChatModel m;
  m.apiClient = std::move(apiClient);
  m.userID = std::move(userID);
  m.threadList.GoKeys = true;
  m.threadList.SetHeight(chatMaxRows);
  // The prompt names the thread, and is drawn with it.
  m.input.Prompt = "";
  return m;
}

term::Cmd ChatModel::loadThreads() { return startLoad(threadsLoad, apiClient, session, chatThreadsOperation()); }

term::Cmd ChatModel::loadMessages(const std::string& threadID) {
  return startLoad(messagesLoad, apiClient, session, chatMessagesOperation(threadID), threadID);
}

term::Cmd ChatModel::sendGoal(const std::string& goal, const std::string& threadID) {
  term::Cmd cmd = startLoad(goalLoad, apiClient, session, chatGoalOperation(goal, userID, threadID));
  if (cmd) {
    goalSent = goal;
    goalThread = threadID;
    goalSentAt = monoNow();
  }
  return cmd;
}

term::Cmd ChatModel::loadSelectedMessages() {
  const std::optional<api::Thread> t = selectedThread();
  return t ? loadMessages(t->ID) : term::Cmd{};
}

void ChatModel::clampOffset() {
  const int window = messageWindow();
  if (msgCursor < msgOffset) msgOffset = msgCursor;
  if (msgCursor >= msgOffset + window) msgOffset = msgCursor - (window - 1);
  if (msgOffset < 0) msgOffset = 0;
}

term::Cmd ChatModel::Update(const term::Msg& msg) {
  term::Cmd cmd = update(msg);
  fitThreads();
  return cmd;
}

term::Cmd ChatModel::update(const term::Msg& msg) {
  if (const auto* s = term::As<sessionMsg>(msg)) {
    // Nothing is followed across a login: the goals still open are said to be left.
    std::vector<text::Line> left;
    for (FollowedGoal& g : followed) {
      if (!g.open()) continue;
      g.givenUp = "a new login";
      left.push_back(g.activity());
    }
    const int rows = height;
    const bool wasShown = shown;
    auto clock = std::move(monoNow);
    *this = NewChatModel(s->client, s->userID);
    height = rows;
    shown = wasShown;
    monoNow = std::move(clock);
    session = s->generation;
    return withActivity(loadThreads(), std::move(left));
  }
  if (const auto* s = term::As<tabShownMsg>(msg)) {
    shown = s->tab == tabChat;
    if (shown) mark = chatMark::none;
    return nextSecond();
  }
  if (term::As<tickMsg>(msg)) return onTick();
  if (term::As<chatClockMsg>(msg)) {
    clockOut = false;
    return nextSecond();
  }
  if (const auto* o = term::As<openThreadMsg>(msg)) return showThread(o->threadID, true);
  if (const auto* size = term::As<tabSizeMsg>(msg)) {
    height = size->height;
    return {};
  }
  if (const auto* r = term::As<graphqlResultMsg>(msg)) {
    if (r->tab != tabChat) return {};
    return onResult(*r);
  }
  if (threadFilter.line.Typing() && (term::As<term::KeyMsg>(msg) || term::As<term::PasteMsg>(msg)))
    return updateFilter(msg);
  if (term::As<term::KeyMsg>(msg)) notice.clear();
  if (const auto* key = term::As<term::KeyMsg>(msg))
    return mode == chatModeBrowse ? handleBrowseKey(key->name) : handleComposeKey(msg, key->name);
  if (const auto* mouse = term::As<term::MouseMsg>(msg)) return handleMouse(*mouse);
  // Pastes belong to the compose line, or the filter line.
  return term::Batch({input.Update(msg), threadFilter.line.Update(msg).cmd});
}

// The selected thread's messages follow the cursor when the filter moves it.
term::Cmd ChatModel::updateFilter(const term::Msg& msg) {
  widgets::Filter::Step step = threadFilter.line.Update(msg);
  if (!step.changed) return std::move(step.cmd);
  const int before = threadFilter.Selected(threadList);
  refilterThreads();
  if (threadFilter.Selected(threadList) == before) return std::move(step.cmd);
  return term::Batch({std::move(step.cmd), loadSelectedMessages()});
}

std::function<std::string(int)> ChatModel::threadTextOf() const {
  return [this](int i) { return threadTitle(i, chatLeftWidth); };
}

void ChatModel::refilterThreads() {
  threadFilter.Refilter(threadList, static_cast<int>(threads.size()), threadTextOf());
}

std::optional<api::Thread> ChatModel::selectedThread() const {
  const int i = threadFilter.Selected(threadList);
  if (i < 0 || i >= static_cast<int>(threads.size())) return std::nullopt;
  return threads[i];
}

std::vector<widgets::KeyHelp> ChatModel::keyHelp() const {
  if (threadFilter.line.Typing()) return filterTypingKeys();
  return keysOf(mode).Keys();
}

std::string ChatModel::helpLine() const { return keysOf(mode).HelpLine(); }

Load* ChatModel::loadFor(const std::string& op) {
  if (op == chatOpThreads) return &threadsLoad;
  if (op == chatOpMessages) return &messagesLoad;
  if (op == chatOpGoal) return &goalLoad;
  if (op == chatOpJobs) return &followLoad;
  return nullptr;
}

bool ChatModel::anyOpen() const {
  return std::any_of(followed.begin(), followed.end(), [](const FollowedGoal& g) { return g.open(); });
}

term::Cmd ChatModel::nextSecond() {
  if (clockOut || !shown || !anyOpen()) return {};
  clockOut = true;
  return term::Tick(std::chrono::seconds(1), [](std::chrono::system_clock::time_point) -> term::Msg {
    return chatClockMsg{};
  });
}

// One request on a tick at most, and none while nothing is looked for.
term::Cmd ChatModel::onTick() {
  std::vector<text::Line> lines;
  for (std::size_t i : followTimeouts(followed, monoNow())) lines.push_back(followed[i].activity());
  term::Cmd ask;
  if (std::any_of(followed.begin(), followed.end(), [](const FollowedGoal& g) { return g.lookedFor(); }))
    ask = startLoad(followLoad, apiClient, session, {tabChat, chatOpJobs, jobHistoryQuery, {}, decodeJobsAnswer});
  return withActivity(std::move(ask), std::move(lines));
}

term::Cmd ChatModel::onJobs(const graphqlResultMsg& r) {
  const auto* listed = recordsOf<Packed<api::Job>>(r.records);
  if (!listed) return {};
  const std::vector<api::Job> jobs(listed->begin(), listed->end());
  const FollowStep step = followJobs(followed, jobs, monoNow());
  std::vector<text::Line> lines;
  std::vector<term::Cmd> cmds;
  const std::optional<api::Thread> here = selectedThread();
  bool reloadHere = false;
  for (std::size_t i : step.ended) {
    const FollowedGoal& g = followed[i];
    lines.push_back(g.activity());
    if (!shown) mark = g.failed() || mark == chatMark::failed ? chatMark::failed : chatMark::done;
    if (here && here->ID == g.threadID) reloadHere = true;
  }
  for (std::size_t i : step.givenUp) lines.push_back(followed[i].activity());
  // A goal into a new thread: that thread is selected once its id is known.
  for (std::size_t i : step.threadFound) {
    const FollowedGoal& g = followed[i];
    if (here && here->ID == g.threadID) continue;
    if (selectThread(g.threadID)) {
      reloadHere = false;
      messagesLoad.Cancel();
      cmds.push_back(loadSelectedMessages());
    } else {
      cmds.push_back(showThread(g.threadID, false));
    }
  }
  // The answer is in the thread now: its messages again, the cursor on the newest.
  if (reloadHere) {
    messagesLoad.Cancel();
    cmds.push_back(loadSelectedMessages());
  }
  cmds.push_back(nextSecond());
  return withActivity(term::Batch(std::move(cmds)), std::move(lines));
}

// An answer with a job id is followed; one without is all there is to know.
term::Cmd ChatModel::onGoalAnswered(const graphqlResultMsg& r) {
  const api::Value* run = memberOf(r.data, "executeGoal");
  const std::string jobID = run ? textField(*run, "jobId") : std::string();
  if (jobID.empty()) return {};
  FollowedGoal g;
  g.jobID = jobID;
  g.threadID = goalThread;
  g.goal = goalSent;  // typed: the field kept it clean
  g.status = api::LineField(*run, "status");
  g.sent = goalSentAt;
  // The next goal into a thread takes the place of the last one's line there.
  if (!g.threadID.empty())
    std::erase_if(followed, [&](const FollowedGoal& f) { return f.threadID == g.threadID && !f.open(); });
  std::vector<text::Line> lines;
  if (!g.status.empty() && !jobUnfinished(g.status)) {
    // Done at once: nothing to follow, and a new thread stays where the list puts it.
    g.took = monoNow() - g.sent;
    g.threadLost = g.threadID.empty();
    lines.push_back(g.activity());
  }
  followed.push_back(std::move(g));
  return withActivity(nextSecond(), std::move(lines));
}

bool ChatModel::selectThread(const std::string& id) {
  const int row = indexOfKey(threads, id, [](const api::Thread& t) { return t.ID; });
  if (row < 0) return false;
  // A filter could hide it: the thread asked for is shown whatever was typed.
  if (threadFilter.Active() || threadFilter.line.Shown()) {
    threadFilter.line.Clear();
    refilterThreads();
  }
  threadList.Select(row);
  return true;
}

term::Cmd ChatModel::showThread(const std::string& id, bool askedByOperator) {
  notice.clear();
  if (selectThread(id)) {
    focusLeft = true;
    messagesLoad.Cancel();
    return loadSelectedMessages();
  }
  pendingThread = id;
  pendingOpen = askedByOperator;
  threadsLoad.Cancel();
  return loadThreads();
}

const FollowedGoal* ChatModel::followedHere() const {
  const std::optional<api::Thread> t = selectedThread();
  if (!t) return nullptr;
  for (auto it = followed.rbegin(); it != followed.rend(); ++it)
    if (it->threadID == t->ID) return &*it;
  return nullptr;
}

// Only the answer to the latest request of this session counts: a late one (of
// a thread left, from before a login) is dropped, its memory handed back all the same.
term::Cmd ChatModel::onResult(const graphqlResultMsg& r) {
  Load* load = loadFor(r.op);
  if (!load || !load->Accept(r.ticket)) return releaseAfter(r);

  if (r.err) {
    if (load == &threadsLoad && pendingOpen) notice = "The job's thread could not be looked for: the thread list did not load.";
    if (load == &threadsLoad) pendingThread.clear();
    err = errorWords(*r.err);
    if (load == &messagesLoad) {
      messages.clear();
      msgCursor = 0;
      msgOffset = 0;
    }
    // A failed goal keeps the compose line's text: enter sends it again, esc gives up.
    return {};
  }

  err.clear();
  term::Cmd next;
  if (load == &threadsLoad) {
    if (auto* list = recordsOf<Packed<api::Thread>>(r.records)) {
      const std::optional<api::Thread> selected = selectedThread();
      threads = std::move(*list);
      // The cursor stays on its thread wherever the list moved it: the next
      // reply goes where the operator chose, not to a thread that took its place.
      threadFilter.Reload(threadList, static_cast<int>(threads.size()), threadTextOf(),
                          indexOfKey(threads, selected ? selected->ID : "", [](const api::Thread& t) { return t.ID; }));
      if (!pendingThread.empty()) {
        if (!selectThread(pendingThread) && pendingOpen) notice = "That job's thread is gone: it is no longer listed.";
        pendingThread.clear();
        pendingOpen = false;
      }
      // An empty list keeps the messages shown.
      if (!threads.empty()) next = loadSelectedMessages();
      auto titles = std::make_shared<std::map<std::string, std::string>>();
      for (const api::Thread& t : threads) (*titles)[t.ID] = t.Title;
      next = term::Batch({std::move(next), [titles = std::shared_ptr<const std::map<std::string, std::string>>(
                                                std::move(titles))]() -> term::Msg { return threadTitlesMsg{titles}; }});
    }
  } else if (load == &messagesLoad) {
    if (auto* list = recordsOf<std::vector<api::Message>>(r.records)) {
      messages = std::move(*list);
      msgCursor = messages.empty() ? 0 : static_cast<int>(messages.size()) - 1;
      msgOffset = 0;
      clampOffset();
    }
  } else if (load == &followLoad) {
    next = onJobs(r);
  } else {
    endCompose();
    // A thread list out was asked for before the goal ran: ask again.
    threadsLoad.Cancel();
    next = term::Batch({loadThreads(), onGoalAnswered(r)});
  }
  return term::Batch({std::move(next), releaseAfter(r)});
}

term::Cmd ChatModel::handleBrowseKey(const std::string& key) {
  const auto* binding = browseKeys().Find(key);
  if (!binding) return {};
  switch (binding->action) {
    case chatAction::panes: focusLeft = key == "h" || key == "left"; return {};
    case chatAction::move: {
      if (!focusLeft) {
        // The message column moves a row at a time, in its own window.
        if ((key == "j" || key == "down") && msgCursor < static_cast<int>(messages.size()) - 1) ++msgCursor;
        if ((key == "k" || key == "up") && msgCursor > 0) --msgCursor;
        clampOffset();
        return {};
      }
      const int before = threadFilter.Selected(threadList);
      threadList.Key(key);
      return threadFilter.Selected(threadList) != before ? loadSelectedMessages() : term::Cmd{};
    }
    case chatAction::filter: threadFilter.line.Start(); return {};
    case chatAction::clearFilter: {
      if (!threadFilter.line.Shown()) return {};
      threadFilter.line.Clear();
      const int before = threadFilter.Selected(threadList);
      refilterThreads();
      return threadFilter.Selected(threadList) != before ? loadSelectedMessages() : term::Cmd{};
    }
    // A reply goes into the thread at the cursor; without one it would start a new thread.
    case chatAction::reply: return selectedThread() ? startCompose(chatModeCompose) : term::Cmd{};
    case chatAction::newThread: return startCompose(chatModeNewThread);
    case chatAction::refresh:
      // A reload of the thread ends the line of its last goal, once that one has ended.
      if (const std::optional<api::Thread> t = selectedThread())
        std::erase_if(followed, [&](const FollowedGoal& g) { return g.threadID == t->ID && !g.open(); });
      return loadThreads();
    default: return {};
  }
}

term::Cmd ChatModel::startCompose(chatMode composeMode) {
  if (!apiClient || sending()) return {};
  mode = composeMode;
  input.SetValue("");
  input.Focus();
  return {};
}

void ChatModel::endCompose() {
  mode = chatModeBrowse;
  input.SetValue("");
  input.Blur();
}

// A click on a thread selects it; the wheel over the threads scrolls them. The
// message column keeps its own keys.
term::Cmd ChatModel::handleMouse(const term::MouseMsg& mouse) {
  if (mode != chatModeBrowse || mouse.x >= chatLeftWidth) return {};
  const int before = threadFilter.Selected(threadList);
  if (!threadList.Mouse(mouse, linesAboveBody())) return {};
  if (mouse.button == term::MouseButton::Left) focusLeft = true;
  return threadFilter.Selected(threadList) != before ? loadSelectedMessages() : term::Cmd{};
}

// The text goes out as typed, blanks and all; one of only blanks is not sent.
term::Cmd ChatModel::handleComposeKey(const term::Msg& msg, const std::string& key) {
  const auto* binding = keysOf(mode).Find(key);
  if (!binding) return input.Update(msg);
  if (binding->action == chatAction::cancel) {
    endCompose();
    return {};
  }
  if (sending() || trimSpace(input.Value()).empty()) return {};
  if (mode == chatModeNewThread) return sendGoal(input.Value(), "");
  const std::optional<api::Thread> t = selectedThread();
  return t ? sendGoal(input.Value(), t->ID) : term::Cmd{};
}

std::vector<std::string> ChatModel::keyNames() { return widgets::KeyNamesOf(browseKeys(), replyKeys(), newThreadKeys()); }

}  // namespace ui
