// An animated spinner driven by its own chain of ticks.
#include "widgets/spinner.hpp"

#include <utility>

#include "widgets/id.hpp"

namespace widgets {

const SpinnerFrames SpinnerDot{{"⣾ ", "⣽ ", "⣻ ", "⢿ ", "⡿ ", "⣟ ", "⣯ ", "⣷ "}, std::chrono::milliseconds(100)};

Spinner::Spinner(SpinnerFrames frames) : frames_(std::move(frames)), id_(NextID()) {}

// The first tick comes at once; a new tag retires any chain still running.
term::Cmd Spinner::Tick() {
  int id = id_, tag = ++tag_;
  // A zero tick is kept by the loop, not a thread.
  return term::Tick(std::chrono::milliseconds(0),
                    [id, tag](std::chrono::system_clock::time_point now) -> term::Msg {
                      return SpinnerTickMsg{id, tag, now};
                    });
}

term::Cmd Spinner::Update(const term::Msg& msg) {
  const auto* t = term::As<SpinnerTickMsg>(msg);
  if (!t || t->id != id_ || t->tag != tag_) return {};
  if (!frames_.frames.empty()) frame_ = (frame_ + 1) % static_cast<int>(frames_.frames.size());
  ++tag_;
  return nextTick();
}

term::Cmd Spinner::nextTick() const {
  int id = id_, tag = tag_;
  return term::Tick(frames_.interval, [id, tag](std::chrono::system_clock::time_point now) -> term::Msg {
    return SpinnerTickMsg{id, tag, now};
  });
}

std::string Spinner::View() const {
  if (frames_.frames.empty()) return {};
  return Style.Render(frames_.frames[static_cast<std::size_t>(frame_)]);
}

}  // namespace widgets
