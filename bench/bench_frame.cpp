// Building and drawing a full frame of the real root model, 120x40, in 24-bit colour.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "config/config.hpp"
#include "style/style.hpp"
#include "term/renderer.hpp"
#include "ui/model.hpp"

namespace {

constexpr int kWidth = 120;
constexpr int kHeight = 40;

// A console that never logged in, sized, on tab `tab`. Its commands are not
// run: these figures are the loop's own share of a key.
ui::RootModel SizedRoot(int tab) {
  style::SetProfile(style::Profile::TrueColor);
  auto cfg = std::make_shared<config::Config>();
  cfg->APIURL = config::kDefaultAPIURL;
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

}  // namespace
