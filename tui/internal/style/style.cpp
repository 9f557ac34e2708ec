// Rendering a style: wrap, text styles, fill, padding, border, margins.
#include <algorithm>
#include <string>
#include <vector>

#include "style/ansi.hpp"
#include "style/style.hpp"

namespace style {
namespace {

constexpr std::string_view kTab = "    ";

struct BorderGlyphs {
  std::string_view horizontal, vertical, topLeft, topRight, bottomLeft, bottomRight;
};
constexpr BorderGlyphs kNormalBorder{"─", "│", "┌", "┐", "└", "┘"};
constexpr BorderGlyphs kRoundedBorder{"─", "│", "╭", "╮", "╰", "╯"};

std::string normalise(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\t') {
      out += kTab;
    } else if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      continue;
    } else {
      out += text[i];
    }
  }
  return out;
}

// `sgr` around the line, and again after each reset inside it, so text that
// was styled before keeps the outer style after its own part ends.
std::string paintLine(std::string_view line, const std::string& sgr) {
  if (sgr.empty() || line.empty()) return std::string(line);
  std::string out = sgr;
  for (std::size_t i = 0; i < line.size();) {
    if (std::size_t e = ansi::EscapeLength(line, i)) {
      auto seq = line.substr(i, e);
      out += seq;
      i += e;
      if (ansi::IsReset(seq) && i < line.size()) out += sgr;
    } else {
      out += line[i++];
    }
  }
  out += ansi::kReset;
  return out;
}

std::string spaces(int n, const std::string& sgr) {
  if (n <= 0) return {};
  std::string run(static_cast<std::size_t>(n), ' ');
  if (sgr.empty()) return run;
  return sgr + run + std::string(ansi::kReset);
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

Style Style::Foreground(Color c) const {
  Style s = *this;
  s.fg_ = c;
  return s;
}
Style Style::Background(Color c) const {
  Style s = *this;
  s.bg_ = c;
  return s;
}
Style Style::Bold(bool on) const {
  Style s = *this;
  s.bold_ = on;
  return s;
}
Style Style::Reverse(bool on) const {
  Style s = *this;
  s.reverse_ = on;
  return s;
}
Style Style::Padding(int vertical, int horizontal) const {
  Style s = *this;
  s.padV_ = std::max(0, vertical);
  s.padH_ = std::max(0, horizontal);
  return s;
}
Style Style::MarginTop(int lines) const {
  Style s = *this;
  s.marginTop_ = std::max(0, lines);
  return s;
}
Style Style::MarginBottom(int lines) const {
  Style s = *this;
  s.marginBottom_ = std::max(0, lines);
  return s;
}
Style Style::Border(BorderKind kind, bool top, bool right, bool bottom, bool left) const {
  Style s = *this;
  s.border_ = kind;
  s.borderTop_ = top;
  s.borderRight_ = right;
  s.borderBottom_ = bottom;
  s.borderLeft_ = left;
  return s;
}
Style Style::BorderForeground(Color c) const {
  Style s = *this;
  s.borderFg_ = c;
  return s;
}
Style Style::Width(int cells) const {
  Style s = *this;
  s.width_ = std::max(0, cells);
  return s;
}

std::string Style::Render(std::string_view input) const {
  const Profile profile = CurrentProfile();
  const std::string text = normalise(input);

  // Wrap and measure.
  const int wrapAt = width_ > 0 ? std::max(1, width_ - 2 * padH_) : 0;
  std::vector<std::string> lines;
  for (auto line : ansi::SplitLines(text)) {
    if (wrapAt > 0) {
      for (auto& l : ansi::Wrap(line, wrapAt)) lines.push_back(std::move(l));
    } else {
      lines.emplace_back(line);
    }
  }
  int inner = width_ > 0 ? width_ - 2 * padH_ : 0;
  for (const auto& l : lines) inner = std::max(inner, ansi::LineWidth(l));

  // Text styles per line, then fill and padding; blank cells carry only the background.
  const std::string textSgr = ansi::Sgr(profile, bold_, reverse_, fg_ ? &*fg_ : nullptr, bg_ ? &*bg_ : nullptr);
  const std::string blankSgr = ansi::Sgr(profile, false, false, nullptr, bg_ ? &*bg_ : nullptr);
  const int blockWidth = inner + 2 * padH_;
  std::vector<std::string> block;
  block.reserve(lines.size() + 2 * static_cast<std::size_t>(padV_));
  for (int i = 0; i < padV_; ++i) block.push_back(spaces(blockWidth, blankSgr));
  for (const auto& l : lines) {
    block.push_back(spaces(padH_, blankSgr) + paintLine(l, textSgr) +
                    spaces(inner - ansi::LineWidth(l) + padH_, blankSgr));
  }
  for (int i = 0; i < padV_; ++i) block.push_back(spaces(blockWidth, blankSgr));

  // Border.
  int outerWidth = blockWidth;
  if (border_ != BorderKind::None && (borderTop_ || borderRight_ || borderBottom_ || borderLeft_)) {
    const BorderGlyphs& g = border_ == BorderKind::Rounded ? kRoundedBorder : kNormalBorder;
    const std::string borderSgr = ansi::Sgr(profile, false, false, borderFg_ ? &*borderFg_ : nullptr, nullptr);
    auto paint = [&](std::string s) {
      if (borderSgr.empty() || s.empty()) return s;
      return borderSgr + s + std::string(ansi::kReset);
    };
    const std::string left = borderLeft_ ? paint(std::string(g.vertical)) : "";
    const std::string right = borderRight_ ? paint(std::string(g.vertical)) : "";
    for (auto& l : block) l = left + l + right;
    auto edge = [&](std::string_view leftCorner, std::string_view rightCorner) {
      return paint(std::string(borderLeft_ ? leftCorner : "") + repeat(g.horizontal, blockWidth) +
                   std::string(borderRight_ ? rightCorner : ""));
    };
    if (borderTop_) block.insert(block.begin(), edge(g.topLeft, g.topRight));
    if (borderBottom_) block.push_back(edge(g.bottomLeft, g.bottomRight));
    outerWidth += (borderLeft_ ? 1 : 0) + (borderRight_ ? 1 : 0);
  }

  // Margins: blank lines as wide as the block, never coloured.
  const std::string marginLine(static_cast<std::size_t>(outerWidth), ' ');
  std::string out;
  for (int i = 0; i < marginTop_; ++i) out += marginLine + "\n";
  for (std::size_t i = 0; i < block.size(); ++i) {
    if (i > 0) out += '\n';
    out += block[i];
  }
  for (int i = 0; i < marginBottom_; ++i) out += "\n" + marginLine;
  return out;
}

}  // namespace style
