// Answers as a tab's load command yields them, for tests that feed a tab directly.
#pragma once

#include <optional>
#include <string>

#include "ui/load.hpp"
#include "ui/messages.hpp"

namespace uitest {

// The ticket of the request `load` has out, starting one when none is.
inline ui::Ticket requestOf(ui::Load& load) {
  if (!load.Out()) return *load.Start(load.Latest().session, load.Latest().about);
  return load.Latest();
}

// The answer to the request `load` has out: `data` read by the tab's own decoder.
inline ui::graphqlResultMsg answerTo(ui::Load& load, int tab, const char* op, const api::Value& data,
                                     const ui::Decoder& decode) {
  ui::graphqlResultMsg msg{nullptr, tab, std::nullopt, op, requestOf(load)};
  msg.records = decode(data);
  return msg;
}

// The failure of the request `load` has out.
inline ui::graphqlResultMsg failureOf(ui::Load& load, int tab, const char* op, std::string err) {
  return {nullptr, tab, text::CleanLine(err), op, requestOf(load)};  // as the client hands it over
}

}  // namespace uitest
