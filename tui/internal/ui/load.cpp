/*
 * Runs GraphQL operations as commands and keeps stale answers out. Load gives out a ticket, the
 * command carries it into its graphqlResultMsg, and Accept compares it with the latest one before
 * the answer counts. Decoding and measuring happen inside the command, so the receiver gets
 * finished records and a size for releaseAfter.
 */
#include "ui/load.hpp"

#include <utility>

#include "ui/graphql.hpp"
#include "ui/messages.hpp"

namespace ui {

namespace {

// The texts' bytes and a little per value: a cheap walk next to parsing, and
// close enough to tell a large answer from a small one.
std::size_t approxBytes(const api::Value& v) {
  // An estimate with 8 per value: {"a": "xyz"} counts 8 for the object, 1 for the key and 3 + 8
  // for the string, 20 in all.
  switch (v.type()) {
    case api::Value::value_t::string: return v.get_ref<const std::string&>().size() + 8;
    case api::Value::value_t::array: {
      std::size_t n = 8;
      for (const api::Value& e : v) n += approxBytes(e);
      return n;
    }
    case api::Value::value_t::object: {
      std::size_t n = 8;
      for (const auto& [key, e] : v.items()) n += key.size() + approxBytes(e);
      return n;
    }
    default: return 8;
  }
}

// Past this an answer was parsed into enough memory to be worth handing back.
constexpr std::size_t kLargeAnswer = 1u << 20;

}  // namespace

std::optional<Ticket> Load::Start(std::uint64_t session, std::string about) {
  // The session is compared too: after a new login the same subject may be asked for again while
  // the old request is still out.
  if (out_ && latest_.session == session && latest_.about == about) return std::nullopt;
  latest_ = {session, latest_.request + 1, std::move(about)};
  out_ = true;
  return latest_;
}

// An answer counts once: the first match clears out_, so a repeat of the same ticket is refused.
bool Load::Accept(const Ticket& t) {
  if (!out_ || t.session != latest_.session || t.request != latest_.request || t.about != latest_.about)
    return false;
  out_ = false;
  answered_ = true;
  return true;
}

void Load::Cancel() {
  out_ = false;
  // Moves Latest() past the ticket given out, so the cancelled request no longer matches it
  // either.
  ++latest_.request;
}

term::Cmd graphqlCmd(const api::ClientPtr& client, Operation operation, Ticket ticket) {
  if (!client) return {};
  return [client, operation = std::move(operation), ticket = std::move(ticket)]() -> term::Msg {
    graphqlResultMsg msg{nullptr, operation.tab, std::nullopt, operation.op, ticket};
    const api::Retry retry =
        operation.resend == Resend::neverAfterSent ? api::Retry::OnlyIfUnsent : api::Retry::OnFailure;
    api::Result<api::GraphQLResponse> r = client->GraphQL(operation.query, operation.variables, retry);
    if (!r.ok()) {
      msg.err = std::move(r.err);
      return msg;
    }
    // Measured before the data is decoded or moved away, since afterwards there may be nothing
    // left to count.
    msg.bytes = approxBytes(r.value.Data);
    if (operation.decode) {
      msg.records = operation.decode(r.value.Data);
    } else {
      msg.data = std::move(r.value.Data);
    }
    return msg;
  };
}

term::Cmd startLoad(Load& load, const api::ClientPtr& client, std::uint64_t session, Operation operation,
                    std::string about) {
  // Checked before Start: a load marked out without a command would wait for an answer that never
  // comes, and refuse the same subject until then.
  if (!client) return {};
  std::optional<Ticket> ticket = load.Start(session, std::move(about));
  if (!ticket) return {};
  return graphqlCmd(client, std::move(operation), std::move(*ticket));
}

term::Cmd releaseAfter(const graphqlResultMsg& answer) {
  return answer.bytes >= kLargeAnswer ? term::ReleaseMemory() : term::Cmd{};
}

}  // namespace ui
