/*
 * Loads libcurl at run time and checks the function table that Open fills, the error text when a
 * library cannot be used, and that Curl hands out one shared instance.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/curl_lib.hpp"

namespace {

using api::http::detail::CurlLib;
using testing::HasSubstr;

TEST(CurlLib, OpensLibcurlWithEveryFunction) {
  std::string err;
  const auto lib = api::http::detail::Open("libcurl.so.4", &err);
  ASSERT_TRUE(lib.has_value()) << err;
  // The functions have different types, so they are cast to plain pointers to fit one array and be
  // checked in one loop.
  const void* fns[] = {
      reinterpret_cast<const void*>(lib->global_init),   reinterpret_cast<const void*>(lib->easy_init),
      reinterpret_cast<const void*>(lib->easy_setopt),   reinterpret_cast<const void*>(lib->easy_perform),
      reinterpret_cast<const void*>(lib->easy_getinfo),  reinterpret_cast<const void*>(lib->easy_cleanup),
      reinterpret_cast<const void*>(lib->easy_strerror), reinterpret_cast<const void*>(lib->slist_append),
      reinterpret_cast<const void*>(lib->slist_free_all), reinterpret_cast<const void*>(lib->url),
      reinterpret_cast<const void*>(lib->url_cleanup),   reinterpret_cast<const void*>(lib->url_set),
      reinterpret_cast<const void*>(lib->url_get),       reinterpret_cast<const void*>(lib->url_strerror),
      reinterpret_cast<const void*>(lib->free),
  };
  for (const void* fn : fns) EXPECT_NE(fn, nullptr);
  EXPECT_STREQ(lib->easy_strerror(CURLE_OK), "No error");
}

struct Unloadable {
  const char* soname;
  const char* named;  // what the error must mention
};
void PrintTo(const Unloadable& c, std::ostream* os) { *os << c.soname; }

class CurlLibFails : public testing::TestWithParam<Unloadable> {};

TEST_P(CurlLibFails, SaysWhy) {
  std::string err;
  EXPECT_FALSE(api::http::detail::Open(GetParam().soname, &err).has_value());
  EXPECT_THAT(err, HasSubstr(GetParam().named));
}

// The two rows fail at different stages: the first file cannot be loaded, so the error names the
// file; the math library loads but lacks curl's functions, so the error names a missing one.
INSTANTIATE_TEST_SUITE_P(Cases, CurlLibFails,
                         testing::Values(Unloadable{"libvx-no-such-library.so.1", "libvx-no-such-library.so.1"},
                                         // A library that loads but is not curl.
                                         Unloadable{"libm.so.6", "curl_global_init"}));

TEST(CurlLib, TheProcessWideLibraryIsLoadedOnce) {
  std::string err;
  const CurlLib* first = api::http::detail::Curl(&err);
  ASSERT_NE(first, nullptr) << err;
  // Equal pointers show that the second call returned the instance already loaded.
  EXPECT_EQ(api::http::detail::Curl(&err), first);
}

}  // namespace
