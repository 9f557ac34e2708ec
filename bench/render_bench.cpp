// Drawing a full 120x40 coloured frame, and redrawing it after one line changed.
#include <benchmark/benchmark.h>

#include <string>

#include "term/renderer.hpp"

namespace {

constexpr int kWidth = 120;
constexpr int kHeight = 40;

// Each line: a few coloured cells of text, a wide character, and more than
// the window holds so that every line is cut.
std::string Frame() {
  std::string view;
  for (int row = 0; row < kHeight; ++row) {
    if (row) view += '\n';
    for (int seg = 0; seg < 12; ++seg) {
      view += "\x1b[38;2;" + std::to_string(40 + seg * 15) + ";180;" + std::to_string(row * 5) + "m";
      view += seg % 3 == 0 ? "● 世界 " : "status ok ";
      view += "\x1b[0m";
    }
  }
  return view;
}

void BM_RenderFullFrame(benchmark::State& state) {
  term::Renderer r;
  r.Resize(kWidth, kHeight);
  const std::string view = Frame();
  size_t bytes = 0;
  for (auto _ : state) {
    r.Invalidate();
    const std::string out = r.Render(view);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_written"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RenderFullFrame);

void BM_RenderOneLineChanged(benchmark::State& state) {
  term::Renderer r;
  r.Resize(kWidth, kHeight);
  // The change sits at the start of the line so the cut keeps it visible.
  std::string a = Frame(), b = a;
  b.insert(0, "changed ");
  r.Render(a);
  size_t bytes = 0;
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    const std::string out = r.Render(flip ? b : a);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_written"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RenderOneLineChanged);

}  // namespace
