// Streams: what a stream's producer and the loop share, the loop's table of
// streams, and the programs streams run.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "term/term.hpp"

namespace term::detail {

// Shared by a stream's producer (on its own thread) and the loop. Lines wait
// here, cleaned, at most kStreamBacklog of them and kStreamBacklogBytes, until
// the loop takes them as one batch.
class StreamState {
 public:
  // `wake` tells the loop there is something to take: once per batch at most.
  explicit StreamState(std::function<void()> wake);
  ~StreamState();
  StreamState(const StreamState&) = delete;
  StreamState& operator=(const StreamState&) = delete;

  // ---- The producer's side.
  bool Push(std::string line);
  bool Stopping() const { return stopping_.load(); }
  bool WaitStop(std::chrono::milliseconds d);
  // Readable once the stream is to stop; -1 when no pipe could be made.
  int StopFd() const { return stop_[0]; }
  // The program the stream runs, signalled on a stop; false when the stream is
  // already stopping (the caller then ends the program itself).
  bool Own(pid_t program);
  // Before the program is waited for, so no signal reaches another process under its number.
  void Disown();
  void Finish(std::optional<std::string> err);

  // ---- The loop's side.
  // Tells the producer to stop and sends `sig` to the program's group.
  void Stop(int sig);
  struct Batch {
    std::vector<text::Line> lines;
    std::size_t skipped = 0;
    bool finished = false;  // the producer has returned and nothing is left after this batch
    std::optional<text::Line> err;
  };
  // With `lines` false only a finish with no line left is taken.
  Batch Take(bool lines);
  bool HasLines() const;
  bool Finished() const;

 private:
  std::function<void()> wake_;
  mutable std::mutex mu_;
  std::deque<text::Line> lines_;
  std::size_t bytes_ = 0;  // of lines_
  std::size_t skipped_ = 0;
  bool finished_ = false;
  std::optional<text::Line> err_;
  bool wakeSent_ = false;  // the loop has been woken and has not taken since
  std::atomic<bool> stopping_{false};
  pid_t program_ = 0;
  int stop_[2] = {-1, -1};
};

// The loop's streams by id. Only the stream started last under an id is
// heard; one it replaced winds down unheard.
class StreamTable {
 public:
  StreamTable(std::function<void()> wake, std::chrono::milliseconds interval)
      : wake_(std::move(wake)), interval_(interval) {}

  // Registers the stream, stopping the one it replaces, and returns the command
  // that runs its producer, to be started with the others after the frame.
  Cmd Start(StartStreamMsg start);
  void Cancel(const std::string& id);
  // Each stream whose turn it is gives its batch, and once its producer has
  // returned and nothing is left, its closing message.
  void Collect(std::chrono::steady_clock::time_point now, std::deque<Msg>& out);
  // When a stream holding lines next gets its turn.
  std::optional<std::chrono::steady_clock::time_point> NextDue() const;
  // Run is returning: every stream stops and its program is killed.
  void EndAll();

 private:
  struct Entry {
    std::shared_ptr<StreamState> state;
    std::chrono::steady_clock::time_point next{};
    bool cancelled = false;
  };
  std::function<void()> wake_;
  std::chrono::milliseconds interval_;
  std::map<std::string, Entry> live_;
  std::vector<std::shared_ptr<StreamState>> leaving_;
};

// Cuts bytes into lines: at "\n", a "\r" before it dropped, each cut to
// kStreamLineBytes (at a character's start) with the rest of it dropped.
class LineSplitter {
 public:
  template <class F>
  void Feed(std::string_view bytes, F&& emit) {
    while (!bytes.empty()) {
      const size_t nl = bytes.find('\n');
      Append(bytes.substr(0, nl));
      if (nl == std::string_view::npos) return;
      bytes.remove_prefix(nl + 1);
      emit(TakeLine());
    }
  }
  // What is left after the last "\n", when there is any.
  std::optional<std::string> Rest();

 private:
  void Append(std::string_view part);
  std::string TakeLine();
  std::string line_;
  bool cut_ = false;
};

// Runs `argv` for a stream, its lines into `state`, until it ends or the
// stream stops; returns why it failed. The platform's part.
std::optional<std::string> RunStreamProgram(const std::vector<std::string>& argv, StreamState& state);

// Sends `sig` to every stream's program and its group. While they are stopped
// (SIGSTOP) a program started meanwhile is stopped too.
void SignalStreamPrograms(int sig);
// Kills them all, from a handler of a fatal signal: only async-signal-safe calls.
void KillStreamProgramsNow();
// Sends `sig` to the program's group, or to the program alone before it has
// made the group.
void SignalProgram(pid_t program, int sig);

}  // namespace term::detail
