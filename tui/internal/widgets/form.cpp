/*
 * Routes messages through a form: navigation keys end in Focus or a submit, and the rest reach the
 * focused field.
 */
#include "widgets/form.hpp"

#include <algorithm>

namespace widgets {

void Form::Focus(int field) {
  if (fields_.empty()) return;
  // Clearing every field first leaves no second one focused.
  Blur();
  focused_ = std::clamp(field, 0, Size() - 1);
  Field(focused_).Focus();
}

void Form::Blur() {
  for (auto& f : fields_) f.Blur();
}

Form::Step Form::Advance() {
  // An empty form never submits, since focused_ is 0 and Size() - 1 is -1.
  if (OnLast()) return {{}, true};
  Next();
  return {};
}

const std::string& Form::PasteRefusal() const {
  // Static, so the returned reference stays valid.
  static const std::string none;
  return fields_.empty() ? none : Field(focused_).PasteRefusal();
}

Form::Step Form::Update(const term::Msg& msg) {
  if (fields_.empty()) return {};
  if (const auto* key = term::As<term::KeyMsg>(msg)) {
    const std::string& k = key->name;
    if (k == "tab" || k == "down") {
      Next();
      return {};
    }
    if (k == "shift+tab" || k == "up") {
      Previous();
      return {};
    }
    if (k == "enter") return Advance();
  }
  return {Field(focused_).Update(msg)};
}

}  // namespace widgets
