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
  Error err;  // transport or read failure, already worded
};

Response Perform(const Request& req, const Timeouts& timeouts);

// Query encoding of one value: unreserved bytes kept, space as "+", the rest %XX.
std::string QueryEscape(const std::string& s);

}  // namespace api::http
