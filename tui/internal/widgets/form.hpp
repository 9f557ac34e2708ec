// Text fields in focus order. "tab"/"down" move to the next field and
// "shift+tab"/"up" to the previous one, both wrapping; "enter" moves on and, on
// the last field, submits. Every other message goes to the focused field.
#pragma once

#include <string>
#include <vector>

#include "term/term.hpp"
#include "widgets/textinput.hpp"

namespace widgets {

class Form {
 public:
  explicit Form(int fields = 0) : fields_(static_cast<std::size_t>(fields)) {}

  // What a message did: the field's command, and whether the form was submitted.
  struct Step {
    term::Cmd cmd;
    bool submit = false;
  };

  int Size() const { return static_cast<int>(fields_.size()); }
  TextInput& Field(int i) { return fields_.at(static_cast<std::size_t>(i)); }
  const TextInput& Field(int i) const { return fields_.at(static_cast<std::size_t>(i)); }

  int Focused() const { return focused_; }
  bool OnLast() const { return focused_ == Size() - 1; }
  // Moves the focus there (clamped).
  void Focus(int field);
  void Blur();
  void Next() { Focus(Size() > 0 ? (focused_ + 1) % Size() : 0); }
  void Previous() { Focus(Size() > 0 ? (focused_ + Size() - 1) % Size() : 0); }
  // What "enter" does: the next field, or a submit on the last.
  Step Advance();

  Step Update(const term::Msg& msg);

  // The focused field's refused paste (TextInput::PasteRefusal), or "".
  const std::string& PasteRefusal() const;

 private:
  std::vector<TextInput> fields_;
  int focused_ = 0;
};

}  // namespace widgets
