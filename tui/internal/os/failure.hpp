// What kind of failure an error was, carried beside its text: the screens
// choose their words by the kind, and the text says what happened.
#pragma once

namespace os {

enum class FailureKind {
  None,                // no failure
  Unreachable,         // nothing answered: the connection was refused, or its attempt timed out
  TimedOut,            // connected, or running, but not done within the time allowed
  RefusedCredentials,  // the server refused who we are (401, 403)
  ServerError,         // the server failed (500 and above) or answered with errors
  BadAnswer,           // an answer that cannot be read: not HTTP, not JSON, not the shape expected
  Other,               // anything else: a request that could not be built, a program that failed
};

}  // namespace os
