#include "term/renderer.hpp"

#include <algorithm>

#include "term/sequences.hpp"
#include "term/term.hpp"
#include "text/escape.hpp"
#include "text/glyph.hpp"
#include "text/utf8.hpp"

namespace term {

CutLine CutToWidth(std::string_view line, int width) {
  CutLine r;
  r.text.reserve(line.size());
  bool styled = false;
  bool cut = false;
  size_t i = 0;
  while (i < line.size()) {
    if (text::IsPrintableAscii(static_cast<unsigned char>(line[i]))) {
      // A cell a byte: taken a run at a time.
      size_t end = i + 1;
      while (end < line.size() && text::IsPrintableAscii(static_cast<unsigned char>(line[end]))) ++end;
      size_t take = end - i;
      if (width > 0 && r.cells + static_cast<int>(take) > width) {
        take = static_cast<size_t>(width - r.cells);
        cut = true;
      }
      r.text.append(line.substr(i, take));
      r.cells += static_cast<int>(take);
      if (cut) break;
      i = end;
      continue;
    }
    if (const size_t n = text::EscapeLength(line, i)) {
      if (line.substr(i, n) == kCursorMark) {
        if (r.cursor < 0) r.cursor = r.cells;
      } else {
        r.text.append(line.substr(i, n));
        styled = true;
      }
      i += n;
      continue;
    }
    const text::Glyph g = text::NextGlyph(line, i);
    if (width > 0 && r.cells + g.width > width) {
      // A tab is spaces, so part of one still fills the row.
      if (g.kind == text::Glyph::Kind::Tab) {
        r.text.append(width - r.cells, ' ');
        r.cells = width;
      }
      cut = true;
      break;
    }
    switch (g.kind) {
      case text::Glyph::Kind::Char: r.text.append(line.substr(i, g.len)); break;
      case text::Glyph::Kind::Tab: r.text.append(g.width, ' '); break;
      case text::Glyph::Kind::Broken: r.text.append(text::utf8::kReplacement); break;
      case text::Glyph::Kind::Control: break;  // some terminals act on them (C1 ones as on ESC forms)
    }
    r.cells += g.width;
    i += g.len;
  }
  if (cut && styled) r.text += seq::kResetStyle;
  if (cut && r.cursor < 0 && line.find(kCursorMark, i) != std::string_view::npos) r.cursor = r.cells;
  return r;
}

void Renderer::Resize(int width, int height) {
  width_ = width;
  height_ = height;
  valid_ = false;
}

std::string Renderer::Render(std::string_view view) {
  if (valid_ && view == lastView_) return {};

  std::vector<Line> lines;
  std::vector<bool> changed;
  size_t start = 0;
  while (start <= view.size() && (height_ <= 0 || static_cast<int>(lines.size()) < height_)) {
    size_t end = view.find('\n', start);
    if (end == std::string_view::npos) end = view.size();
    const std::string_view raw = view.substr(start, end - start);
    const size_t i = lines.size();
    if (valid_ && i < last_.size() && std::string_view(lastView_).substr(last_[i].start, last_[i].size) == raw) {
      // Same text as before: no need to cut it again.
      lines.push_back({start, raw.size(), std::move(last_[i].drawn), last_[i].cells, last_[i].cursor});
      changed.push_back(false);
    } else {
      std::string_view line = raw;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      CutLine cut = CutToWidth(line, width_);
      changed.push_back(!valid_ || i >= last_.size() || last_[i].drawn != cut.text);
      lines.push_back({start, raw.size(), std::move(cut.text), cut.cells, cut.cursor});
    }
    start = end + 1;
  }

  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!changed[i]) continue;
    out += seq::CursorToRow(static_cast<int>(i) + 1);
    out += lines[i].drawn;
    // Erasing after a line that fills the row would erase its last cell (the cursor stays there).
    if (width_ <= 0 || lines[i].cells < width_) out += seq::kEraseLineRight;
  }
  const bool roomBelow = height_ <= 0 || static_cast<int>(lines.size()) < height_;
  if (roomBelow && (!valid_ || lines.size() < last_.size())) {
    out += seq::CursorToRow(static_cast<int>(lines.size()) + 1);
    out += seq::kEraseBelow;
  }
  placeCursor(lines, out);

  lastView_.assign(view);
  last_ = std::move(lines);
  valid_ = true;
  return out;
}

// Last, as every line written moved the cursor; a cursor that stays where it
// was costs nothing.
void Renderer::placeCursor(const std::vector<Line>& lines, std::string& out) {
  const auto marked = std::find_if(lines.begin(), lines.end(), [](const Line& l) { return l.cursor >= 0; });
  if (marked == lines.end()) {
    if (cursorShown_) out += seq::kHideCursor;
    cursorShown_ = false;
    return;
  }
  const int row = static_cast<int>(marked - lines.begin()) + 1;
  // A mark past the row's last cell (the field's end cut off) keeps to that cell.
  const int col = (width_ > 0 ? std::min(marked->cursor, width_ - 1) : marked->cursor) + 1;
  if (!out.empty() || !cursorShown_ || row != cursorRow_ || col != cursorCol_) out += seq::CursorTo(row, col);
  if (!cursorShown_) out += seq::kShowCursor;
  cursorShown_ = true;
  cursorRow_ = row;
  cursorCol_ = col;
}

bool WriteFrame(std::string_view frame, const std::function<bool(std::string_view)>& write) {
  if (frame.empty()) return true;
  std::string out;
  out.reserve(seq::kSyncBegin.size() + frame.size() + seq::kSyncEnd.size());
  out.append(seq::kSyncBegin).append(frame).append(seq::kSyncEnd);
  if (write(out)) return true;
  // Whatever part went out, a terminal kept waiting for the end would show nothing more.
  write(seq::kSyncEnd);
  return false;
}

}  // namespace term
