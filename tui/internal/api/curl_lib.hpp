// libcurl, opened at the first request instead of at start: its ~30 shared
// libraries cost more start-up time and memory than the rest of the console.
#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>

namespace api::http::detail {

// The libcurl functions the client calls.
struct CurlLib {
  CURLcode (*global_init)(long flags) = nullptr;
  CURL* (*easy_init)() = nullptr;
  CURLcode (*easy_setopt)(CURL* h, CURLoption opt, ...) = nullptr;
  CURLcode (*easy_perform)(CURL* h) = nullptr;
  CURLcode (*easy_getinfo)(CURL* h, CURLINFO info, ...) = nullptr;
  void (*easy_cleanup)(CURL* h) = nullptr;
  const char* (*easy_strerror)(CURLcode rc) = nullptr;
  curl_slist* (*slist_append)(curl_slist* list, const char* s) = nullptr;
  void (*slist_free_all)(curl_slist* list) = nullptr;
  CURLU* (*url)() = nullptr;
  void (*url_cleanup)(CURLU* u) = nullptr;
  CURLUcode (*url_set)(CURLU* u, CURLUPart part, const char* content, unsigned int flags) = nullptr;
  CURLUcode (*url_get)(const CURLU* u, CURLUPart part, char** out, unsigned int flags) = nullptr;
  const char* (*url_strerror)(CURLUcode rc) = nullptr;
  void (*free)(void* p) = nullptr;
};

// Opens `soname` and resolves every function; nullopt with `*err` set when
// the library or one of its functions is missing. A library that resolved is
// never unloaded.
std::optional<CurlLib> Open(const char* soname, std::string* err);

// libcurl.so.4, opened and globally initialised once for the whole process;
// nullptr with `*err` set when it cannot be loaded.
const CurlLib* Curl(std::string* err);

}  // namespace api::http::detail
