// Single-line text input.
#pragma once

#include <string>
#include <string_view>

#include "style/style.hpp"
#include "term/term.hpp"

namespace widgets {

enum class EchoMode { Normal, Password };

// While focused, the view carries term::kCursorMark at the insertion point: the
// terminal's own cursor shows there, and blinks as the terminal blinks it, so
// an idle field costs no frame at all.
class TextInput {
 public:
  std::string Prompt = "> ";
  std::string Placeholder;
  EchoMode Echo = EchoMode::Normal;
  std::string EchoCharacter = "*";
  int CharLimit = 0;  // characters; 0: no limit
  int Width = 0;      // cells for the text; 0: no fixed width, else scrolls horizontally
  style::Style PromptStyle;
  style::Style TextStyle;
  style::Style PlaceholderStyle;

  void Focus();
  void Blur();
  bool Focused() const { return focused_; }

  const std::string& Value() const { return value_; }
  void SetValue(std::string_view v);  // cut to CharLimit; cursor to the end
  int Position() const { return cursor_; }  // in characters
  void SetCursor(int pos);

  // Keys and paste act only while focused. No command comes of them; the
  // result is there for the screens, which hand on what their widgets return.
  term::Cmd Update(const term::Msg& msg);
  // Why the last paste was refused ("Paste refused: …"), or "" when it was
  // taken. A paste that does not fit under CharLimit, or that arrived cut
  // (term::PasteMsg::cut), is refused whole and the value stays as it was: a
  // cut token or address would be sent as if whole. The screen that owns the
  // field shows it while it lasts: until the next edit the field takes, or
  // the field loses the focus.
  const std::string& PasteRefusal() const { return pasteRefusal_; }
  std::string View() const;

 private:
  void handleKey(const std::string& name);
  void insert(std::u32string text);
  void paste(std::u32string text, bool cut);
  void erase(int from, int to);
  int wordStartBefore(int pos) const;
  int wordEndAfter(int pos) const;
  void changed();
  std::string glyph(int i) const;
  int cells(int i) const;
  int scrollStart() const;
  std::string placeholderView() const;

  std::string value_;
  std::string pasteRefusal_;
  std::u32string runes_;  // value_ by character, what the cursor counts
  int cursor_ = 0;        // character index
  int offset_ = 0;        // first visible character when Width > 0
  bool focused_ = false;
};

}  // namespace widgets
