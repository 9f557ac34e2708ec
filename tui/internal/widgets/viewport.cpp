// A scrolling window over lines of text.
#include "widgets/viewport.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "style/style.hpp"
#include "text/glyph.hpp"

namespace widgets {
namespace {

enum class Step { Page, HalfPage, Line };

struct Binding {
  std::string_view key;
  Step step;
  int direction;
};

constexpr std::array<Binding, 13> kBindings{{
    {"pgdown", Step::Page, +1},
    {" ", Step::Page, +1},
    {"f", Step::Page, +1},
    {"pgup", Step::Page, -1},
    {"b", Step::Page, -1},
    {"d", Step::HalfPage, +1},
    {"ctrl+d", Step::HalfPage, +1},
    {"u", Step::HalfPage, -1},
    {"ctrl+u", Step::HalfPage, -1},
    {"down", Step::Line, +1},
    {"j", Step::Line, +1},
    {"up", Step::Line, -1},
    {"k", Step::Line, -1},
}};

// A row without escape sequences is cut where it fills the width, so a long
// line costs no more to draw than a short one; one with them is cut as styled
// text, which keeps every sequence past the cut.
std::string cutRow(const std::string& line, int width) {
  if (line.find('\x1b') != std::string::npos) return style::CutToWidth(line, width);
  int used = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    const text::Glyph g = text::NextGlyph(line, i);
    if (used + g.width > width) break;
    used += g.width;
    i += g.len;
  }
  return line.substr(0, i);
}

}  // namespace

Viewport::Viewport(int width, int height) : Width(width), Height(height) {}

void Viewport::SetContent(std::string_view content) {
  // Tabs as spaces: measured like every other cell, so the width holds.
  const std::string expanded = text::ExpandTabs(content);
  lines_.assign(1, std::string());
  for (char c : expanded) {
    if (c == '\n') {
      lines_.emplace_back();
    } else {
      lines_.back() += c;
    }
  }
  SetYOffset(yOffset_);
}

void Viewport::Clear() {
  lines_.clear();
  yOffset_ = 0;
}

void Viewport::Append(std::string line) {
  if (line.find('\t') != std::string::npos) line = text::ExpandTabs(line);
  lines_.push_back(std::move(line));
}

void Viewport::DropFront(std::size_t n) {
  n = std::min(n, lines_.size());
  lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(n));
  SetYOffset(static_cast<int>(std::max<std::ptrdiff_t>(0, yOffset_ - static_cast<std::ptrdiff_t>(n))));
}

void Viewport::SetSize(int width, int height) {
  Width = width;
  Height = height;
  SetYOffset(yOffset_);
}

int Viewport::maxYOffset() const { return std::max(0, TotalLines() - std::max(0, Height)); }

void Viewport::SetYOffset(int y) { yOffset_ = std::clamp(y, 0, maxYOffset()); }
void Viewport::GotoTop() { yOffset_ = 0; }
void Viewport::GotoBottom() { yOffset_ = maxYOffset(); }
bool Viewport::AtTop() const { return yOffset_ <= 0; }
bool Viewport::AtBottom() const { return yOffset_ >= maxYOffset(); }

term::Cmd Viewport::Update(const term::Msg& msg) {
  if (const auto* k = term::As<term::KeyMsg>(msg)) {
    for (const auto& b : kBindings) {
      if (b.key != k->name) continue;
      int lines = b.step == Step::Page ? Height : b.step == Step::HalfPage ? Height / 2 : 1;
      SetYOffset(yOffset_ + b.direction * lines);
      break;
    }
  } else if (const auto* m = term::As<term::MouseMsg>(msg)) {
    if (MouseWheelEnabled && m->action == term::MouseAction::Press) {
      if (m->button == term::MouseButton::WheelUp) SetYOffset(yOffset_ - MouseWheelDelta);
      if (m->button == term::MouseButton::WheelDown) SetYOffset(yOffset_ + MouseWheelDelta);
    }
  }
  return {};
}

std::string Viewport::View() const {
  if (Height <= 0) return {};
  const int width = std::max(0, Width);
  // The size may have changed since the offset was last set.
  const int start = std::min(yOffset_, maxYOffset());
  std::string out;
  for (int i = 0; i < Height; ++i) {
    if (i > 0) out += '\n';
    const int n = start + i;
    std::string line = n < TotalLines() ? cutRow(lines_[static_cast<std::size_t>(n)], width) : "";
    out += line;
    out.append(static_cast<std::size_t>(std::max(0, width - style::Width(line))), ' ');
  }
  return out;
}

}  // namespace widgets
