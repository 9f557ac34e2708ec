// Single-line text input.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "style/style.hpp"
#include "term/term.hpp"

namespace widgets {

enum class EchoMode { Normal, Password };

// The cursor-blink command: the focused input that receives its message starts
// blinking. Returned by a screen after focusing an input.
term::Cmd Blink();

// Yielded by Blink(): whichever focused input receives it starts its own chain.
struct InitialBlinkMsg {};

// One step of an input's blink chain: only the input with this id, and only
// its latest chain (tag), acts on it.
struct BlinkMsg {
  int id = 0;
  int tag = 0;
};

class TextInput {
 public:
  TextInput();

  std::string Prompt = "> ";
  std::string Placeholder;
  EchoMode Echo = EchoMode::Normal;
  std::string EchoCharacter = "*";
  int CharLimit = 0;  // characters; 0: no limit
  int Width = 0;      // cells for the text; 0: no fixed width, else scrolls horizontally
  style::Style PromptStyle;
  style::Style TextStyle;
  style::Style PlaceholderStyle;
  style::Style CursorStyle = style::Style().Reverse();
  std::chrono::milliseconds BlinkInterval{530};

  // Focus returns the blink command (this input's own chain).
  term::Cmd Focus();
  void Blur();
  bool Focused() const { return focused_; }

  const std::string& Value() const { return value_; }
  void SetValue(std::string_view v);  // cut to CharLimit; cursor to the end
  int Position() const { return cursor_; }  // in characters
  void SetCursor(int pos);
  bool CursorVisible() const { return cursorVisible_; }

  // Keys and paste act only while focused; blink messages keep the blink chain.
  term::Cmd Update(const term::Msg& msg);
  // Why the last paste was refused ("Paste refused: …"), or "" when it was
  // taken. A paste that does not fit under CharLimit, or that arrived cut
  // (term::PasteMsg::cut), is refused whole and the value stays as it was: a
  // cut token or address would be sent as if whole. The screen that owns the
  // field shows it while it lasts: until the next edit the field takes, or
  // the field loses the focus.
  const std::string& PasteRefusal() const { return pasteRefusal_; }
  std::string View() const;

  int ID() const { return id_; }

 private:
  void handleKey(const std::string& name);
  void insert(std::u32string text);
  void paste(std::u32string text, bool cut);
  void erase(int from, int to);
  int wordStartBefore(int pos) const;
  int wordEndAfter(int pos) const;
  void changed();
  term::Cmd restartBlink();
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
  bool cursorVisible_ = true;
  int id_ = 0;
  int blinkTag_ = 0;
};

}  // namespace widgets
