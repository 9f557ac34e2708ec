#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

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

// Only a regular file is read, and only up to the limit: a pipe would block the
// start, a device like /dev/zero would fill memory, a huge file would stall it.
TEST_F(ReadFileTest, RefusesWhatIsNoSmallRegularFile) {
  struct Case {
    const char* name;
    std::function<std::string(const std::string& dir)> make;  // the path to read
    std::string why;
  } cases[] = {
      {"named pipe",
       [](const std::string& d) {
         mkfifo((d + "/fifo").c_str(), 0600);
         return d + "/fifo";
       },
       "not a regular file"},
      {"device behind a link",
       [](const std::string& d) {
         fs::create_symlink("/dev/zero", d + "/zero");
         return d + "/zero";
       },
       "not a regular file"},
      {"folder",
       [](const std::string& d) {
         fs::create_directory(d + "/sub");
         return d + "/sub";
       },
       "is a directory"},
      {"one byte past the limit",
       [](const std::string& d) {
         std::ofstream(d + "/big") << std::string(os::kMaxFileBytes + 1, 'x');
         return d + "/big";
       },
       "larger than 1 MiB"},
  };
  for (const auto& c : cases) {
    const std::string path = c.make(dir);
    auto got = os::ReadFile(path);
    EXPECT_EQ(got.status, os::FileText::Status::failed) << c.name;
    EXPECT_EQ(got.err, "read " + path + ": " + c.why) << c.name;
    EXPECT_EQ(got.text, "") << c.name;
  }
}

TEST_F(ReadFileTest, ReadsUpToTheLimitWhateverTheSizeItShows) {
  std::ofstream(dir + "/full") << std::string(os::kMaxFileBytes, 'x');
  auto full = os::ReadFile(dir + "/full");
  EXPECT_FALSE(full.err) << *full.err;
  EXPECT_EQ(full.text.size(), os::kMaxFileBytes);

  // A kernel file shows size 0 but has content.
  auto status = os::ReadFile("/proc/self/status");
  EXPECT_FALSE(status.err) << *status.err;
  EXPECT_NE(status.text.find("Pid:"), std::string::npos);
}

// The configuration is written this way: whole or not at all, owner-only, no
// temporary file left behind either way.
TEST_F(ReadFileTest, WriteAtomicallyReplacesTheFileOwnerOnly) {
  const std::string file = dir + "/file";
  std::ofstream(file) << "old";
  fs::permissions(file, fs::perms::all);
  ASSERT_EQ(os::WriteFileAtomically(file, "new"), std::nullopt);
  EXPECT_EQ(os::ReadFile(file).text, "new");
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  EXPECT_EQ(os::WriteFileAtomically(dir + "/none/file", "x"), "open " + dir + "/none/file: no such file or directory");
  fs::create_directory(dir + "/sub");
  EXPECT_EQ(os::WriteFileAtomically(dir + "/sub", "x"), "rename " + dir + "/sub: is a directory");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 2) << "only the file and the folder";
}

TEST_F(ReadFileTest, ExistsAndMissing) {
  std::ofstream(dir + "/file") << "";
  fs::create_symlink(dir + "/none", dir + "/dangling");
  struct Case {
    std::string path;
    bool exists, missing;
  } cases[] = {
      {dir + "/file", true, false},
      {dir, true, false},
      {dir + "/none", false, true},
      {dir + "/dangling", false, true},  // a link counts by what it leads to
      {dir + "/file/below", false, false},  // "not a directory": no answer either way
  };
  for (const Case& c : cases) {
    EXPECT_EQ(os::Exists(c.path), c.exists) << c.path;
    EXPECT_EQ(os::Missing(c.path), c.missing) << c.path;
  }
}

}  // namespace
