/*
 * Loads libcurl at run time and hands out a table of its functions. Curl runs Open once for the
 * process, initialises the library and keeps either the table or the error text for later callers.
 * Open fills the table through resolve and returns it only when complete.
 */
#include "api/curl_lib.hpp"

#include <dlfcn.h>

namespace api::http::detail {

namespace {

template <class Fn>
bool resolve(void* lib, const char* name, Fn*& fn, std::string* err) {
  // Clears an older error, so that the text read after dlsym belongs to this lookup.
  dlerror();
  void* sym = dlsym(lib, name);
  if (sym == nullptr) {
    const char* why = dlerror();
    *err = why ? why : std::string(name) + ": undefined symbol";
    return false;
  }
  fn = reinterpret_cast<Fn*>(sym);
  return true;
}

struct Loaded {
  std::optional<CurlLib> lib;
  std::string err;
};

}  // namespace

std::optional<CurlLib> Open(const char* soname, std::string* err) {
  void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    *err = why ? why : std::string(soname) + ": cannot be loaded";
    return std::nullopt;
  }
  CurlLib lib;
  // The chain stops at the first missing function, so *err names that one.
  const bool ok = resolve(handle, "curl_global_init", lib.global_init, err) &&
                  resolve(handle, "curl_easy_init", lib.easy_init, err) &&
                  resolve(handle, "curl_easy_setopt", lib.easy_setopt, err) &&
                  resolve(handle, "curl_easy_perform", lib.easy_perform, err) &&
                  resolve(handle, "curl_easy_getinfo", lib.easy_getinfo, err) &&
                  resolve(handle, "curl_easy_cleanup", lib.easy_cleanup, err) &&
                  resolve(handle, "curl_easy_strerror", lib.easy_strerror, err) &&
                  resolve(handle, "curl_slist_append", lib.slist_append, err) &&
                  resolve(handle, "curl_slist_free_all", lib.slist_free_all, err) &&
                  resolve(handle, "curl_url", lib.url, err) &&
                  resolve(handle, "curl_url_cleanup", lib.url_cleanup, err) &&
                  resolve(handle, "curl_url_set", lib.url_set, err) &&
                  resolve(handle, "curl_url_get", lib.url_get, err) &&
                  resolve(handle, "curl_url_strerror", lib.url_strerror, err) &&
                  resolve(handle, "curl_free", lib.free, err);
  if (!ok) {
    // The addresses gathered so far die with the library; the half-filled table is dropped with
    // them.
    dlclose(handle);
    return std::nullopt;
  }
  // The handle is not kept, so the library stays loaded as long as the table's pointers may be
  // used.
  return lib;
}

const CurlLib* Curl(std::string* err) {
  // A function-local static runs the load and curl_global_init (not
  // thread-safe itself) exactly once, whichever thread asks first.
  static const Loaded loaded = [] {
    Loaded l;
    l.lib = Open("libcurl.so.4", &l.err);
    if (l.lib) (void)l.lib->global_init(CURL_GLOBAL_DEFAULT);
    return l;
  }();
  // A failed load is remembered too: later calls get the same text without a new attempt.
  if (!loaded.lib) *err = loaded.err;
  return loaded.lib ? &*loaded.lib : nullptr;
}

}  // namespace api::http::detail
