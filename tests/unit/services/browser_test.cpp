#include "services/browser.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "host_support.hpp"

namespace services {
namespace {

TEST(WebAddress, OnlyHttpAndHttpsAddressesAreOpened) {
  struct Case {
    const char* url;
    bool want;
  } cases[] = {
      {"http://127.0.0.1:8080/oauth/silo/google/authorize?state=a&b=c", true},
      {"https://accounts.example.com/o/oauth2/auth?x=1;y=$HOME", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"", false},
      {"http://", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"--help", false},
      {"ftp://example.com", false},
      {" http://example.com", false},
      {"http://example.com/a b", false},
      {"http://example.com/\x1b[2J", false},
      {"http://exämple.com", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isWebAddress(c.url), c.want) << c.url;
}

// The opener's stand-in, alone on PATH, writes its argument count and
// arguments into a pipe the test reads: no real browser can start. Like a real
// opener it ends at once; the writing goes on in the background.
class Opener : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkfifo(fifo().c_str(), 0600), 0);
    bin.add(browserOpener, "{ printf '%s' \"$#\"; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; } > '" + fifo() + "' &");
  }
  std::string fifo() const { return (bin.root() / "opened").string(); }
  // What the run received, once it has ended.
  std::string received() const {
    std::ifstream in(fifo());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  hosttest::StandIns bin;
};

TEST_F(Opener, GetsTheAddressAsOneArgument) {
  const std::string url = "http://127.0.0.1:9/authorize?state=a&shop=b;c$(id)'\"";
  ASSERT_EQ(openBrowser(url), std::nullopt);
  EXPECT_EQ(received(), "1 [" + url + "]");

  // Refused before anything starts: the error is the refusal, not a start failure.
  for (const char* bad : {"file:///etc/passwd", "", "-x"}) {
    const auto err = openBrowser(bad);
    ASSERT_TRUE(err) << bad;
    EXPECT_EQ(err->str().rfind("not a web address", 0), 0u) << *err;
  }
}

}  // namespace
}  // namespace services
