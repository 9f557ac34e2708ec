#include "term/renderer.hpp"

#include <utf8proc.h>

#include "term/sequences.hpp"
#include "term/utf8.hpp"

namespace term {

size_t EscapeLength(std::string_view s) {
  if (s.size() < 2) return s.size();
  const char kind = s[1];
  if (kind == '[') {
    for (size_t i = 2; i < s.size(); ++i)
      if (s[i] >= 0x40 && s[i] <= 0x7e) return i + 1;
    return s.size();
  }
  if (kind == ']' || kind == 'P' || kind == '_' || kind == '^' || kind == 'X') {
    // String sequences end with ST (ESC \); OSC may also end with BEL.
    for (size_t i = 2; i < s.size(); ++i) {
      if (kind == ']' && s[i] == seq::kBel) return i + 1;
      if (s[i] == seq::kEsc && i + 1 < s.size() && s[i + 1] == '\\') return i + 2;
    }
    return s.size();
  }
  return 2;
}

std::string ExpandTabs(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\t') {
      out.append(kTabWidth, ' ');
    } else if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      out += text[i];
    }
  }
  return out;
}

CutLine CutToWidth(std::string_view line, int width) {
  CutLine r;
  r.text.reserve(line.size());
  bool styled = false;
  bool cut = false;
  size_t i = 0;
  while (i < line.size()) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c >= 0x20 && c < 0x7f) {
      // Printable ASCII, a cell a byte: taken a run at a time.
      size_t end = i + 1;
      while (end < line.size() && static_cast<unsigned char>(line[end]) >= 0x20 &&
             static_cast<unsigned char>(line[end]) < 0x7f)
        ++end;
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
    if (c == seq::kEsc) {
      const size_t n = EscapeLength(line.substr(i));
      r.text.append(line.substr(i, n));
      styled = true;
      i += n;
      continue;
    }
    if (c == '\t') {
      const int spaces = kTabWidth;
      if (width > 0 && r.cells + spaces > width) {
        r.text.append(width - r.cells, ' ');
        r.cells = width;
        cut = true;
        break;
      }
      r.text.append(spaces, ' ');
      r.cells += spaces;
      ++i;
      continue;
    }
    if (c < 0x20 || c == 0x7f) {
      ++i;
      continue;
    }
    std::string_view glyph;
    int w = 1;
    const auto d = utf8::Decode(line.substr(i));
    if (d.status == utf8::Status::Ok && d.cp >= 0x80 && d.cp <= 0x9f) {
      i += d.len;  // C1 controls: some terminals act on them as on ESC forms
      continue;
    }
    if (d.status == utf8::Status::Ok) {
      glyph = line.substr(i, d.len);
      if (c >= 0x80) w = utf8proc_charwidth(static_cast<utf8proc_int32_t>(d.cp));
    } else {
      glyph = utf8::kReplacement;
    }
    if (width > 0 && r.cells + w > width) {
      cut = true;
      break;
    }
    r.text.append(glyph);
    r.cells += w;
    i += d.len;
  }
  if (cut && styled) r.text += seq::kResetStyle;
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
      lines.push_back({start, raw.size(), std::move(last_[i].drawn), last_[i].cells});
      changed.push_back(false);
    } else {
      std::string_view line = raw;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      CutLine cut = CutToWidth(line, width_);
      changed.push_back(!valid_ || i >= last_.size() || last_[i].drawn != cut.text);
      lines.push_back({start, raw.size(), std::move(cut.text), cut.cells});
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

  lastView_.assign(view);
  last_ = std::move(lines);
  valid_ = true;
  return out;
}

}  // namespace term
