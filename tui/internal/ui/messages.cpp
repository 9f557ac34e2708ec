/*
 * Wraps a tab index in a command that yields switchTabMsg.
 */
#include "ui/messages.hpp"

namespace ui {

term::Cmd switchTab(int tab) {
  return [tab]() -> term::Msg { return switchTabMsg{tab}; };
}

}  // namespace ui
