// An animated spinner. Its ticks carry its identity and a generation tag, so the
// ticks of another or an older spinner are dropped.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "style/style.hpp"
#include "term/term.hpp"

namespace widgets {

struct SpinnerFrames {
  std::vector<std::string> frames;
  std::chrono::milliseconds interval;
};

// "⣾ ", "⣽ ", "⣻ ", "⢿ ", "⡿ ", "⣟ ", "⣯ ", "⣷ " every 100 ms.
extern const SpinnerFrames SpinnerDot;

struct SpinnerTickMsg {
  int id = 0;
  int tag = 0;
  std::chrono::system_clock::time_point time;
};

class Spinner {
 public:
  explicit Spinner(SpinnerFrames frames = SpinnerDot);

  style::Style Style;

  int ID() const { return id_; }
  // Starts (or restarts) the animation: the first tick.
  term::Cmd Tick();
  // Advances on its own ticks and returns the next one; drops others.
  term::Cmd Update(const term::Msg& msg);
  std::string View() const;

 private:
  term::Cmd nextTick() const;
  SpinnerFrames frames_;
  int frame_ = 0;
  int id_ = 0;
  int tag_ = 0;
};

}  // namespace widgets
