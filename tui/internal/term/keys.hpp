// Terminal input decoding: bytes in, key, mouse and paste messages out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "term/term.hpp"

namespace term {

// One row of the key table: the bytes a terminal sends and the key's name.
struct KeySequence {
  std::string bytes;
  std::string name;
};

// Every escape sequence the decoder names, as xterm, tmux/screen, VTE, rxvt
// and the Linux console send them (modified forms included).
const std::vector<KeySequence>& KeySequences();

// Turns terminal input into KeyMsg, MouseMsg and PasteMsg values. Pure: the
// caller owns the clock. After a Feed that leaves Pending() true, the caller
// waits up to the escape time-out for more bytes and, if none come, calls
// Timeout() to settle what is held (a lone ESC becomes "esc").
class KeyDecoder {
 public:
  std::vector<Msg> Feed(std::string_view bytes);
  std::vector<Msg> Timeout();
  // Bytes are held that could still be the start of a longer sequence.
  bool Pending() const { return !inPaste_ && !buf_.empty(); }

 private:
  void Drain(bool atTimeout, std::vector<Msg>& out);
  bool DrainPaste(std::vector<Msg>& out);

  std::string buf_;
  bool inPaste_ = false;
  std::string paste_;
  size_t pasteSearchFrom_ = 0;
};

}  // namespace term
