// The terminal a program runs on: raw mode, screen modes, signals and size.
#pragma once

#include <signal.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "term/term.hpp"

namespace term {

// "what: <the system's text for errno>", read at the call.
std::string ErrnoText(const char* what);

// Returns memory the allocator keeps free to the system, where it can.
void ReleaseFreeMemory();

// Has the commands' threads allocate from the loop's own heap. With a heap per
// thread (glibc's default), a thread that parsed a long answer could leave tens
// of megabytes resident that ReleaseFreeMemory cannot reach; the threads are
// few and short, so sharing one heap costs nothing measurable.
void ShareOneHeap();

// A signal the loop hears that ends the program (the others: a resize, a stop
// from outside and the continue after it).
bool EndsProgram(int sig);

// Every signal the loop hears, ending or not: the set the commands' threads
// block, so that the loop's thread is the one that takes them.
sigset_t LoopSignals();

class Tty {
 public:
  // Finds the terminal named by the options, or standard input/output, or
  // /dev/tty. Changes nothing yet; the error text when there is none.
  static std::variant<std::unique_ptr<Tty>, std::string> Open(const Options& options);
  ~Tty();
  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;

  // Raw mode, signal handlers and the screen modes of the options, whose
  // sequences go out with the next Write. Every step taken pushes its inverse;
  // Restore runs them in reverse, once.
  std::optional<std::string> Enter(const Options& options);
  void Restore();
  // Hands the terminal back as it was, for a stop from outside, and takes it
  // again afterwards (also after a stop we did not see: it is harmless twice).
  void Suspend();
  void Resume();
  // Stops the process group, as the terminal's own ctrl+z would, and returns
  // once it is continued; at once when nobody could continue it.
  void StopJob();

  int InputFd() const { return in_; }
  // Readable when a signal arrived; ReadSignals returns them in order.
  int SignalFd() const;
  std::vector<int> ReadSignals();

  // The window size in cells (80x24 when the terminal does not say).
  WindowSizeMsg Size() const;
  // Writes all of `data`, across partial writes and interruptions.
  bool Write(std::string_view data);
  // A terminating signal that arrived after the loop last read them, found by
  // Restore; 0 when none.
  int LateSignal() const { return lateSignal_; }

 private:
  Tty(int in, int out, int owned) : in_(in), out_(out), owned_(owned) {}
  std::optional<std::string> InstallSignals();
  void PushMode(std::string_view on, std::string_view off);
  void Leave();

  int in_;
  int out_;
  int owned_;  // the descriptor we opened ourselves, or -1
  std::vector<std::function<void()>> undo_;
  // Raw mode, then each screen mode: what Suspend undoes and Resume redoes.
  struct ScreenStep {
    std::function<void()> on, off;
  };
  std::vector<ScreenStep> screen_;
  bool suspended_ = false;
  std::string held_;        // screen modes entered but not yet written
  std::string fatalReset_;  // the inverse of every screen mode, newest first
  int lateSignal_ = 0;
};

// Ends the process by `sig` with its default action, as if no handler had been installed.
[[noreturn]] void RaiseWithDefaultAction(int sig);

}  // namespace term
