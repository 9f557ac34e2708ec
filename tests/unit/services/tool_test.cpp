#include "services/tool.hpp"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "host_support.hpp"

namespace services {
namespace {

namespace fs = std::filesystem;

// Its own HOME and a PATH that finds nothing, so an installed tool cannot leak in.
class LocateTool : public ::testing::Test {
 protected:
  // An empty file that passes for an installed tool.
  std::string touch(const fs::path& p, bool executable = true) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "";
    if (executable) fs::permissions(p, fs::perms::owner_all);
    return p.string();
  }
  fs::path home() const { return dir.path(); }

  hosttest::TempDir dir;
  hosttest::ScopedEnv homeEnv{"HOME", dir.path().string()};
  hosttest::ScopedEnv pathEnv{"PATH", (dir.path() / "emptybin").string()};
  hosttest::ScopedEnv toolEnv{"VANTORIX_BIN", ""};
};

TEST_F(LocateTool, SearchOrder) {
  EXPECT_EQ(locateTool(""), std::nullopt);
  EXPECT_EQ(findTool("", "nowhere").err, "nowhere");
  EXPECT_EQ(runTool("", {"migrate"}, "nowhere").err, "nowhere");

  const std::string local = touch(home() / ".local/bin/vantorix.exe");
  EXPECT_EQ(locateTool(""), local);

  {
    // Beside our own executable, which lives in the build folder.
    const fs::path beside = fs::read_symlink("/proc/self/exe").parent_path() / "vantorix.exe";
    touch(beside);
    const auto found = locateTool("");
    fs::remove(beside);
    EXPECT_EQ(found, beside.string());
  }

  const std::string onPath = touch(home() / "bin/vantorix");
  touch(home() / "emptybin/vantorix", false);  // not executable: lookup passes over it
  hosttest::ScopedEnv path("PATH", (home() / "emptybin").string() + ":" + (home() / "bin").string());
  EXPECT_EQ(locateTool(""), onPath);

  const std::string fromEnv = touch(home() / "env/vantorix");
  hosttest::ScopedEnv tool("VANTORIX_BIN", fromEnv);
  EXPECT_EQ(locateTool(""), fromEnv);
  EXPECT_EQ(locateTool((home() / "missing").string()), fromEnv) << "a configured path that is not there is skipped";
  EXPECT_EQ(locateTool(home().string()), home().string()) << "any existing entry, a folder too";
  EXPECT_EQ(findTool(home().string(), "nowhere").path, home().string());
}

}  // namespace
}  // namespace services
