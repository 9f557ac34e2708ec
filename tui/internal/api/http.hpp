// One HTTP exchange over libcurl, with transport failures worded the way the
// screens classify them ("connection refused", "i/o timeout").
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "api/client.hpp"

namespace api::http {

struct Request {
  std::string method;  // "GET" or "POST"
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::optional<std::string> body;   // POST sends an empty body when absent
};

struct Response {
  long status = 0;
  std::string body;
  RawError err;  // transport or read failure, already worded
  FailureKind kind = FailureKind::None;  // set with err
  // Set with `err` when the server cannot have seen the request: it failed
  // before a connection was made (refused, host not found, connect time-out)
  // or before anything was sent. Sending it again cannot run it twice.
  bool unsent = false;
};

Response Perform(const Request& req, const Timeouts& timeouts);

// Query encoding of one value: unreserved bytes kept, space as "+", the rest %XX.
std::string QueryEscape(const std::string& s);

}  // namespace api::http
