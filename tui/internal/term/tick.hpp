// The commands Tick, Batch, Quit, Suspend, ReleaseMemory and the streams build,
// known to the loop by their types.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "term/term.hpp"

namespace term::detail {

// The loop keeps the wait on its own poll timeout instead of a thread of its
// own: a spinner would otherwise cost a thread ten times a second. Run
// anywhere else it simply sleeps.
struct TickCommand {
  std::chrono::milliseconds delay{0};
  std::function<Msg(std::chrono::system_clock::time_point)> fn;

  Msg Fire() const { return fn ? fn(std::chrono::system_clock::now()) : Msg{}; }
  Msg operator()() const {
    std::this_thread::sleep_for(delay);
    return Fire();
  }
};

// The loop launches the members itself, without a thread for the batch.
struct BatchCommand {
  std::vector<Cmd> cmds;
  Msg operator()() const { return BatchMsg{cmds}; }
};

// The loop queues the quit itself, without a thread.
struct QuitCommand {
  Msg operator()() const { return QuitMsg{}; }
};

// The loop stops the job itself, between two messages.
struct SuspendCommand {
  Msg operator()() const { return SuspendMsg{}; }
};

// The loop releases memory itself once the messages it is handling are gone.
struct ReleaseMemoryCommand {
  Msg operator()() const { return Msg{}; }
};

// The loop registers the stream itself and starts its producer with the other commands.
struct StreamCommand {
  StartStreamMsg start;
  Msg operator()() const { return start; }
};

// The loop stops the stream itself.
struct CancelStreamCommand {
  std::string id;
  Msg operator()() const { return CancelStreamMsg{id}; }
};

}  // namespace term::detail
