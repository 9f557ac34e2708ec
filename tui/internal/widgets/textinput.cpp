// Single-line text input: editing keys, paste, limit, echo, scrolling, the cursor's place.
#include "widgets/textinput.hpp"

#include <algorithm>

#include <utf8proc.h>

#include "term/keys.hpp"
#include "text/glyph.hpp"
#include "text/sanitize.hpp"
#include "text/utf8.hpp"

namespace widgets {
namespace {

// By character; a broken sequence is one U+FFFD, as the renderer draws it.
std::u32string decode(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const text::utf8::Decoded d = text::utf8::Decode(s.substr(i));
    out += d.status == text::utf8::Status::Ok ? d.cp : text::utf8::kReplacementChar;
    i += static_cast<std::size_t>(d.len);
  }
  return out;
}

std::string encode(char32_t c) {
  std::string out;
  text::utf8::Append(out, c);
  return out;
}

bool isSpace(char32_t c) {
  return c == ' ' || utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_ZS;
}

// Text from outside fits one line: escape sequences go whole, line breaks and
// tabs become spaces, other control characters are dropped.
std::u32string oneLine(std::string_view s) {
  std::u32string out;
  std::u32string in = decode(text::Sanitize(s));
  for (std::size_t i = 0; i < in.size(); ++i) {
    char32_t c = in[i];
    if (c == '\r' && i + 1 < in.size() && in[i + 1] == '\n') continue;
    if (c == '\n' || c == '\r' || c == '\t') {
      out += ' ';
    } else if (!text::IsControl(c)) {
      out += c;
    }
  }
  return out;
}

// "10,000,000": a count the operator can read at a glance.
std::string grouped(std::size_t n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

std::string countText(std::size_t n) { return grouped(n) + (n == 1 ? " character" : " characters"); }

}  // namespace

void TextInput::Focus() { focused_ = true; }

void TextInput::Blur() {
  focused_ = false;
  pasteRefusal_.clear();
}

void TextInput::SetValue(std::string_view v) {
  runes_ = oneLine(v);
  if (CharLimit > 0 && runes_.size() > static_cast<std::size_t>(CharLimit)) runes_.resize(CharLimit);
  cursor_ = static_cast<int>(runes_.size());
  changed();
}

void TextInput::SetCursor(int pos) {
  cursor_ = std::clamp(pos, 0, static_cast<int>(runes_.size()));
  offset_ = scrollStart();  // the value is unchanged: no need to encode it again
}

term::Cmd TextInput::Update(const term::Msg& msg) {
  if (!focused_) return {};
  if (const auto* k = term::As<term::KeyMsg>(msg)) {
    handleKey(k->name);
  } else if (const auto* p = term::As<term::PasteMsg>(msg)) {
    paste(oneLine(p->text), p->cut);
  }
  return {};
}

void TextInput::handleKey(const std::string& name) {
  const int end = static_cast<int>(runes_.size());
  const bool masked = Echo == EchoMode::Password;  // word moves must not reveal where words are
  if (std::u32string c = decode(name); c.size() == 1 && !text::IsControl(c[0])) {
    insert(c);
  } else if (name == "left" || name == "ctrl+b") {
    SetCursor(cursor_ - 1);
  } else if (name == "right" || name == "ctrl+f") {
    SetCursor(cursor_ + 1);
  } else if (name == "home" || name == "ctrl+a") {
    SetCursor(0);
  } else if (name == "end" || name == "ctrl+e") {
    SetCursor(end);
  } else if (name == "backspace") {
    if (cursor_ > 0) erase(cursor_ - 1, cursor_);
  } else if (name == "delete") {
    if (cursor_ < end) erase(cursor_, cursor_ + 1);
  } else if (name == "ctrl+u") {
    erase(0, cursor_);
  } else if (name == "ctrl+k") {
    erase(cursor_, end);
  } else if (name == "ctrl+w" || name == "alt+backspace") {
    erase(masked ? 0 : wordStartBefore(cursor_), cursor_);
  } else if (name == "alt+left" || name == "alt+b") {
    SetCursor(masked ? 0 : wordStartBefore(cursor_));
  } else if (name == "alt+right" || name == "alt+f") {
    SetCursor(masked ? end : wordEndAfter(cursor_));
  }
}

void TextInput::insert(std::u32string text) {
  if (CharLimit > 0) {
    int room = std::max(0, CharLimit - static_cast<int>(runes_.size()));
    if (text.size() > static_cast<std::size_t>(room)) text.resize(room);
  }
  if (text.empty()) return;
  runes_.insert(static_cast<std::size_t>(cursor_), text);
  cursor_ += static_cast<int>(text.size());
  changed();
}

void TextInput::paste(std::u32string text, bool cut) {
  pasteRefusal_.clear();
  const std::size_t limit = CharLimit > 0 ? static_cast<std::size_t>(CharLimit) : 0;
  if (!cut && (limit == 0 || runes_.size() + text.size() <= limit)) {
    insert(std::move(text));
    return;
  }
  // Only the start of a paste that long arrived: its characters cannot be counted.
  const std::string count =
      cut ? "more than " + grouped(term::KeyDecoder::kMaxPaste) + " bytes" : countText(text.size());
  if (limit == 0) {
    pasteRefusal_ = "Paste refused: " + count + ", more than a paste may hold.";
  } else if (cut || text.size() > limit) {
    pasteRefusal_ = "Paste refused: " + count + ", this field takes at most " + grouped(limit) + ".";
  } else {
    pasteRefusal_ = "Paste refused: " + count + ", this field has room for " + grouped(limit - runes_.size()) + " more.";
  }
}

void TextInput::erase(int from, int to) {
  if (from >= to) return;
  runes_.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  cursor_ = from;
  changed();
}

int TextInput::wordStartBefore(int pos) const {
  while (pos > 0 && isSpace(runes_[pos - 1])) --pos;
  while (pos > 0 && !isSpace(runes_[pos - 1])) --pos;
  return pos;
}

int TextInput::wordEndAfter(int pos) const {
  const int end = static_cast<int>(runes_.size());
  while (pos < end && isSpace(runes_[pos])) ++pos;
  while (pos < end && !isSpace(runes_[pos])) ++pos;
  return pos;
}

// An edit taken ends what a refused paste had to say.
void TextInput::changed() {
  pasteRefusal_.clear();
  value_.clear();
  for (char32_t c : runes_) text::utf8::Append(value_, c);
  offset_ = scrollStart();
}

std::string TextInput::glyph(int i) const {
  return Echo == EchoMode::Password ? EchoCharacter : encode(runes_[static_cast<std::size_t>(i)]);
}

int TextInput::cells(int i) const { return style::Width(glyph(i)); }

// The first visible character: the last one kept while the cursor's cell stays
// within Width, moved left again when text was removed and room appeared.
int TextInput::scrollStart() const {
  if (Width <= 0) return 0;
  const int end = static_cast<int>(runes_.size());
  int off = std::clamp(offset_, 0, cursor_);
  int used = cursor_ < end ? cells(cursor_) : 1;
  for (int i = off; i < cursor_; ++i) used += cells(i);
  while (off < cursor_ && used > Width) used -= cells(off++);

  int tail = cursor_ == end ? 1 : 0;
  for (int i = off; i < end; ++i) tail += cells(i);
  while (off > 0 && tail + cells(off - 1) <= Width) tail += cells(--off);
  return off;
}

std::string TextInput::View() const {
  const std::string prompt = PromptStyle.Render(Prompt);
  if (runes_.empty() && !Placeholder.empty()) return prompt + placeholderView();

  const int end = static_cast<int>(runes_.size());
  const int off = scrollStart();
  std::string before, at, after;
  int used = 0;
  int i = off;
  for (; i < end; ++i) {
    int w = cells(i);
    if (Width > 0 && used + w > Width) break;
    used += w;
    (i < cursor_ ? before : i == cursor_ ? at : after) += glyph(i);
  }
  // At the end the cursor takes a blank cell of its own.
  if (focused_ && cursor_ == end && (Width <= 0 || used < Width)) {
    at = " ";
    ++used;
  }
  std::string out = prompt + TextStyle.Render(before);
  if (focused_) out += term::kCursorMark;
  out += TextStyle.Render(at + after);
  if (Width > 0 && used < Width) out += std::string(static_cast<std::size_t>(Width - used), ' ');
  return out;
}

std::string TextInput::placeholderView() const {
  const std::string shown = Width > 0 ? style::CutToWidth(Placeholder, Width) : Placeholder;
  // The cursor sits on the first character, or on a blank when none fits.
  std::string out = focused_ ? std::string(term::kCursorMark) : std::string();
  out += PlaceholderStyle.Render(focused_ && shown.empty() ? std::string_view(" ") : std::string_view(shown));
  if (int used = style::Width(out); Width > 0 && used < Width) {
    out += std::string(static_cast<std::size_t>(Width - used), ' ');
  }
  return out;
}

}  // namespace widgets
