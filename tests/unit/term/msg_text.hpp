// Messages as short texts, so tests compare plain strings.
#pragma once

#include <string>
#include <vector>

#include "term/term.hpp"

namespace term::testing {

// The enum's value is the index, so the names must stay in the order of MouseButton's values and
// grow with it.
inline std::string ButtonName(MouseButton b) {
  static const char* names[] = {"none",       "left",      "middle",   "right",   "wheelup",
                                "wheeldown",  "wheelleft", "wheelright", "backward", "forward"};
  return names[static_cast<int>(b)];
}

// Keys give their bare name, while pastes and mouse messages carry a prefix; a message of any
// other type becomes "?".
inline std::string Describe(const Msg& msg) {
  if (const auto* k = As<KeyMsg>(msg)) return k->name;
  if (const auto* p = As<PasteMsg>(msg)) return "paste:" + p->text;
  if (const auto* m = As<MouseMsg>(msg)) {
    static const char* actions[] = {"press", "release", "motion"};
    std::string s = "mouse:" + ButtonName(m->button) + " " + actions[static_cast<int>(m->action)] + " " +
                    std::to_string(m->x) + "," + std::to_string(m->y);
    // Modifiers follow in the fixed order shift, alt, ctrl, which differs from the alt+ctrl+shift
    // of key names; expected texts must use it.
    if (m->shift) s += " shift";
    if (m->alt) s += " alt";
    if (m->ctrl) s += " ctrl";
    return s;
  }
  return "?";
}

inline std::vector<std::string> Describe(const std::vector<Msg>& msgs) {
  std::vector<std::string> out;
  for (const auto& m : msgs) out.push_back(Describe(m));
  return out;
}

}  // namespace term::testing
