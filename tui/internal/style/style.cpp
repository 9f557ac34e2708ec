// Rendering a style: wrap, text styles, fill, padding, border, margins.
#include <algorithm>
#include <string>
#include <vector>

#include "style/ansi.hpp"
#include "style/style.hpp"
#include "text/escape.hpp"
#include "text/glyph.hpp"

namespace style {
namespace {

// Each glyph must take one cell, as the widths in Render count a side border as 1 and repeat the
// horizontal once per cell.
struct BorderGlyphs {
  std::string_view horizontal, vertical, topLeft, topRight, bottomLeft, bottomRight;
};
constexpr BorderGlyphs kNormalBorder{"─", "│", "┌", "┐", "└", "┘"};
constexpr BorderGlyphs kRoundedBorder{"─", "│", "╭", "╮", "╰", "╯"};

// `sgr` around the line, and again after each reset inside it, so text that
// was styled before keeps the outer style after its own part ends.
void appendPainted(std::string& out, std::string_view line, std::string_view sgr) {
  if (sgr.empty() || line.empty()) {
    out += line;
    return;
  }
  out += sgr;
  std::size_t i = 0;
  for (std::size_t esc; (esc = line.find(text::kEsc, i)) != std::string_view::npos;) {
    out += line.substr(i, esc - i);
    const auto seq = line.substr(esc, text::EscapeLength(line, esc));
    out += seq;
    i = esc + seq.size();
    // A reset at the very end of the line reopens nothing, because the closing reset follows at
    // once.
    if (ansi::IsReset(seq) && i < line.size()) out += sgr;
  }
  out += line.substr(i);
  out += ansi::kReset;
}

void appendSpaces(std::string& out, int n, std::string_view sgr) {
  // Also keeps a negative count from becoming a huge size in the cast.
  if (n <= 0) return;
  out += sgr;
  out.append(static_cast<std::size_t>(n), ' ');
  if (!sgr.empty()) out += ansi::kReset;
}

void appendRepeated(std::string& out, std::string_view s, int n) {
  for (int i = 0; i < n; ++i) out += s;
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
  // Negative sizes become 0 here and in the other size setters, so Render can add them up
  // unchecked.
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
  // The sides have no effect while the kind is None.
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

// Works in two passes: first the text is split, wrapped if a width is set, and measured, which
// fixes the width of the block; then the rows are written top to bottom into one string. The
// profile is read once, so a change meanwhile cannot mix two profiles in one block.
std::string Style::Render(std::string_view input) const {
  const Profile profile = CurrentProfile();
  // Most text has neither tabs nor carriage returns: no copy then.
  std::string normalised;
  std::string_view content = input;
  if (input.find_first_of("\t\r") != std::string_view::npos) {
    normalised = text::ExpandTabs(input);
    // From here on the lines may be views into this string, so it has to live as long as they do.
    content = normalised;
  }

  // Wrap and measure, each line once.
  struct Line {
    std::string_view text;
    int width;
  };
  // Padding that uses up the whole width still leaves one cell for text: width 4 with 2 cells on
  // each side wraps at 1, and the block grows wider than asked.
  const int wrapAt = width_ > 0 ? std::max(1, width_ - 2 * padH_) : 0;
  std::vector<std::string> wrapped;
  std::vector<Line> lines;
  if (wrapAt > 0) {
    for (auto line : ansi::SplitLines(content)) {
      for (auto& l : ansi::Wrap(line, wrapAt)) wrapped.push_back(std::move(l));
    }
    lines.reserve(wrapped.size());
    // A separate loop, because the views point into `wrapped`: growing that vector moves its
    // strings, and short ones hold their characters inside themselves.
    for (const auto& l : wrapped) lines.push_back({l, ansi::LineWidth(l)});
  } else {
    for (auto line : ansi::SplitLines(content)) lines.push_back({line, ansi::LineWidth(line)});
  }
  int inner = width_ > 0 ? width_ - 2 * padH_ : 0;
  std::size_t textBytes = 0;
  for (const auto& l : lines) {
    // A fixed width is a minimum here. Width 20 with horizontal padding 2 gives inner 16 and a
    // block of 20, or 22 with both side borders; a wider line stretches all rows alike.
    inner = std::max(inner, l.width);
    textBytes += l.text.size();
  }

  // Text styles per line, then fill and padding; blank cells carry only the background.
  std::string scratch[3];
  // Each call has its own scratch string, as a later style built outside the cache would otherwise
  // overwrite a view still in use.
  const std::string_view textSgr =
      ansi::CachedSgr(profile, bold_, reverse_, fg_ ? &*fg_ : nullptr, bg_ ? &*bg_ : nullptr, scratch[0]);
  const std::string_view blankSgr = ansi::CachedSgr(profile, false, false, nullptr, bg_ ? &*bg_ : nullptr, scratch[1]);
  const int blockWidth = inner + 2 * padH_;

  const bool bordered =
      border_ != BorderKind::None && (borderTop_ || borderRight_ || borderBottom_ || borderLeft_);
  const BorderGlyphs& g = border_ == BorderKind::Rounded ? kRoundedBorder : kNormalBorder;
  const std::string_view borderSgr =
      bordered ? ansi::CachedSgr(profile, false, false, borderFg_ ? &*borderFg_ : nullptr, nullptr, scratch[2])
               : std::string_view();
  auto appendBorder = [&](std::string& out, std::string_view s) {
    if (borderSgr.empty() || s.empty()) {
      out += s;
      return;
    }
    out += borderSgr;
    out += s;
    out += ansi::kReset;
  };
  const bool left = bordered && borderLeft_, right = bordered && borderRight_;
  const int outerWidth = blockWidth + (left ? 1 : 0) + (right ? 1 : 0);

  std::string out;
  const std::size_t rows = lines.size() + 2 * static_cast<std::size_t>(padV_) + 2 + marginTop_ + marginBottom_;
  // Only an estimate to save reallocations; the string still grows if border glyphs or repeated
  // styles need more.
  out.reserve(textBytes + rows * (static_cast<std::size_t>(outerWidth) + 2 * blankSgr.size() + textSgr.size() + 16));

  // Margins: blank lines as wide as the block, never coloured.
  for (int i = 0; i < marginTop_; ++i) {
    out.append(static_cast<std::size_t>(outerWidth), ' ');
    out += '\n';
  }
  // Rows and edges put the line break before themselves, except the first, so the block does not
  // end in an empty line.
  bool first = true;
  auto startRow = [&] {
    if (!first) out += '\n';
    first = false;
    if (left) appendBorder(out, g.vertical);
  };
  auto endRow = [&] {
    if (right) appendBorder(out, g.vertical);
  };
  auto appendEdge = [&](std::string_view leftCorner, std::string_view rightCorner) {
    if (!first) out += '\n';
    first = false;
    // With no side border and a block of no width the edge is empty, and no escape sequences are
    // written around nothing.
    const bool any = left || right || blockWidth > 0;
    if (!borderSgr.empty() && any) out += borderSgr;
    // A corner appears only where its side is drawn, so the edge is as wide as the rows:
    // blockWidth plus one cell per side.
    if (borderLeft_) out += leftCorner;
    appendRepeated(out, g.horizontal, blockWidth);
    if (borderRight_) out += rightCorner;
    if (!borderSgr.empty() && any) out += ansi::kReset;
  };

  if (bordered && borderTop_) appendEdge(g.topLeft, g.topRight);
  for (int i = 0; i < padV_; ++i) {
    startRow();
    appendSpaces(out, blockWidth, blankSgr);
    endRow();
  }
  for (const auto& l : lines) {
    startRow();
    appendSpaces(out, padH_, blankSgr);
    appendPainted(out, l.text, textSgr);
    // Fills up to the common width and adds the right padding in one piece: a line of 5 cells in
    // an inner width of 16 with padding 2 gets 13 blanks. The count cannot be negative, as inner
    // is at least the widest line.
    appendSpaces(out, inner - l.width + padH_, blankSgr);
    endRow();
  }
  for (int i = 0; i < padV_; ++i) {
    startRow();
    appendSpaces(out, blockWidth, blankSgr);
    endRow();
  }
  if (bordered && borderBottom_) appendEdge(g.bottomLeft, g.bottomRight);

  for (int i = 0; i < marginBottom_; ++i) {
    // The break comes first here, unlike in the top margin, because the row above has not ended
    // its line.
    out += '\n';
    out.append(static_cast<std::size_t>(outerWidth), ' ');
  }
  return out;
}

}  // namespace style
