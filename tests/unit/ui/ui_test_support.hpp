// Small helpers shared by the ui tests.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "host_support.hpp"
#include "style/style.hpp"
#include "term/renderer.hpp"
#include "term/term.hpp"
#include "ui/activity.hpp"
#include "ui/tab.hpp"

namespace uitest {

using hosttest::ScopedEnv;
using hosttest::StandIns;
using hosttest::TempDir;

// A failure's words as the client or a command wrapper hands them over.
inline std::optional<text::Line> cleaned(const std::optional<std::string>& raw) {
  return raw ? std::optional<text::Line>(text::CleanLine(*raw)) : std::nullopt;
}

// A moment of local time, as the screens print it.
inline std::chrono::system_clock::time_point localTime(int year, int month, int day, int hour, int min, int sec) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = min;
  tm.tm_sec = sec;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

inline term::Msg key(const std::string& name) { return term::KeyMsg{name}; }

inline bool sameKind(const term::Cmd& a, const term::Cmd& b) {
  return a && b && a.target_type() == b.target_type();
}

// True when the command is the runtime's quit; only then is it run.
inline bool isQuit(const term::Cmd& cmd) {
  return sameKind(cmd, term::Quit()) && term::As<term::QuitMsg>(cmd()) != nullptr;
}

// True when the command is the runtime's suspend; only then is it run.
inline bool isSuspend(const term::Cmd& cmd) {
  return sameKind(cmd, term::Suspend()) && term::As<term::SuspendMsg>(cmd()) != nullptr;
}

// The commands of a batch (running the batch only unpacks it), or the one command itself.
inline std::vector<term::Cmd> commandsOf(const term::Cmd& cmd) {
  if (!cmd) return {};
  const term::Cmd batch = term::Batch({[] { return term::Msg{}; }, [] { return term::Msg{}; }});
  if (!sameKind(cmd, batch)) return {cmd};
  const term::Msg out = cmd();
  const auto* msg = term::As<term::BatchMsg>(out);
  return msg ? msg->cmds : std::vector<term::Cmd>{};
}

// The commands of a batch and of the batches inside it, in order.
inline std::vector<term::Cmd> allCommandsOf(const term::Cmd& cmd) {
  std::vector<term::Cmd> all;
  for (const term::Cmd& c : commandsOf(cmd)) {
    const auto inner = commandsOf(c);
    if (inner.size() == 1 && sameKind(inner[0], c)) {
      all.push_back(c);
    } else {
      for (const term::Cmd& i : allCommandsOf(c)) all.push_back(i);
    }
  }
  return all;
}

// `cmd` without the activity it reports to the Logs tab: empty when that is all it does.
inline term::Cmd withoutActivity(const term::Cmd& cmd) {
  std::vector<term::Cmd> rest;
  for (const term::Cmd& c : commandsOf(cmd))
    if (!sameKind(c, ui::noteActivity({"x"}))) rest.push_back(c);
  return term::Batch(std::move(rest));
}

// Screen text without styling and without the spaces that fill lines out.
inline std::vector<std::string> plainLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string plain = style::Strip(text);
  std::size_t start = 0;
  while (true) {
    const auto end = plain.find('\n', start);
    std::string line = plain.substr(start, end == std::string::npos ? std::string::npos : end - start);
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// What a terminal of `width` x `height` cells shows for `view`, without colour:
// each row cut to the width as the renderer cuts it, rows past the height
// dropped (the renderer keeps the top), trailing spaces and trailing empty rows
// left out, every row ended by "\n". Compared with a screen written out in the
// test, it catches misaligned columns, wrong padding and cut lines.
inline std::string screenText(const std::string& view, int width, int height) {
  std::string screen;
  std::size_t start = 0;
  for (int row = 0; row < height && start <= view.size(); ++row) {
    std::size_t end = view.find('\n', start);
    if (end == std::string::npos) end = view.size();
    std::string line = style::Strip(term::CutToWidth(view.substr(start, end - start), width).text);
    line.erase(line.find_last_not_of(' ') + 1);
    screen += line + "\n";
    start = end + 1;
  }
  while (screen.size() >= 2 && screen.compare(screen.size() - 2, 2, "\n\n") == 0) screen.pop_back();
  return screen == "\n" ? "" : screen;
}

// The screen of a model given the window size, drawn without colour. A tab
// drawn alone has the whole window for itself.
template <class Model>
std::string screenOf(Model& model, int width, int height) {
  const style::Profile old = style::CurrentProfile();
  style::SetProfile(style::Profile::NoColor);
  if constexpr (std::is_base_of_v<term::Model, Model>) {
    model.Update(term::WindowSizeMsg{width, height});
  } else {
    model.Update(ui::tabSizeMsg{width, height});
  }
  std::string screen = screenText(model.View(), width, height);
  style::SetProfile(old);
  return screen;
}

}  // namespace uitest
