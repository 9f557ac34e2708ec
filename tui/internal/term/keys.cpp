/*
 * Decodes terminal bytes into key, mouse and paste messages. Feed appends to buf_, and Drain then
 * asks ParseKey for one Step at a time, which says how many bytes to consume and what to emit;
 * escape sequences branch off to parsers of their own. A NeedMore step leaves its bytes in buf_
 * for the next Feed, or for Timeout, which parses them again with atTimeout set so that they are
 * settled one way or another. A paste start switches Drain to DrainPaste, which collects text
 * until the end marker and then hands the remaining input back to key decoding.
 */
#include "term/keys.hpp"

#include <charconv>
#include <unordered_map>

#include "term/sequences.hpp"
#include "text/escape.hpp"
#include "text/glyph.hpp"
#include "text/utf8.hpp"

namespace term {
namespace {

// Modifier parameter of xterm's "CSI 1;<m>X" forms: m - 1 is a bit mask.
std::string ModifierPrefix(int param) {
  // For param 6 the mask is 5, that is 4 and 1, giving "ctrl+shift+". The order alt, ctrl, shift
  // is fixed here, so each combination has one spelling.
  const int mask = param - 1;
  std::string p;
  if (mask & 2) p += "alt+";
  if (mask & 4) p += "ctrl+";
  if (mask & 1) p += "shift+";
  return p;
}

std::vector<KeySequence> BuildTable() {
  std::vector<KeySequence> t = {
      // Cursor keys in normal (CSI) and application (SS3) mode.
      {"\x1b[A", "up"}, {"\x1b[B", "down"}, {"\x1b[C", "right"}, {"\x1b[D", "left"},
      {"\x1bOA", "up"}, {"\x1bOB", "down"}, {"\x1bOC", "right"}, {"\x1bOD", "left"},
      // rxvt's modified cursor keys.
      {"\x1b[a", "shift+up"}, {"\x1b[b", "shift+down"}, {"\x1b[c", "shift+right"}, {"\x1b[d", "shift+left"},
      {"\x1bOa", "ctrl+up"}, {"\x1bOb", "ctrl+down"}, {"\x1bOc", "ctrl+right"}, {"\x1bOd", "ctrl+left"},
      // Home and end: xterm, VTE (H/F), screen/tmux and the Linux console (1~/4~), rxvt (7~/8~).
      {"\x1b[H", "home"}, {"\x1b[F", "end"}, {"\x1bOH", "home"}, {"\x1bOF", "end"},
      {"\x1b[1~", "home"}, {"\x1b[4~", "end"}, {"\x1b[7~", "home"}, {"\x1b[8~", "end"},
      {"\x1b[2~", "insert"}, {"\x1b[3~", "delete"}, {"\x1b[5~", "pgup"}, {"\x1b[6~", "pgdown"},
      {"\x1b[Z", "shift+tab"},
      {"\x1bOM", "enter"},  // keypad enter in application mode
      // Function keys.
      {"\x1bOP", "f1"}, {"\x1bOQ", "f2"}, {"\x1bOR", "f3"}, {"\x1bOS", "f4"},
      {"\x1b[11~", "f1"}, {"\x1b[12~", "f2"}, {"\x1b[13~", "f3"}, {"\x1b[14~", "f4"},
      {"\x1b[15~", "f5"}, {"\x1b[17~", "f6"}, {"\x1b[18~", "f7"}, {"\x1b[19~", "f8"},
      {"\x1b[20~", "f9"}, {"\x1b[21~", "f10"}, {"\x1b[23~", "f11"}, {"\x1b[24~", "f12"},
      {"\x1b[[A", "f1"}, {"\x1b[[B", "f2"}, {"\x1b[[C", "f3"}, {"\x1b[[D", "f4"}, {"\x1b[[E", "f5"},
  };

  const std::pair<char, const char*> letterKeys[] = {
      {'A', "up"},   {'B', "down"}, {'C', "right"}, {'D', "left"}, {'H', "home"},
      {'F', "end"},  {'P', "f1"},   {'Q', "f2"},    {'R', "f3"},   {'S', "f4"},
  };
  const std::pair<int, const char*> tildeKeys[] = {
      {2, "insert"}, {3, "delete"}, {5, "pgup"}, {6, "pgdown"}, {15, "f5"},  {17, "f6"},  {18, "f7"},
      {19, "f8"},    {20, "f9"},    {21, "f10"}, {23, "f11"},   {24, "f12"},
  };
  // Parameters 2 to 8 cover the masks 1 to 7, every mix of the three modifiers. With m = 5 the
  // rows include "\x1b[1;5A" as "ctrl+up" and "\x1b[3;5~" as "ctrl+delete".
  for (int m = 2; m <= 8; ++m) {
    const std::string prefix = ModifierPrefix(m);
    const std::string param = std::to_string(m);
    for (const auto& [final, name] : letterKeys) t.push_back({"\x1b[1;" + param + final, prefix + name});
    for (const auto& [num, name] : tildeKeys)
      t.push_back({"\x1b[" + std::to_string(num) + ";" + param + "~", prefix + name});
  }
  return t;
}

const std::unordered_map<std::string, std::string>& Lookup() {
  static const auto map = [] {
    std::unordered_map<std::string, std::string> m;
    // emplace keeps the first name should the same bytes appear twice in the table.
    for (const auto& k : KeySequences()) m.emplace(k.bytes, k.name);
    return m;
  }();
  return map;
}

std::string ControlName(unsigned char c) {
  switch (c) {
    case 0: return "ctrl+space";
    case '\b': return "backspace";
    case '\t': return "tab";
    case '\n':
    case '\r': return "enter";
    case 0x1c: return "ctrl+\\";
    case 0x1d: return "ctrl+]";
    case 0x1e: return "ctrl+^";
    case 0x1f: return "ctrl+_";
    case 0x7f: return "backspace";
    case ' ': return " ";
  }
  // 0x03 becomes "ctrl+c". Backspace, tab and enter share codes with ctrl+h, i, j and m, so the
  // switch must name them first. ESC does not get here, since ParseKey sends it to ParseEscape.
  if (c < 0x1b) return std::string("ctrl+") + static_cast<char>('a' + c - 1);
  return std::string(1, static_cast<char>(c));
}

// The outcome of decoding at the front of the buffer.
struct Step {
  // The default is NeedMore with nothing used, so an empty Step leaves the buffer alone.
  enum Kind { NeedMore, Emit, Drop, PasteStart } kind = NeedMore;
  size_t used = 0;
  Msg msg;
};

Step Need() { return {}; }
Step Emit(size_t used, Msg m) { return {Step::Emit, used, std::move(m)}; }
Step Key(size_t used, std::string name) { return Emit(used, KeyMsg{std::move(name)}); }
Step Drop(size_t used) { return {Step::Drop, used, {}}; }

MouseMsg MouseFromCode(int code, int x, int y, bool release) {
  MouseMsg m;
  // An X10 coordinate byte of 32 or less arrives here as a negative cell and is clamped to the
  // edge.
  m.x = x < 0 ? 0 : x;
  m.y = y < 0 ? 0 : y;
  m.shift = code & 4;
  m.alt = code & 8;
  m.ctrl = code & 16;
  const bool motion = code & 32;
  // Clearing the modifier and motion bits leaves the button number. Between 64 and 127 only 64 to
  // 67 can remain, which keeps the wheel index within 0 to 3; code 65 gives WheelDown, and so does
  // 69, with shift.
  const int base = code & ~(4 | 8 | 16 | 32);
  if (base >= 128) {
    m.button = base == 128 ? MouseButton::Backward : base == 129 ? MouseButton::Forward : MouseButton::None;
  } else if (base >= 64) {
    constexpr MouseButton wheel[] = {MouseButton::WheelUp, MouseButton::WheelDown, MouseButton::WheelLeft,
                                     MouseButton::WheelRight};
    m.button = wheel[base - 64];
  } else {
    constexpr MouseButton buttons[] = {MouseButton::Left, MouseButton::Middle, MouseButton::Right,
                                       MouseButton::None};
    m.button = buttons[base & 3];
  }
  m.action = release ? MouseAction::Release : motion ? MouseAction::Motion : MouseAction::Press;
  return m;
}

// "ESC [ < b ; x ; y M" (press or motion) or "... m" (release), one-based cells.
std::optional<MouseMsg> ParseSgrMouse(std::string_view seq) {
  // Drops "ESC [ <" and the final letter; the caller has checked that there are more than three
  // bytes. "\x1b[<0;10;5M" leaves "0;10;5", a left press at the zero-based cell 9, 4.
  std::string_view body = seq.substr(3, seq.size() - 4);
  int v[3];
  for (int i = 0; i < 3; ++i) {
    auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), v[i]);
    if (ec != std::errc{}) return std::nullopt;
    body.remove_prefix(p - body.data());
    if (i < 2) {
      if (body.empty() || body.front() != ';') return std::nullopt;
      body.remove_prefix(1);
    }
  }
  if (!body.empty()) return std::nullopt;
  // from_chars takes a sign, and a zero or negative cell would underflow below.
  if (v[0] < 0 || v[1] < 1 || v[2] < 1) return std::nullopt;
  return MouseFromCode(v[0], v[1] - 1, v[2] - 1, seq.back() == 'm');
}

// "ESC [ M" then button, column and row, each offset by 32. A release does not say which button.
MouseMsg ParseX10Mouse(std::string_view seq) {
  // The cast comes before the subtraction so that bytes above 0x7f stay positive: 0xff gives 223.
  const auto byte = [&](int i) { return static_cast<unsigned char>(seq[i]) - 32; };
  const int code = byte(3);
  // Low bits of 3 mean release only without the motion, wheel or extra-button bits: 35 is motion
  // with no button held, and 67 is WheelRight.
  const bool release = (code & 3) == 3 && !(code & (32 | 64 | 128));
  return MouseFromCode(code, byte(4) - 1, byte(5) - 1, release);
}

// Declared early because ParseEscape and ParseKey call each other: alt with a key is ESC followed
// by that key's own bytes.
Step ParseKey(std::string_view s, bool atTimeout);

Step ParseCsi(std::string_view s, bool atTimeout) {
  if (s.size() == 2) return atTimeout ? Key(2, "alt+[") : Need();
  // This must come before the scan for a final byte. 'M' is itself a final byte, so the scan would
  // stop there and the three bytes after it would be read as typed keys.
  if (s[2] == 'M') {
    if (s.size() < 6) return atTimeout ? Drop(s.size()) : Need();
    return Emit(6, ParseX10Mouse(s.substr(0, 6)));
  }
  size_t i = 2;
  if (s[2] == '[') i = 3;  // Linux console function keys: "ESC [ [ A"
  for (; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x40 && c <= 0x7e) break;
    // The byte that broke the sequence is not consumed: in "\x1b[1\x1b[A" the first three bytes
    // are dropped and the rest still decodes as "up".
    if (c < 0x20 || c > 0x7e) return Drop(i);  // broken off: drop what came so far
  }
  if (i == s.size()) return atTimeout ? Drop(s.size()) : Need();
  const std::string_view seq = s.substr(0, i + 1);
  if (seq.size() > 3 && seq[2] == '<' && (seq.back() == 'M' || seq.back() == 'm')) {
    if (auto m = ParseSgrMouse(seq)) return Emit(seq.size(), *m);
    return Drop(seq.size());
  }
  if (seq == seq::kPasteStart) return {Step::PasteStart, seq.size(), {}};
  const auto& table = Lookup();
  if (auto it = table.find(std::string(seq)); it != table.end()) return Key(seq.size(), it->second);
  // An unknown but complete sequence goes as a whole, so its tail does not show up as typed text.
  return Drop(seq.size());
}

Step ParseSs3(std::string_view s, bool atTimeout) {
  // Digits and ';' are taken along with the final byte, so a form with parameters, which the table
  // does not list for SS3, is dropped whole.
  size_t i = 2;
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) ++i;
  if (i == s.size()) {
    if (!atTimeout) return Need();
    // "ESC O" is both alt+O and the start of a longer sequence; only the time-out or a byte that
    // cannot continue it decides.
    return s.size() == 2 ? Key(2, "alt+O") : Drop(s.size());
  }
  if (s[i] < 0x40 || s[i] > 0x7e) {
    // No final byte: the byte that broke the sequence off is input of its own.
    return i == 2 ? Key(2, "alt+O") : Drop(i);
  }
  const std::string seq(s.substr(0, i + 1));
  const auto& table = Lookup();
  if (auto it = table.find(seq); it != table.end()) return Key(seq.size(), it->second);
  return Drop(seq.size());
}

Step ParseEscape(std::string_view s, bool atTimeout) {
  if (s.size() == 1) return atTimeout ? Key(1, "esc") : Need();
  const char next = s[1];
  if (next == '[') return ParseCsi(s, atTimeout);
  if (next == 'O') return ParseSs3(s, atTimeout);
  if (next == text::kEsc) {
    // "ESC ESC [ A" is how some terminals send alt with a cursor key; two
    // ESCs followed by anything else are two presses of Esc.
    if (s.size() == 2) return atTimeout ? Key(1, "esc") : Need();
    if (s[2] != '[' && s[2] != 'O') return Key(1, "esc");
    // Recurses one level only, as the rest starts with "ESC [" or "ESC O". For "ESC ESC [ A" the
    // inner step is "up" with 3 bytes used, so the result is "alt+up" with 4.
    Step inner = ParseEscape(s.substr(1), atTimeout);
    if (inner.kind == Step::NeedMore) return inner;
    if (const auto* k = As<KeyMsg>(inner.msg); k && inner.kind == Step::Emit) return Key(inner.used + 1, "alt+" + k->name);
    // What follows is no key, for instance a mouse report: only the first ESC is consumed, and the
    // next step decodes the rest by itself.
    return Key(1, "esc");
  }
  Step inner = ParseKey(s.substr(1), atTimeout);
  if (inner.kind == Step::NeedMore) return inner;
  if (const auto* k = As<KeyMsg>(inner.msg)) return Key(inner.used + 1, "alt+" + k->name);
  return Key(1, "esc");
}

Step ParseKey(std::string_view s, bool atTimeout) {
  const auto c = static_cast<unsigned char>(s[0]);
  if (c == text::kEsc) return ParseEscape(s, atTimeout);
  if (c < 0x80) return Key(1, ControlName(c));
  const auto d = text::utf8::Decode(s);
  switch (d.status) {
    case text::utf8::Status::Ok:
      // A C1 control is no typed character, and some terminals act on one.
      if (text::IsControl(d.cp)) return Drop(d.len);
      return Key(d.len, std::string(s.substr(0, d.len)));
    // A read may end in the middle of a character, so its first bytes wait for the others until
    // the time-out.
    case text::utf8::Status::Incomplete: return atTimeout ? Drop(d.len) : Need();
    case text::utf8::Status::Invalid: break;
  }
  return Drop(d.len);
}

// Terminals send line breaks in a paste as "\r".
std::string NormalizeLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // "\r\n" is one break: "a\r\nb\rc" becomes "a\nb\nc".
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

const std::vector<KeySequence>& KeySequences() {
  static const std::vector<KeySequence> table = BuildTable();
  return table;
}

std::vector<Msg> KeyDecoder::Feed(std::string_view bytes) {
  buf_.append(bytes);
  std::vector<Msg> out;
  Drain(false, out);
  return out;
}

std::vector<Msg> KeyDecoder::Timeout() {
  std::vector<Msg> out;
  if (inPaste_) {
    // The end marker never came: what did come is the paste.
    AddToPaste(pasteTail_);
    EndPaste(out);
  }
  Drain(true, out);
  return out;
}

void KeyDecoder::AddToPaste(std::string_view bytes) {
  // The min keeps the subtraction from wrapping below zero.
  const std::size_t room = kMaxPaste - std::min(kMaxPaste, paste_.size());
  if (bytes.size() > room) pasteCut_ = true;
  paste_.append(bytes.substr(0, room));
}

// Clears all paste state for the next paste but leaves buf_, which may hold keys typed after the
// end marker.
void KeyDecoder::EndPaste(std::vector<Msg>& out) {
  out.emplace_back(PasteMsg{NormalizeLineBreaks(paste_), pasteCut_});
  paste_.clear();
  pasteCut_ = false;
  pasteTail_.clear();
  inPaste_ = false;
}

// Moves input into the paste until its end marker; true when the paste ended.
bool KeyDecoder::DrainPaste(std::vector<Msg>& out) {
  // Bytes that may begin an end marker split across reads were held back.
  std::string scan = std::move(pasteTail_) + buf_;
  pasteTail_.clear();
  buf_.clear();
  const std::string_view marker = seq::kPasteEnd;
  const size_t end = scan.find(marker);
  if (end != std::string::npos) {
    AddToPaste(std::string_view(scan).substr(0, end));
    buf_ = scan.substr(end + marker.size());
    EndPaste(out);
    return true;
  }
  // A whole marker would have been found above, so at most one byte less can be waiting. The loop
  // finds the longest end of scan that begins the marker: if the read stops after the marker's
  // first two bytes, those two go to pasteTail_ rather than into the text.
  size_t held = std::min(scan.size(), marker.size() - 1);
  while (held > 0 && std::string_view(scan).substr(scan.size() - held) != marker.substr(0, held)) --held;
  AddToPaste(std::string_view(scan).substr(0, scan.size() - held));
  pasteTail_ = scan.substr(scan.size() - held);
  return false;
}

void KeyDecoder::Drain(bool atTimeout, std::vector<Msg>& out) {
  size_t pos = 0;
  while (true) {
    if (inPaste_) {
      // DrainPaste takes all of buf_, so the consumed bytes, the start marker among them, must go
      // first or they would become part of the paste.
      buf_.erase(0, pos);
      pos = 0;
      if (!DrainPaste(out)) return;
    }
    if (pos >= buf_.size()) break;
    Step step = ParseKey(std::string_view(buf_).substr(pos), atTimeout);
    if (step.kind == Step::NeedMore) break;
    pos += step.used;
    if (step.kind == Step::Emit) out.push_back(std::move(step.msg));
    if (step.kind == Step::PasteStart) inPaste_ = true;
  }
  // Consumed input is erased once at the end rather than after each key; an unfinished sequence
  // stays at the front for the next call.
  buf_.erase(0, pos);
}

}  // namespace term
