// Building and drawing a full frame of the real root model, 120x40, in 24-bit colour.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "api/client.hpp"
#include "config/config.hpp"
#include "os/defaults.hpp"
#include "style/style.hpp"
#include "term/renderer.hpp"
#include "ui/answers.hpp"
#include "ui/model.hpp"

namespace {

constexpr int kWidth = 120;
constexpr int kHeight = 40;

// A console that never logged in, sized, on tab `tab`. Its commands are not
// run: these figures are the loop's own share of a key.
ui::RootModel SizedRoot(int tab) {
  style::SetProfile(style::Profile::TrueColor);
  auto cfg = std::make_shared<config::Config>();
  cfg->APIURL = os::defaults::kAPIURL;
  ui::RootModel root = ui::NewRootModel(cfg);
  root.Update(term::WindowSizeMsg{kWidth, kHeight});
  root.activeTab = tab;
  return root;
}

void BM_View(benchmark::State& state) {
  const ui::RootModel root = SizedRoot(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string view = root.View();
    bytes = view.size();
    benchmark::DoNotOptimize(view.data());
  }
  state.counters["view_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_View)->Arg(ui::tabConnect)->Arg(ui::tabDashboard)->ArgName("tab");

// Every line repainted, as after start or a resize.
void BM_ViewRenderFull(benchmark::State& state) {
  const ui::RootModel root = SizedRoot(static_cast<int>(state.range(0)));
  term::Renderer r;
  r.Resize(kWidth, kHeight);
  size_t bytes = 0;
  for (auto _ : state) {
    r.Invalidate();
    const std::string out = r.Render(root.View());
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_written"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ViewRenderFull)->Arg(ui::tabConnect)->Arg(ui::tabDashboard)->ArgName("tab");

// A message that changes nothing on screen (what most ticks and results are).
void BM_ViewRenderUnchanged(benchmark::State& state) {
  const ui::RootModel root = SizedRoot(static_cast<int>(state.range(0)));
  term::Renderer r;
  r.Resize(kWidth, kHeight);
  r.Render(root.View());
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string out = r.Render(root.View());
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_written"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ViewRenderUnchanged)->Arg(ui::tabConnect)->Arg(ui::tabDashboard)->ArgName("tab");

// The loop's whole work for one key on Connect: update, view, render of the change.
void BM_KeyUpdateViewRender(benchmark::State& state) {
  ui::RootModel root = SizedRoot(ui::tabConnect);
  term::Renderer r;
  r.Resize(kWidth, kHeight);
  r.Render(root.View());
  const term::Msg down = term::KeyMsg{"down"}, up = term::KeyMsg{"up"};
  bool flip = false;
  size_t bytes = 0;
  for (auto _ : state) {
    flip = !flip;
    benchmark::DoNotOptimize(root.Update(flip ? down : up));
    const std::string out = r.Render(root.View());
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_written"] = static_cast<double>(bytes);
}
BENCHMARK(BM_KeyUpdateViewRender);

// A title or content of `n` bytes, mixed ASCII and wide characters.
std::string FillerText(size_t n, size_t seed) {
  static const std::string kPieces[] = {"deploy ", "the ", "漢字 ", "report ", "agents ", "→ ", "weekly ", "ok "};
  std::string s;
  while (s.size() < n) s += kPieces[(seed++) % 8];
  s.resize(n);
  while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
  if (!s.empty() && static_cast<unsigned char>(s.back()) >= 0xC0) s.pop_back();
  return s;
}

// The loop's work for one key, "j" and "k" in turn, on a console already drawn once.
void moveCursor(benchmark::State& state, ui::RootModel& root) {
  term::Renderer r;
  r.Resize(kWidth, kHeight);
  r.Render(root.View());
  const term::Msg down = term::KeyMsg{"j"}, up = term::KeyMsg{"k"};
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    benchmark::DoNotOptimize(root.Update(flip ? down : up));
    const std::string out = r.Render(root.View());
    benchmark::DoNotOptimize(out.data());
  }
}

// A logged-in console on Chat holding `threads` threads (titles up to 200 bytes)
// and 50 messages of up to 2,000 bytes, the loop's work for one key: "j" moves
// the thread cursor (its message load is built, not run), "k" moves it back.
void BM_ChatKey(benchmark::State& state) {
  ui::RootModel root = SizedRoot(ui::tabChat);
  root.chat = ui::NewChatModel(api::New("http://127.0.0.1:9", "tok"), "u-1");
  const auto threads = static_cast<size_t>(state.range(0));
  for (size_t i = 0; i < threads; ++i) {
    std::string title = FillerText(1 + (i * 37) % 200, i);
    root.chat.threads.push_back({"t-" + std::to_string(i), text::Line::Own(title), "", 0, text::Line::Own(title)});
  }
  for (size_t i = 0; i < 50; ++i)
    root.chat.messages.push_back(
        {"m-" + std::to_string(i), text::Line::Own(i % 2 ? "assistant" : "user"),
         text::Line::Own(FillerText(1 + (i * 97) % 2000, i)), ""});
  root.chat.msgCursor = 49;
  root.Update(term::WindowSizeMsg{kWidth, kHeight});  // the fresh tab learns the window
  moveCursor(state, root);
}
BENCHMARK(BM_ChatKey)->Arg(100)->Arg(10000)->ArgName("threads");

// A logged-in console on Chat whose `threads` threads arrived as an answer, the
// filter line open: the loop's work for one typed key, "e" and backspace in
// turn, each finding the kept threads again and drawing them.
void BM_ChatFilterKey(benchmark::State& state) {
  ui::RootModel root = SizedRoot(ui::tabChat);
  root.chat = ui::NewChatModel(api::New("http://127.0.0.1:9", "tok"), "u-1");
  const auto threads = static_cast<size_t>(state.range(0));
  api::Value list = api::Value::array();
  for (size_t i = 0; i < threads; ++i)
    list.push_back({{"threadId", "t-" + std::to_string(i)}, {"title", FillerText(1 + (i * 37) % 200, i)}});
  root.Update(term::WindowSizeMsg{kWidth, kHeight});
  root.Update(uitest::answerTo(root.chat.threadsLoad, ui::tabChat, ui::chatOpThreads, {{"listThreads", list}},
                               ui::chatThreadsOperation().decode));
  root.Update(term::KeyMsg{"/"});
  if (root.chat.threads.size() != threads || !root.chat.threadFilter.line.Typing()) {
    state.SkipWithError("the threads did not arrive or the filter line did not open");
    return;
  }
  term::Renderer r;
  r.Resize(kWidth, kHeight);
  r.Render(root.View());
  const term::Msg typed = term::KeyMsg{"e"}, erased = term::KeyMsg{"backspace"};
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    benchmark::DoNotOptimize(root.Update(flip ? typed : erased));
    const std::string out = r.Render(root.View());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ChatFilterKey)->Arg(100)->Arg(10000)->ArgName("threads");

// A logged-in console on KB holding `sources` sources: "j" and "k" move the cursor.
void BM_KBKey(benchmark::State& state) {
  ui::RootModel root = SizedRoot(ui::tabKB);
  root.kb = ui::NewKBModel(api::New("http://127.0.0.1:9", "tok"));
  const auto sources = static_cast<size_t>(state.range(0));
  api::Value list = api::Value::array();
  for (size_t i = 0; i < sources; ++i)
    list.push_back({{"serviceName", FillerText(1 + i % 24, i)},
                    {"status", i % 3 ? "connected" : "pending"},
                    {"capabilities", {"docs", "issues"}}});
  root.Update(uitest::answerTo(root.kb.sourcesLoad, ui::tabKB, ui::kbOpSources, {{"getIntegrations", list}},
                               ui::decodeSourcesAnswer));
  root.Update(term::WindowSizeMsg{kWidth, kHeight});  // the fresh tab learns the window
  moveCursor(state, root);
}
BENCHMARK(BM_KBKey)->Arg(100)->Arg(10000)->ArgName("sources");

// A logged-in console on Agents holding `teams` teams and `tools` tools, both
// loaded as the server answers them, the loop's work for one key: "j" and "k"
// move the team cursor, or in the tool scope of the first team the tool cursor.
ui::RootModel AgentsRoot(size_t teams, size_t tools) {
  ui::RootModel root = SizedRoot(ui::tabAgents);
  root.agents = ui::NewAgentsModel(api::New("http://127.0.0.1:9", "tok"));
  api::Value teamList = api::Value::array();
  for (size_t i = 0; i < teams; ++i)
    teamList.push_back({{"id", "team-" + std::to_string(i)},
                        {"name", FillerText(1 + i % 40, i)},
                        {"description", FillerText(1 + (i * 7) % 80, i)},
                        {"isActive", i % 3 != 0},
                        {"isSystemTeam", false},
                        {"preApprovedToolNames", {"tool-1", "tool-2", "tool-3"}}});
  root.Update(uitest::answerTo(root.agents.teamsLoad, ui::tabAgents, ui::agentOpTeams,
                               {{"listAgentTeams", std::move(teamList)}}, ui::decodeTeamsAnswer));
  api::Value toolList = api::Value::array();
  for (size_t i = 0; i < tools; ++i)
    toolList.push_back({{"name", "tool-" + std::to_string(i)},
                        {"description", FillerText(1 + (i * 11) % 60, i)},
                        {"category", FillerText(1 + i % 14, i)},
                        {"status", i % 2 ? "connected" : "disconnected"}});
  root.Update(uitest::answerTo(root.agents.toolsLoad, ui::tabAgents, ui::agentOpTools,
                               {{"getAvailableMCPTools", std::move(toolList)}}, ui::decodeToolsAnswer));
  root.Update(term::WindowSizeMsg{kWidth, kHeight});  // the fresh tab learns the window
  return root;
}

void BM_AgentsKey(benchmark::State& state) {
  ui::RootModel root = AgentsRoot(static_cast<size_t>(state.range(0)), 20);
  moveCursor(state, root);
}
BENCHMARK(BM_AgentsKey)->Arg(100)->Arg(10000)->ArgName("teams");

// The scope of a team with every tool ticked, so the count covers them all.
void BM_AgentsToolsKey(benchmark::State& state) {
  ui::RootModel root = AgentsRoot(10000, static_cast<size_t>(state.range(0)));
  root.Update(term::KeyMsg{"t"});
  root.Update(term::KeyMsg{"a"});
  moveCursor(state, root);
}
BENCHMARK(BM_AgentsToolsKey)->Arg(100)->Arg(2000)->ArgName("tools");

}  // namespace
