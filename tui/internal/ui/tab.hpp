// What every tab learns from the root, and what it tells the root.
//
// The root sends input (keys, pastes, the mouse) to the active tab only and
// every other message to every tab; a tab acts on its own messages and ignores
// the rest. What a tab needs to know of its surroundings arrives the same way:
// its size, the session after a login, and which tab is shown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "api/client.hpp"

namespace ui {

// The rows and columns a tab may draw in: the window less the frame around it.
struct tabSizeMsg {
  int width = 0;
  int height = 0;
};

// A login: the client and user every tab works for from now on. Answers to
// requests of an earlier session carry an older generation and are dropped.
struct sessionMsg {
  api::ClientPtr client;
  std::string userID;
  std::uint64_t generation = 0;
};

// The tab now shown; sent on every switch, so tabs that work on a timer know
// whether anyone is looking.
struct tabShownMsg {
  int tab = 0;
};

// The global keys a tab takes for itself in its current state: typing in a
// field takes them all, a modal question only "q".
enum keyClaim : unsigned {
  claimNone = 0,
  claimQuit = 1u << 0,    // "q"
  claimDigits = 1u << 1,  // "1" … "9"
  claimCycle = 1u << 2,   // "tab", "shift+tab"
  claimKeys = 1u << 3,    // "?", the list of keys
  claimText = claimQuit | claimDigits | claimCycle | claimKeys,
};

// Which claim a global key needs; claimNone for a key the root never takes.
inline keyClaim claimFor(std::string_view key) {
  if (key == "q") return claimQuit;
  if (key.size() == 1 && key[0] >= '1' && key[0] <= '9') return claimDigits;
  if (key == "tab" || key == "shift+tab") return claimCycle;
  if (key == "?") return claimKeys;
  return claimNone;
}

}  // namespace ui
