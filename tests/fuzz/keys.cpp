// The key, mouse and paste decoder on arbitrary terminal input. However the
// input is split across reads it decodes to the same messages, every message
// is well formed, and two time-outs settle whatever is held.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "../unit/term/msg_text.hpp"
#include "frame_check.hpp"
#include "term/keys.hpp"

namespace {

// A key is a name or one character, never a control; a mouse cell is never
// negative; a paste keeps its limit and has its line breaks as "\n".
void Check(const term::Msg& msg) {
  if (const auto* k = term::As<term::KeyMsg>(msg)) {
    if (k->name.empty()) fuzz::Fail("empty key name");
    fuzz::CheckCharacters(k->name, [](unsigned char) { return false; }, false);
  } else if (const auto* p = term::As<term::PasteMsg>(msg)) {
    if (p->text.size() > term::KeyDecoder::kMaxPaste) fuzz::Fail("paste over its limit");
    if (const auto cr = p->text.find('\r'); cr != std::string::npos) fuzz::Fail("carriage return in a paste", p->text, cr);
  } else if (const auto* m = term::As<term::MouseMsg>(msg)) {
    if (m->x < 0 || m->y < 0) fuzz::Fail("mouse outside the window");
  } else {
    fuzz::Fail("message of another kind");
  }
}

void Take(std::vector<std::string>& into, const std::vector<term::Msg>& msgs) {
  for (const term::Msg& m : msgs) {
    Check(m);
    into.push_back(term::testing::Describe(m));
  }
}

// The input's time-outs run out after the last byte: the first settles what is
// held, a paste it finds open included; a second leaves nothing held.
void Settle(term::KeyDecoder& d, std::vector<std::string>& into) {
  Take(into, d.Timeout());
  if (d.Pending() && !d.InPaste()) fuzz::Fail("held after a time-out outside a paste");
  Take(into, d.Timeout());
  if (d.Pending()) fuzz::Fail("held after two time-outs");
}

std::string Joined(const std::vector<std::string>& msgs) {
  std::string s;
  for (const std::string& m : msgs) s += m + '\n';
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  term::KeyDecoder whole;
  std::vector<std::string> inOneRead;
  Take(inOneRead, whole.Feed(input));
  Settle(whole, inOneRead);

  term::KeyDecoder bytewise;
  std::vector<std::string> byteByByte;
  for (std::size_t i = 0; i < input.size(); ++i) Take(byteByByte, bytewise.Feed(input.substr(i, 1)));
  Settle(bytewise, byteByByte);

  if (inOneRead != byteByByte) {
    std::fprintf(stderr, "in one read:\n%s\nbyte by byte:\n%s\n", Joined(inOneRead).c_str(), Joined(byteByByte).c_str());
    fuzz::Fail("the split of the input changes its messages");
  }
  return 0;
}
