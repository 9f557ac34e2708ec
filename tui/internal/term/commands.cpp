/*
 * Wraps each request and its arguments in the matching detail command and returns it as a Cmd,
 * without carrying it out here.
 */
#include "term/term.hpp"
#include "term/tick.hpp"

namespace term {

// Empty commands go first, so {a, empty} returns a itself, and a BatchCommand holds at least two.
Cmd Batch(std::vector<Cmd> cmds) {
  std::erase_if(cmds, [](const Cmd& c) { return !c; });
  if (cmds.empty()) return {};
  if (cmds.size() == 1) return std::move(cmds.front());
  return detail::BatchCommand{std::move(cmds)};
}

Cmd Tick(std::chrono::milliseconds d, std::function<Msg(std::chrono::system_clock::time_point)> fn) {
  return detail::TickCommand{d, std::move(fn)};
}

Cmd Quit() {
  return detail::QuitCommand{};
}

Cmd Suspend() { return detail::SuspendCommand{}; }

Cmd ReleaseMemory() { return detail::ReleaseMemoryCommand{}; }

Cmd Stream(std::string id, StreamProducer producer) {
  return detail::StreamCommand{StartStreamMsg{std::move(id), {}, std::move(producer)}};
}

// Fills argv and leaves the producer empty, the reverse of Stream.
Cmd StreamProgram(std::string id, std::vector<std::string> argv) {
  return detail::StreamCommand{StartStreamMsg{std::move(id), std::move(argv), {}}};
}

Cmd CancelStream(std::string id) { return detail::CancelStreamCommand{std::move(id)}; }

}  // namespace term
