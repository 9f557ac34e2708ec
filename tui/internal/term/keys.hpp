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
// Timeout() to settle what is held (a lone ESC becomes "esc"). While InPaste(),
// it waits up to a longer paste time-out instead: a paste whose end marker
// never comes is delivered as it stands rather than swallowing every key.
class KeyDecoder {
 public:
  // A paste keeps at most this many bytes; the rest, up to its end, is dropped.
  static constexpr size_t kMaxPaste = size_t{4} << 20;

  std::vector<Msg> Feed(std::string_view bytes);
  std::vector<Msg> Timeout();
  // Something is held that settles on its own time-out.
  bool Pending() const { return inPaste_ || !buf_.empty(); }
  bool InPaste() const { return inPaste_; }

 private:
  void Drain(bool atTimeout, std::vector<Msg>& out);
  bool DrainPaste(std::vector<Msg>& out);
  void AddToPaste(std::string_view bytes);
  void EndPaste(std::vector<Msg>& out);

  std::string buf_;
  bool inPaste_ = false;
  std::string paste_;
  bool pasteCut_ = false;  // bytes past kMaxPaste were dropped
  std::string pasteTail_;
};

}  // namespace term
