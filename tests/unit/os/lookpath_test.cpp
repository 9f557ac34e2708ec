/*
 * Checks that program lookup finds a real executable, returns an absolute path unchanged, and
 * gives nothing for a directory or an unknown name.
 */
#include <gtest/gtest.h>

#include "os/os.hpp"

namespace {

TEST(LookPathTest, FindsProgramsOnPath) {
  auto sh = os::LookPath("sh");
  ASSERT_TRUE(sh);
  EXPECT_EQ(sh->back(), 'h');
  EXPECT_FALSE(os::LookPath("vx-no-such-program"));
  EXPECT_EQ(os::LookPath("/bin/sh"), "/bin/sh");
  EXPECT_FALSE(os::LookPath("/etc"));
  auto self = os::SelfExecutable();
  ASSERT_TRUE(self);
  EXPECT_NE(self->find("os_tests"), std::string::npos);
}

}  // namespace
