// Small helpers several screens share.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/clean.hpp"

namespace ui {

// How a status cell or line stands. It is kept beside the text and styled only
// when drawn, so a text that happens to begin with "error" or end with "…"
// does not change its look. The words, a leading "✓ " included, are the text's.
enum class StatusKind { Info, Busy, Ok, Warning, Error };

struct Status {
  StatusKind kind = StatusKind::Info;
  text::Line text;
  friend bool operator==(const Status& a, const Status& b) { return a.kind == b.kind && a.text.str() == b.text.str(); }
};

// Info muted, Busy and Warning in the warning style, Ok in the OK style, Error
// in the error style; an empty text draws nothing.
std::string drawStatus(const Status& s);

// Without leading and trailing white space.
std::string trimSpace(std::string_view s);

// The most characters of a failure's own words on a status or error line.
inline constexpr std::size_t kErrorChars = 300;

// A failure's words as a status or error line shows them: one row, at most
// kErrorChars characters, then "…".
text::Line errorWords(const text::Line& err);

// An id as the server sent it when it is plain (letters, digits, "-", "_",
// ".", ":", at most 64), else `otherwise`: ids are kept as sent, for the
// requests, and only a plain one is shown.
std::string plainID(const std::string& id, std::string_view otherwise);

// A moment as local hours, minutes and seconds ("13:05:09").
std::string clockText(std::chrono::system_clock::time_point t);

// The --name given to create-tenant: the part of the address before its first "@"
// (the whole address when it has none or begins with one).
std::string tenantName(const std::string& email);

// The platform tool's arguments that create the first admin account.
std::vector<std::string> createTenantArgs(const std::string& email, const std::string& password);

}  // namespace ui
