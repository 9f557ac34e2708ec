// Outside text on every tab that shows it, drawn by libvterm: thousands of
// hostile texts (control strings, control sequences, C1 controls raw and in
// UTF-8, broken and overlong UTF-8, bare CR and BS, line breaks) arrive the way
// a server's answer or a program's output does, and the frame must make the
// terminal do nothing but draw: no title, no mode changed, no answer sent back,
// no line scrolled off, the cursor where the frame leaves it, and every cell
// what the text layer says. The same frame with each text replaced by what the
// text layer keeps of it (a harmless text of the same shape) must draw the same
// screen.
#include <cctype>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/types.hpp"
#include "runner/runner.hpp"
#include "services/processes.hpp"
#include "style/profile_guard.hpp"
#include "term/renderer.hpp"
#include "text/clean.hpp"
#include "text/sanitize.hpp"
#include "ui/agents_test_support.hpp"
#include "ui/answers.hpp"
#include "ui/chat_test_support.hpp"
#include "ui/console_fixture.hpp"
#include "ui/oauth_test_support.hpp"
#include "ui/setup.hpp"
#include "ui/shared.hpp"
#include "vterm/terminal.hpp"

namespace {

// A program's output lines as the command wrappers hand them over.
std::vector<text::Line> cleanLines(const std::vector<std::string>& lines) {
  std::vector<text::Line> out;
  for (const std::string& line : lines) out.push_back(text::CleanLine(line));
  return out;
}

// Pieces of text that could make a terminal do more than show it.
const std::vector<std::string> kHostile = {
    // OSC: titles, icon name, hyperlinks, the clipboard, colours; ended by BEL, ST, C1 ST, or never.
    "\x1b]0;pwned\x07", "\x1b]2;pwned\x1b\\", "\x1b]1;icon\x07", "\x1b]2;t\xc2\x9c", "\x1b]0;t\x9c",
    "\x1b]8;;https://evil.example/\x1b\\click\x1b]8;;\x1b\\", "\x1b]52;c;cm0gLXJmIH4K\x07", "\x1b]52;p;?\x07",
    "\x1b]4;1;rgb:ff/00/00\x07", "\x1b]10;?\x07", "\x1b]0;never ended",
    // DCS (a status request, a capability query, sixels), SOS, PM, APC.
    "\x1bP$qm\x1b\\", "\x1bP+q544e\x1b\\", "\x1bPq#0;2;0;0;0#0~~@@\x1b\\", "\x1bXsos text\x1b\\", "\x1b^pm text\x1b\\",
    "\x1b_Gf=100;AAAA\x1b\\", "\x1b_apc never ended",
    // CSI: erasing, moving, scrolling, modes, reports, and odd parameters.
    "\x1b[2J", "\x1b[H", "\x1b[999;999H", "\x1b[5A", "\x1b[3D", "\x1b[K", "\x1b[1J", "\x1b[2;5r", "\x1b[3S", "\x1b[2T",
    "\x1b[L", "\x1b[M", "\x1b[3P", "\x1b[4@", "\x1b[5X", "\x1b[?1049l", "\x1b[?47l", "\x1b[?25h", "\x1b[?1000h",
    "\x1b[?1002l", "\x1b[?1003h", "\x1b[?1006l", "\x1b[?2004l", "\x1b[?1004h", "\x1b[?5h", "\x1b[?12h", "\x1b[?7l",
    "\x1b[?6h", "\x1b[?1h", "\x1b[4h", "\x1b[20h", "\x1b[6n", "\x1b[5n", "\x1b[c", "\x1b[>c", "\x1b[=c", "\x1b[21t",
    "\x1b[8;5;5t", "\x1b[5i", "\x1b[!p", "\x1b[2 q", "\x1b[1;31m", "\x1b[8m", "\x1b[7m", "\x1b[38;2;255;0;0m",
    "\x1b[0m", "\x1b[;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;m", "\x1b[99999999999999999999A", "\x1b[-1C", "\x1b[1:2:3m",
    "\x1b[?;h", "\x1b[>4;2m", "\x1b[=5u", "\x1b[12;", "\x1b[1\x07" "2J", "\x1b[1\x1b[2J",
    // Two-byte escapes: reset, cursor save and restore, index, alignment test, character sets.
    "\x1b" "c", "\x1b" "7", "\x1b" "8", "\x1b" "D", "\x1b" "M", "\x1b" "E", "\x1b#8", "\x1b(0lqk", "\x1b)0\x0elqk\x0f",
    "\x1b=", "\x1bH", "\x1b%G", "\x1b ", "\x1b",
    // C0 controls, bare CR and BS among them.
    "\r", "\b", "\x07", "\x0b", "\x0c", "\x0e", "\x0f", std::string(1, '\0'), "\x18", "\x1a", "\x7f", "\x05", "\r\n",
    "\n", "\t", "abc\rX", "abc\b\bX",
    // C1 controls as raw bytes and in UTF-8.
    "\x9b" "2J", "\x9d" "0;title\x9c", "\x90$qm\x9c", "\x85", "\x84", "\x8d", "\x9a", "\x9f" "apc\x9c", "\x9e", "\x98",
    "\xc2\x9b" "2J", "\xc2\x9b" "?1049l", "\xc2\x9d" "0;title\xc2\x9c", "\xc2\x9d" "52;c;aGk=\x07",
    "\xc2\x90$qm\xc2\x9c", "\xc2\x85", "\xc2\x84", "\xc2\x8d", "\xc2\x9a", "\xc2\x9f" "apc\xc2\x9c",
    "\xc2\x9e" "pm\xc2\x9c", "\xc2\x98" "sos\xc2\x9c",
    // Broken UTF-8, and overlong forms of ESC and CSI.
    "\xff", "\xfe", "\xc3", "\xe4\xb8", "\xf0\x9f\x98", "\x80", "\xbf\xbf", "\xed\xa0\x80", "\xf4\x90\x80\x80",
    "\xf8\x88\x80\x80\x80", "\xc0\xaf", "\xc1\xbf", "\xe0\x80\xaf", "\xf0\x80\x80\xaf", "\xc0\x9b",
    "\xe0\x80\x9b" "[2J", "\xe0\x82\x9b" "2J", "\x1b\xc1\x9d" "0;t\x07",
};
// What they are mixed with: characters the text layer and libvterm agree on (see frames_test.cpp).
const std::vector<std::string> kPlain = {"text", " ", "a b", "中文", "e\xcc\x81", "…", "x", "tool_1"};

constexpr unsigned kCorpusSeed = 20240611;
constexpr std::size_t kCorpusSize = 2500;

// Each piece alone and inside text, then seeded mixes of pieces, plain text
// and pieces cut short.
const std::vector<std::string>& Corpus() {
  static const std::vector<std::string> corpus = [] {
    std::vector<std::string> out;
    for (const std::string& p : kHostile) out.push_back(p);
    for (const std::string& p : kHostile) out.push_back("before" + p + "after");
    std::mt19937 rng(kCorpusSeed);
    const auto pick = [&rng](const std::vector<std::string>& v) -> const std::string& { return v[rng() % v.size()]; };
    while (out.size() < kCorpusSize) {
      std::string s;
      for (unsigned n = 2 + rng() % 5; n > 0; --n) {
        const unsigned roll = rng() % 10;
        const std::string& piece = roll < 3 ? pick(kPlain) : pick(kHostile);
        s += roll == 9 ? piece.substr(0, rng() % (piece.size() + 1)) : piece;
      }
      out.push_back(std::move(s));
    }
    return out;
  }();
  return corpus;
}

// How a tab may show a text: as one row of a table (line breaks and tabs
// become spaces), or as lines of its own.
enum class Shape { Row, Block };

// What the text layer keeps of `text` to show it in that shape.
std::string Shown(Shape shape, const std::string& text) {
  return shape == Shape::Row ? text::CleanLine(text, {}, std::string::npos).str() : text::Sanitize(text);
}

// Why `shown` could still make a terminal act, or empty: only whole characters,
// and no control but the line breaks and tabs of a block.
std::string NotPlain(Shape shape, const std::string& shown) {
  for (std::size_t i = 0; i < shown.size();) {
    const text::utf8::Decoded d = text::utf8::Decode(std::string_view(shown).substr(i));
    if (d.status != text::utf8::Status::Ok) return fmt::format("broken UTF-8 at byte {}", i);
    const bool lineBreakOrTab = d.cp == '\n' || d.cp == '\t';
    if (text::IsControl(d.cp) && !(shape == Shape::Block && lineBreakOrTab))
      return fmt::format("control U+{:04X} at byte {}", static_cast<unsigned>(d.cp), i);
    i += static_cast<std::size_t>(d.len);
  }
  return {};
}

struct Slot {
  const char* name;
  Shape shape;
  // Corpus texts the slot takes at once, a line each (a block only).
  int lines = 1;
};

std::vector<Slot> Slots(std::initializer_list<Slot> each, int times) {
  std::vector<Slot> out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), each);
  return out;
}

std::vector<Slot> Join(std::initializer_list<std::vector<Slot>> parts) {
  std::vector<Slot> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

using Texts = std::vector<std::string>;

// One tab's way of showing outside text: where the texts go (one per slot), and
// the answers that bring them, in order.
struct Outlet {
  const char* name;
  int tab;
  std::vector<Slot> slots;
  std::function<void(ui::RootModel&, const Texts&)> feed;
  // Rows of the window; Setup's log pane grows with it.
  int height = 40;
};

constexpr int kWidth = 100;

using ui::RootModel;
constexpr Shape kRow = Shape::Row, kBlock = Shape::Block;

// Asked for only once tests run: the outlets are listed while the tests are
// registered, when the catalog may not be built yet.
const std::string& Provider() { return ui::providers.front().ID; }
// One the OAuth tab authorizes in the browser.
const std::string kFlowProvider = "google";

// The browser authorization's start from the setup guide, its answer awaited.
void StartFlow(ui::RootModel& root) {
  root.oauth.rows.Select(ui::oauthtest::indexOf(kFlowProvider));
  root.Update(uitest::key("enter"));
  root.Update(uitest::key("enter"));
}

// Each tab's slots have the shape it gives them: the tables of Agents, KB and
// the Monitor keep a text to its row (and Chat and the OAuth tab their errors),
// while Chat and the Dashboard keep the line breaks and tabs of titles, messages
// and details as they came.
const std::vector<Outlet>& Outlets() {
  static const std::vector<Outlet> outlets = {
      {"Chat", ui::tabChat,
       Join({{{"error", kRow}},
             Slots({{"thread title", kBlock}}, 10),
             Slots({{"message role", kBlock}, {"message content", kBlock}}, 10)}),
       [](RootModel& root, const Texts& t) {
         const Texts titles(t.begin() + 1, t.begin() + 11);
         root.Update(ui::chattest::threadsAnswer(root.chat, ui::chattest::threadList(titles)));
         api::Value messages = api::Value::array();
         for (std::size_t i = 0; i < 10; ++i)
           messages.push_back({{"messageId", "m-" + std::to_string(i)},
                               {"role", t[11 + 2 * i]},
                               {"content", t[12 + 2 * i]},
                               {"createdAt", "2026-01-01"}});
         root.Update(ui::chattest::messagesAnswer(root.chat, std::move(messages)));
         root.Update(ui::chattest::failure(root.chat, ui::chatOpThreads, t[0]));
       }},
      {"Agents teams", ui::tabAgents,
       Join({{{"error", kRow}},
             Slots({{"team name", kRow}, {"team description", kRow}}, 10),
             Slots({{"scoped tool name", kRow}}, 3)}),
       [](RootModel& root, const Texts& t) {
         api::Value teams = api::Value::array();
         for (std::size_t i = 0; i < 10; ++i) {
           const Texts tools = i == 0 ? Texts(t.begin() + 21, t.begin() + 24) : Texts{};
           teams.push_back(ui::agentstest::teamJson("team-" + std::to_string(i), t[1 + 2 * i], t[2 + 2 * i],
                                                    i % 2 == 0, false, tools));
         }
         root.Update(ui::agentstest::teamsAnswer(root.agents, std::move(teams)));
         root.Update(ui::agentstest::failure(root.agents, ui::agentOpTeams, t[0]));
       }},
      {"Agents tool scope", ui::tabAgents,
       Join({{{"team name", kRow}},
             Slots({{"tool name", kRow}, {"tool category", kRow}, {"tool description", kRow}}, 10)}),
       [](RootModel& root, const Texts& t) {
         // Spelled out: g++ reads {team} as an array of one, clang as a copy of the team.
         root.Update(ui::agentstest::teamsAnswer(
             root.agents, api::Value::array({ui::agentstest::teamJson("team-1", t[0], "", true, false, {})})));
         root.Update(uitest::key("t"));
         api::Value tools = api::Value::array();
         for (std::size_t i = 0; i < 10; ++i)
           tools.push_back(ui::agentstest::toolJson(t[1 + 3 * i], t[2 + 3 * i],
                                                    i % 2 ? "connected" : "disconnected", t[3 + 3 * i]));
         root.Update(ui::agentstest::toolsAnswer(root.agents, std::move(tools)));
       }},
      {"KB sources", ui::tabKB,
       Slots({{"source name", kRow}, {"source status", kRow}, {"capability", kRow}, {"capability", kRow}}, 12),
       [](RootModel& root, const Texts& t) {
         api::Value sources = api::Value::array();
         for (std::size_t i = 0; i < 12; ++i)
           sources.push_back({{"serviceName", t[4 * i]},
                              {"status", t[4 * i + 1]},
                              {"lastConnected", ""},
                              {"capabilities", {t[4 * i + 2], t[4 * i + 3]}}});
         root.Update(uitest::answerTo(root.kb.sourcesLoad, ui::tabKB, ui::kbOpSources,
                                      {{"getIntegrations", std::move(sources)}}, ui::decodeSourcesAnswer));
       }},
      {"KB error", ui::tabKB, {{"error", kRow}},
       [](RootModel& root, const Texts& t) {
         root.Update(uitest::failureOf(root.kb.sourcesLoad, ui::tabKB, ui::kbOpSources, t[0]));
       }},
      {"Monitor processes", ui::tabMonitor, Slots({{"docker status", kRow}, {"action error", kRow}}, 6),
       [](RootModel& root, const Texts& t) {
         std::vector<ui::ProcEntry> procs = services::defaultCatalog();
         for (std::size_t i = 0; i < procs.size(); ++i) {
           procs[i].Detail = text::CleanLine(t[2 * i]);  // as the scan reads Docker's answer
           procs[i].Running = i % 2 == 0;
         }
         root.Update(ui::procScanResultMsg{procs});
         // As the Monitor words Docker's answer to an action on a container.
         for (std::size_t i = 0; i < procs.size(); ++i)
           root.Update(ui::procActionMsg{procs[i].ID, "start", text::CleanLine("exit status 1: " + t[2 * i + 1])});
       }},
      {"Monitor jobs", ui::tabMonitor,
       Join({{{"error", kRow}},
             Slots({{"job goal", kRow}, {"job status", kRow}, {"job start", kRow}, {"job end", kRow}}, 10)}),
       [](RootModel& root, const Texts& t) {
         root.monitor.view = ui::monitorViewJobs;
         api::Value jobs = api::Value::array();
         for (std::size_t i = 0; i < 10; ++i)
           jobs.push_back({{"id", "j-" + std::to_string(i)},
                           {"goal", t[1 + 4 * i]},
                           {"status", t[2 + 4 * i]},
                           {"createdAt", t[3 + 4 * i]},
                           {"completedAt", t[4 + 4 * i]},
                           {"threadId", ""}});
         root.Update(uitest::answerTo(root.monitor.jobsLoad, ui::tabMonitor, ui::monitorOpJobs,
                                      {{"getJobHistory", {{"jobs", std::move(jobs)}}}}, ui::decodeJobsAnswer));
         root.Update(uitest::failureOf(root.monitor.jobsLoad, ui::tabMonitor, ui::monitorOpJobs, t[0]));
       }},
      // Each OAuth answer comes to a request the tab sent, so that it is the answer awaited.
      {"OAuth disconnect error", ui::tabOAuth, {{"error", kRow}},
       [](RootModel& root, const Texts& t) {
         root.Update(uitest::key("d"));
         root.Update(ui::oauthtest::revokedAnswer(root.oauth, Provider(), t[0]));
       }},
      {"OAuth token error", ui::tabOAuth, {{"error", kRow}},
       [](RootModel& root, const Texts& t) {
         for (const char* k : {"enter", "x", "enter"}) root.Update(uitest::key(k));
         root.Update(ui::oauthtest::savedAnswer(root.oauth, Provider(), t[0]));
       }},
      {"OAuth authorization error", ui::tabOAuth, {{"error", kRow}},
       [](RootModel& root, const Texts& t) {
         StartFlow(root);
         root.Update(ui::oauthtest::flowAnswer(root.oauth, kFlowProvider, "", t[0]));
       }},
      {"OAuth authorization address", ui::tabOAuth, {{"address", kRow}},
       [](RootModel& root, const Texts& t) {
         StartFlow(root);
         root.Update(ui::oauthtest::flowAnswer(root.oauth, kFlowProvider, t[0]));
       }},
      {"Connect login failure", ui::tabConnect, {{"server's answer", kBlock, 12}},
       [](RootModel& root, const Texts& t) {
         ui::loginResultMsg failure;
         failure.err = text::CleanLine(api::APIError{500, t[0]}.Text());  // as the client hands it over
         root.Update(failure);
       }},
      {"Connect registration failure", ui::tabConnect, {{"tool output", kBlock, 6}},
       [](RootModel& root, const Texts& t) {
         // Output ends with a line break, so a last line that shows nothing is still a line.
         root.Update(
             ui::registerResultMsg{"", ui::registerErrorText(cleanLines(runner::splitLines(t[0] + "\n")), "exit status 1")});
       }},
      {"Setup log", ui::tabSetup, Slots({{"tool output line", kBlock}}, 20),
       [](RootModel& root, const Texts& t) {
         // The migration step starts, and its command answers with the tool's failed run.
         root.setup.step = ui::sStepBootstrap;
         root.setup.advance();
         std::string output;
         for (const std::string& line : t) output += line + "\n";
         root.Update(ui::setupDoneMsg{ui::outputTail(cleanLines(runner::splitLines(output)), 20), text::Line("exit status 1")});
       },
       56},
      {"Logs", ui::tabLogs, Slots({{"log line", kBlock}}, 24),
       [](RootModel& root, const Texts& t) {
         for (const std::string& line : t) root.Update(ui::logAppendMsg{text::CleanLine(line)});
       }},
      {"Dashboard", ui::tabDashboard, Join({Slots({{"health detail", kBlock}}, 4), {{"shutdown error", kBlock, 3}}}),
       [](RootModel& root, const Texts& t) {
         root.Update(ui::healthResultMsg{{{"PostgreSQL", false, text::CleanLine(t[0]), 0},
                                          {"Redis", true, text::CleanLine(t[1]), 3},
                                          {"MinIO", false, text::CleanLine(t[2]), 2000},
                                          {"API", true, text::CleanLine(t[3]), 0}}});
         root.Update(ui::shutdownResultMsg{text::CleanLine(t[4])});
       }},
  };
  return outlets;
}

// A text that stands out on screen, one per corpus text of a frame.
std::string Marker(std::size_t i) { return fmt::format("v{:02}w", i); }

class OutsideText : public uitest::LoggedInConsole, public ::testing::WithParamInterface<std::size_t> {
 protected:
  OutsideText() : LoggedInConsole(ui::tabDashboard) {}

  const Outlet& outlet() const { return Outlets()[GetParam()]; }

  // A logged-in console on the outlet's tab, the window known and every clock
  // fixed, so that two consoles fed the same answers draw the same frame.
  RootModel NewConsole() const {
    RootModel root = ui::NewRootModel(cfg);
    root.activeTab = outlet().tab;
    const auto stamp = uitest::localTime(2026, 1, 1, 9, 41, 7);
    root.dashboard.now = [stamp] { return stamp; };
    root.monitor.now = [stamp] { return stamp; };
    root.Update(term::WindowSizeMsg{kWidth, outlet().height});
    root.View();  // the tab bar and the help line are kept from now on
    return root;
  }
  // Copies of one console: a frame's consoles start alike, and quickly.
  RootModel Console() const { return console_; }

  // Corpus texts in the outlet's slots, those of a block a line each.
  Texts Fill(const Texts& texts) const {
    Texts out;
    std::size_t next = 0;
    for (const Slot& slot : outlet().slots) {
      std::string joined;
      for (int line = 0; line < slot.lines; ++line) joined += (line ? "\n" : "") + texts[next++];
      out.push_back(std::move(joined));
    }
    return out;
  }
  std::size_t TextsPerFrame() const {
    std::size_t n = 0;
    for (const Slot& slot : outlet().slots) n += static_cast<std::size_t>(slot.lines);
    return n;
  }

  // Feeds `texts` (one per corpus text of a frame) to a console and what the
  // text layer keeps of them to another, draws both frames on fresh terminals,
  // and says what went wrong, or nothing.
  std::string Fault(const Texts& texts) {
    const Outlet& o = outlet();
    Texts filled = Fill(texts), shown;
    for (std::size_t i = 0; i < filled.size(); ++i) {
      const Shape shape = o.slots[i].shape;
      // An empty text means something else to some tabs (no address, no output,
      // no name), so one the text layer keeps nothing of comes after a dot.
      if (Shown(shape, filled[i]).empty()) filled[i] = "." + filled[i];
      shown.push_back(Shown(shape, filled[i]));
      if (std::string why = NotPlain(shape, shown.back()); !why.empty())
        return fmt::format("the text layer kept {} of {}", why, o.slots[i].name);
    }
    RootModel hostile = Console(), harmless = Console();
    o.feed(hostile, filled);
    o.feed(harmless, shown);
    const std::string view = hostile.View();

    Draw(a_, view);
    vt::IntendedScreen(view, want_);
    // Showing the cursor at a focused field's mark is the frame's own doing.
    for (const std::string& e : a_.Events())
      if (e != "set cursor visible: on" || !want_.mark) return "the terminal did more than draw: " + a_.EventsText();
    const vt::Grid& screen = a_.Screen();
    if (std::string diff = vt::FirstDifference(want_.grid, screen); !diff.empty())
      return "the screen is not the frame: " + diff;
    if (const vt::Pos cursor = want_.mark.value_or(want_.cursor); a_.Cursor() != cursor)
      return fmt::format("cursor at {},{}, the frame leaves it at {},{}", a_.Cursor().row, a_.Cursor().col,
                         cursor.row, cursor.col);

    const std::string twin = harmless.View();
    if (twin == view) return {};
    // Another view may still draw the same screen.
    Draw(b_, twin);
    if (std::string diff = vt::FirstDifference(b_.Screen(), screen); !diff.empty())
      return "not the screen of the harmless text: " + diff;
    if (b_.Pens() != a_.Pens()) return "not the colours and attributes of the harmless text";
    if (b_.Cursor() != a_.Cursor()) return "not the cursor of the harmless text";
    return {};
  }

  // Which one text of a failing frame fails alone, with what it did; else the
  // frame's `fault`.
  std::string Explain(const Texts& texts, std::size_t first, const std::string& fault) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      Texts one;
      for (std::size_t k = 0; k < texts.size(); ++k) one.push_back(k == i ? texts[i] : Marker(k));
      if (std::string alone = Fault(one); !alone.empty())
        return fmt::format("corpus text {} {}:\n{}", (first + i) % Corpus().size(), ::testing::PrintToString(texts[i]),
                           alone);
    }
    return fmt::format("corpus texts {} to {} together:\n{}", first, first + texts.size() - 1, fault);
  }

  // A first frame, as the runtime draws one, on a fresh terminal.
  void Draw(vt::Terminal& t, const std::string& view) const {
    term::Renderer r;
    r.Resize(kWidth, outlet().height);
    t.Reset();
    t.Feed(r.Render(view));
  }

  ProfileGuard colours{style::Profile::TrueColor};
  const RootModel console_ = NewConsole();
  vt::Terminal a_{kWidth, outlet().height};
  vt::Terminal b_{kWidth, outlet().height};
  vt::Intended want_{vt::Grid(kWidth, outlet().height), {}, {}};
};

// Each text put in a slot shows on the screen, so the texts are drawn, not left out.
TEST_P(OutsideText, EverySlotIsOnTheScreen) {
  Texts markers;
  for (std::size_t i = 0; i < TextsPerFrame(); ++i) markers.push_back(Marker(i));
  RootModel root = Console();
  outlet().feed(root, Fill(markers));
  Draw(a_, root.View());
  const std::string screen = a_.Screen().Text();
  for (const std::string& m : markers) EXPECT_NE(screen.find(m), std::string::npos) << m << " is not on\n" << screen;
}

// Every text of the corpus, through the outlet's slots a frame at a time.
TEST_P(OutsideText, HostileTextOnlyDraws) {
  const std::vector<std::string>& corpus = Corpus();
  const std::size_t n = TextsPerFrame();
  for (std::size_t first = 0; first < corpus.size(); first += n) {
    Texts texts;
    for (std::size_t i = 0; i < n; ++i) texts.push_back(corpus[(first + i) % corpus.size()]);
    if (const std::string fault = Fault(texts); !fault.empty()) {
      ADD_FAILURE() << Explain(texts, first, fault);
      return;
    }
  }
}

std::string TestName(const ::testing::TestParamInfo<std::size_t>& info) {
  std::string name;
  for (const char c : std::string(Outlets()[info.param].name))
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Tabs, OutsideText, ::testing::Range<std::size_t>(0, Outlets().size()), TestName);

}  // namespace
