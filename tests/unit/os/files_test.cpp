#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "os/os.hpp"

namespace fs = std::filesystem;

namespace {

// A scratch folder, removed afterwards.
class ReadFileTest : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vx-os-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string dir;
};

TEST_F(ReadFileTest, TellsMissingFromUnreadable) {
  using Status = os::FileText::Status;
  const std::string file = dir + "/text";
  std::ofstream(file) << std::string(20000, 'x') << "\nend";  // more than one read's worth

  auto ok = os::ReadFile(file);
  EXPECT_EQ(ok.status, Status::ok);
  EXPECT_EQ(ok.text, std::string(20000, 'x') + "\nend");
  EXPECT_FALSE(ok.err);

  auto missing = os::ReadFile(dir + "/none");
  EXPECT_EQ(missing.status, Status::missing);
  EXPECT_EQ(missing.err, "open " + dir + "/none: no such file or directory");

  auto folder = os::ReadFile(dir);
  EXPECT_EQ(folder.status, Status::failed);
  EXPECT_EQ(folder.err, "read " + dir + ": is a directory");
  EXPECT_EQ(folder.text, "");
}

}  // namespace
