// Remote data, one shape for every tab: a request carries who asked for it
// (the session, which request of its load, what it is about), its answer is
// decoded off the loop, and an answer that is no longer wanted is dropped.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "api/client.hpp"
#include "term/term.hpp"

namespace ui {

struct graphqlResultMsg;

// Who asked: the session the request was made in, its number among the
// requests of its load, and what it is about (a thread, a team, a provider).
struct Ticket {
  std::uint64_t session = 0;
  std::uint64_t request = 0;
  std::string about;
};

// One kind of request of a tab: at most one of them is out for the same
// subject, and only the answer to the latest counts.
class Load {
 public:
  // A ticket for a new request, or none while a request about the same
  // subject is still out. A request about another subject replaces the one out.
  std::optional<Ticket> Start(std::uint64_t session, std::string about = {});
  // Whether `t` answers the latest request; the load is then no longer out.
  bool Accept(const Ticket& t);
  // Forgets the request out, so that its answer is dropped and a new one may start.
  void Cancel();

  bool Out() const { return out_; }
  // At least one answer came since the load was made.
  bool Answered() const { return answered_; }
  // The latest request's ticket, which its answer must carry.
  const Ticket& Latest() const { return latest_; }

 private:
  Ticket latest_;
  bool out_ = false;
  bool answered_ = false;
};

// Reads an answer's data into a tab's records; runs off the loop.
using Decoder = std::function<std::any(const api::Value& data)>;

// Records decoded off the loop travel in a shared pointer, so the tab that
// takes them moves them out instead of copying.
template <class T>
std::any decoded(T records) {
  return std::make_shared<T>(std::move(records));
}

// The records an answer was decoded into, or null when it carries none of that type.
template <class T>
T* recordsOf(const std::any& records) {
  const auto* p = std::any_cast<std::shared_ptr<T>>(&records);
  return p ? p->get() : nullptr;
}

// How a failed request may be repeated.
enum class Resend {
  // Once more after any failure but a refusal of the request (queries, and
  // mutations that set a state: sending one twice does no harm).
  afterFailure,
  // Only when the request never reached the server: a mutation that creates
  // something must not run twice.
  neverAfterSent,
};

// One GraphQL operation of a tab.
struct Operation {
  int tab = 0;
  const char* op = "";
  const char* query = "";
  api::Value variables = {};
  Decoder decode = {};  // none: the answer's data travels as it came
  Resend resend = Resend::afterFailure;
};

// Runs the operation off the loop and yields its graphqlResultMsg with the
// ticket; decodes the answer there when the operation has a decoder. Without a
// client there is no command.
term::Cmd graphqlCmd(const api::ClientPtr& client, Operation operation, Ticket ticket = {});

// Starts `operation` for `load` unless a request about the same subject is out.
term::Cmd startLoad(Load& load, const api::ClientPtr& client, std::uint64_t session, Operation operation,
                    std::string about = {});

// Hands the memory of a large answer back once it is dealt with (also when it
// is dropped); no command for a small one.
term::Cmd releaseAfter(const graphqlResultMsg& answer);

}  // namespace ui
