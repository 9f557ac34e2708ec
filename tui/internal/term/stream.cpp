/*
 * Carries lines from producers on their own threads to the loop, each stream meeting it in one
 * mutex-guarded StreamState. Push queues a line and wakes the loop; Collect turns what is due into
 * messages, and NextDue says when to come back for lines held until their turn. Stopping travels
 * the other way: Cancel, a replacing Start and EndAll raise a flag, make a pipe readable and
 * signal the program. The command Start returns has to run, since it alone calls Finish, without
 * which no end message comes.
 */
#include "term/stream.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <exception>
#include <utility>

#include "term/tty.hpp"

namespace term {
namespace detail {
namespace {

// At a character's start, so the line stays valid UTF-8 when it was.
void CutLongLine(std::string& line) {
  if (line.size() <= kStreamLineBytes) return;
  // With the limit at 16384 and a three-byte character starting at 16383, n steps back once and
  // the whole character goes.
  size_t n = kStreamLineBytes;
  while (n > 0 && (static_cast<unsigned char>(line[n]) & 0xC0) == 0x80) --n;
  line.resize(n);
}

}  // namespace

StreamState::StreamState(std::function<void()> wake) : wake_(std::move(wake)) {
  // Non-blocking, so that Stop, which writes while holding the mutex, cannot hang on a full pipe.
  if (pipe2(stop_, O_NONBLOCK | O_CLOEXEC) != 0) stop_[0] = stop_[1] = -1;
}

StreamState::~StreamState() {
  if (stop_[0] >= 0) close(stop_[0]);
  if (stop_[1] >= 0) close(stop_[1]);
}

bool StreamState::Push(std::string line) {
  if (Stopping()) return false;
  CutLongLine(line);
  // Here, on the producer's thread, so the loop only ever appends and draws.
  text::Line clean = text::CleanLine(line, {}, kStreamLineBytes);
  bool wake;
  {
    std::lock_guard lock(mu_);
    // Both limits hold after the append: with 2000 lines waiting, one more drops the oldest and
    // counts it in skipped_.
    while (!lines_.empty() && (lines_.size() == kStreamBacklog || bytes_ + clean.size() > kStreamBacklogBytes)) {
      bytes_ -= lines_.front().size();
      lines_.pop_front();
      ++skipped_;
    }
    bytes_ += clean.size();
    lines_.push_back(std::move(clean));
    // Only the first line since the last full Take wakes the loop; later ones ride along.
    wake = !std::exchange(wakeSent_, true);
  }
  // Called after the lock is released, so a loop that reacts at once does not wait on it.
  if (wake) wake_();
  return true;
}

bool StreamState::WaitStop(std::chrono::milliseconds d) {
  // Nothing reads the pipe empty, so once stopped every later wait returns immediately.
  if (Stopping() || stop_[0] < 0) return Stopping();
  pollfd p{stop_[0], POLLIN, 0};
  const auto ms = std::clamp<std::chrono::milliseconds::rep>(d.count(), 0, INT_MAX);
  while (poll(&p, 1, static_cast<int>(ms)) < 0 && errno == EINTR) {
  }
  return Stopping();
}

bool StreamState::Own(pid_t program) {
  std::lock_guard lock(mu_);
  // Checked under the mutex Stop holds: either Stop sees program_ and signals it, or the caller
  // learns here that it must end the program.
  if (Stopping()) return false;
  program_ = program;
  return true;
}

void StreamState::Disown() {
  std::lock_guard lock(mu_);
  program_ = 0;
}

void StreamState::Finish(std::optional<std::string> err) {
  bool wake;
  {
    std::lock_guard lock(mu_);
    finished_ = true;
    if (err) err_ = text::CleanLine(*err);
    wake = !std::exchange(wakeSent_, true);
  }
  if (wake) wake_();
}

void StreamState::Stop(int sig) {
  std::lock_guard lock(mu_);
  stopping_ = true;
  if (stop_[1] >= 0) {
    const char b = 1;
    if (write(stop_[1], &b, 1) < 0) {
      // full: it is readable already
    }
  }
  if (program_ > 0) SignalProgram(program_, sig);
}

StreamState::Batch StreamState::Take(bool lines) {
  Batch batch;
  std::lock_guard lock(mu_);
  // Leaves wakeSent_ set, so further pushes stay silent; the loop returns for these lines by
  // NextDue instead.
  if (!lines && !lines_.empty()) return batch;
  batch.lines.assign(std::make_move_iterator(lines_.begin()), std::make_move_iterator(lines_.end()));
  lines_.clear();
  bytes_ = 0;
  batch.skipped = std::exchange(skipped_, 0);
  batch.finished = finished_;
  batch.err = err_;
  wakeSent_ = false;
  return batch;
}

bool StreamState::HasLines() const {
  std::lock_guard lock(mu_);
  return !lines_.empty();
}

bool StreamState::Finished() const {
  std::lock_guard lock(mu_);
  return finished_;
}

Cmd StreamTable::Start(StartStreamMsg start) {
  auto state = std::make_shared<StreamState>(wake_);
  if (auto old = live_.find(start.id); old != live_.end()) {
    old->second.state->Stop(SIGTERM);
    // Kept so that EndAll can still kill a program that outlasts SIGTERM.
    leaving_.push_back(old->second.state);
  }
  std::erase_if(leaving_, [](const auto& s) { return s->Finished(); });
  // A fresh Entry has `next` at the clock's epoch, so the first batch is due at once.
  live_[start.id] = Entry{state};
  return [state, argv = std::move(start.argv), producer = std::move(start.producer)]() -> Msg {
    std::optional<std::string> err;
    try {
      if (state->StopFd() < 0) {
        err = "could not create the stream's stop pipe";
      } else if (producer) {
        StreamSink sink(state);
        err = producer(sink);
      } else {
        err = RunStreamProgram(argv, *state);
      }
    } catch (const std::exception& e) {
      err = e.what();
    } catch (...) {
      err = "unknown exception";
    }
    state->Finish(std::move(err));
    return {};
  };
}

void StreamTable::Cancel(const std::string& id) {
  auto it = live_.find(id);
  if (it == live_.end() || it->second.cancelled) return;
  it->second.cancelled = true;
  it->second.next = {};  // what it still holds is dropped on the next pass
  it->second.state->Stop(SIGTERM);
}

void StreamTable::Collect(std::chrono::steady_clock::time_point now, std::deque<Msg>& out) {
  for (auto it = live_.begin(); it != live_.end();) {
    Entry& e = it->second;
    // A cancelled stream's lines are dropped as they come.
    StreamState::Batch batch = e.state->Take(e.cancelled || now >= e.next);
    if (!e.cancelled && (!batch.lines.empty() || batch.skipped > 0)) {
      out.emplace_back(StreamLinesMsg{it->first, std::move(batch.lines), batch.skipped});
      // Counted from a delivery: after a batch at 100 ms with a 16 ms interval, a line pushed at
      // 105 waits until 116, one at 200 goes straight out.
      e.next = now + interval_;
    }
    if (!batch.finished) {
      ++it;
      continue;
    }
    out.emplace_back(StreamEndMsg{it->first, e.cancelled, e.cancelled ? std::nullopt : batch.err});
    it = live_.erase(it);
  }
}

std::optional<std::chrono::steady_clock::time_point> StreamTable::NextDue() const {
  std::optional<std::chrono::steady_clock::time_point> due;
  for (const auto& [id, e] : live_) {
    if (!e.state->HasLines()) continue;
    if (!due || e.next < *due) due = e.next;
  }
  return due;
}

void StreamTable::EndAll() {
  for (auto& [id, e] : live_) e.state->Stop(SIGKILL);
  for (auto& s : leaving_) s->Stop(SIGKILL);
  live_.clear();
  leaving_.clear();
}

void LineSplitter::Append(std::string_view part) {
  if (cut_) return;
  // Cannot wrap, as an uncut line_ holds at most kStreamLineBytes: with 16380 held, room is 5, and
  // a longer part fills it and sets cut_.
  const size_t room = kStreamLineBytes + 1 - line_.size();  // one more, so a line too long is seen as such
  line_.append(part.substr(0, room));
  cut_ = line_.size() > kStreamLineBytes;
}

std::string LineSplitter::TakeLine() {
  // The "\r" is looked for only at the line's end, so one arriving in an earlier part than its
  // "\n" is still dropped.
  if (std::exchange(cut_, false)) {
    CutLongLine(line_);
  } else if (!line_.empty() && line_.back() == '\r') {
    line_.pop_back();
  }
  return std::exchange(line_, {});
}

std::optional<std::string> LineSplitter::Rest() {
  if (line_.empty()) return std::nullopt;
  return TakeLine();
}

}  // namespace detail

bool StreamSink::Push(std::string line) { return state_->Push(std::move(line)); }
bool StreamSink::Stopping() const { return state_->Stopping(); }
bool StreamSink::WaitStop(std::chrono::milliseconds d) { return state_->WaitStop(d); }

}  // namespace term
