// The key, mouse and paste decoder on arbitrary terminal input. However the
// input is split across reads it decodes to the same messages, every message
// is well formed, and two time-outs settle whatever is held.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame_check.hpp"
#include "term/keys.hpp"

namespace {

// A message as text, checked on the way: a key is a name or one character,
// never a control; a mouse cell is never negative; a paste keeps its limit.
std::string Describe(const term::Msg& msg) {
  if (const auto* k = term::As<term::KeyMsg>(msg)) {
    if (k->name.empty()) fuzz::Fail("empty key name", k->name, 0);
    fuzz::CheckCharacters(k->name, [](unsigned char) { return false; }, false);
    return "key:" + k->name;
  }
  if (const auto* p = term::As<term::PasteMsg>(msg)) {
    if (p->text.size() > term::KeyDecoder::kMaxPaste) fuzz::Fail("paste over its limit", p->text, 0);
    if (p->text.find('\r') != std::string::npos) fuzz::Fail("carriage return in a paste", p->text, p->text.find('\r'));
    return "paste:" + p->text;
  }
  if (const auto* m = term::As<term::MouseMsg>(msg)) {
    if (m->x < 0 || m->y < 0) fuzz::Fail("mouse outside the window");
    return "mouse:" + std::to_string(static_cast<int>(m->button)) + "," + std::to_string(static_cast<int>(m->action)) +
           "," + std::to_string(m->x) + "," + std::to_string(m->y) + "," + std::to_string(m->shift) +
           std::to_string(m->alt) + std::to_string(m->ctrl);
  }
  fuzz::Fail("message of another kind");
}

void Take(std::vector<std::string>& into, const std::vector<term::Msg>& msgs) {
  for (const term::Msg& m : msgs) into.push_back(Describe(m));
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
    const std::string a = Joined(inOneRead), b = Joined(byteByByte);
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    std::fprintf(stderr, "in one read:\n%s\nbyte by byte:\n%s\n", a.c_str(), b.c_str());
    fuzz::Fail("the split of the input changes its messages", a, at);
  }
  return 0;
}
