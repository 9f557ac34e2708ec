#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/config.hpp"
#include "os/defaults.hpp"

namespace fs = std::filesystem;

namespace {

// Each test gets its own HOME and a PATH that finds nothing, so neither the
// user's real configuration nor an installed tool leaks in.
class ConfigTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"HOME", "VANTORIX_API_URL", "VANTORIX_BIN", "PATH"}) {
      const char* v = std::getenv(name);
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    std::string tmpl = (fs::temp_directory_path() / "vx-config-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    home_ = tmpl;
    ::setenv("HOME", home_.c_str(), 1);
    ::unsetenv("VANTORIX_API_URL");
    ::unsetenv("VANTORIX_BIN");
    fs::create_directory(home_ / "emptybin");
    ::setenv("PATH", (home_ / "emptybin").c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    std::error_code ec;
    fs::remove_all(home_, ec);
  }

  fs::path file() const { return home_ / ".config/vantorix/tui.json"; }
  void writeFile(const std::string& text) {
    fs::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary) << text;
  }
  std::string readFile() const {
    std::ifstream in(file(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // An empty file that passes for an installed tool.
  std::string touch(const fs::path& p, bool executable = true) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "";
    if (executable) fs::permissions(p, fs::perms::owner_all);
    return p.string();
  }
  static mode_t modeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
  }

  fs::path home_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(ConfigTest, DefaultPathUnderHomeOrRelative) {
  EXPECT_EQ(config::DefaultPath(), file().string());
  ::setenv("HOME", "", 1);
  EXPECT_EQ(config::DefaultPath(), ".config/vantorix/tui.json");
}

TEST_F(ConfigTest, APIAddressPrecedence) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nullopt: no file
    const char* env;                  // nullptr: unset
    std::string want;
  };
  const Case cases[] = {
      {"no file, no variable", std::nullopt, nullptr, os::defaults::kAPIURL},
      {"no file, variable", std::nullopt, "http://env:1", "http://env:1"},
      {"empty variable counts as unset", std::nullopt, "", os::defaults::kAPIURL},
      {"file without key, variable", R"({"email":"e"})", "http://env:1", "http://env:1"},
      {"file without key, no variable", R"({"email":"e"})", nullptr, os::defaults::kAPIURL},
      {"empty file value, variable", R"({"api_url":""})", "http://env:1", "http://env:1"},
      {"empty file value, no variable", R"({"api_url":""})", nullptr, os::defaults::kAPIURL},
      {"null file value keeps variable", R"({"api_url":null})", "http://env:1", "http://env:1"},
      {"file value wins", R"({"api_url":"http://file:2/"})", "http://env:1", "http://file:2/"},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    fs::remove(file(), ec);
    if (c.file) writeFile(*c.file);
    if (c.env) ::setenv("VANTORIX_API_URL", c.env, 1);
    else ::unsetenv("VANTORIX_API_URL");
    auto [cfg, err, refused] = config::Load();
    EXPECT_FALSE(refused);
    ASSERT_NE(cfg, nullptr) << c.name;
    EXPECT_FALSE(err) << c.name << ": " << err.value_or("");
    EXPECT_EQ(cfg->APIURL, c.want) << c.name;
  }
}

TEST_F(ConfigTest, LoadReadsEveryKeyAndIgnoresOthers) {
  writeFile(R"({"vantorix_bin":"/opt/v","user_id":"u1","name":"Ann","email":"a@b.c","access_token":"T",)"
            R"("api_url":"http://h:1","unknown":{"x":[1]}})");
  auto [cfg, err, refused] = config::Load();
  EXPECT_FALSE(refused);
  ASSERT_FALSE(err) << *err;
  EXPECT_EQ(cfg->APIURL, "http://h:1");
  EXPECT_EQ(cfg->AccessToken, "T");
  EXPECT_EQ(cfg->UserEmail, "a@b.c");
  EXPECT_EQ(cfg->UserName, "Ann");
  EXPECT_EQ(cfg->UserID, "u1");
  EXPECT_EQ(cfg->VantorixBinOverride, "/opt/v");
  EXPECT_TRUE(cfg->IsLoggedIn());
}

TEST_F(ConfigTest, BrokenFilesReturnErrorAndRecord) {
  ::setenv("VANTORIX_API_URL", "http://env:1", 1);
  writeFile("{not json");
  auto broken = config::Load();
  ASSERT_NE(broken.cfg, nullptr);
  EXPECT_TRUE(broken.err);
  EXPECT_EQ(broken.cfg->APIURL, "http://env:1");

  writeFile(R"({"access_token":"T","email":5})");
  auto wrongKind = config::Load();
  EXPECT_THAT(wrongKind.err.value_or(""), testing::HasSubstr("email"));
  EXPECT_EQ(wrongKind.cfg->AccessToken, "T");

  fs::remove(file());
  fs::create_directory(file());  // exists but cannot be read as a file
  auto unreadable = config::Load();
  EXPECT_THAT(unreadable.err.value_or(""), testing::HasSubstr(file().string()));
  EXPECT_EQ(unreadable.cfg->APIURL, "http://env:1");
}

TEST_F(ConfigTest, SaveWritesKeysInOrderAndLeavesOutEmptyOptionalOnes) {
  config::Config cfg;
  cfg.APIURL = "http://h:1";
  cfg.AccessToken = "T";
  ASSERT_FALSE(cfg.Save());
  EXPECT_EQ(readFile(), "{\n  \"api_url\": \"http://h:1\",\n  \"access_token\": \"T\",\n  \"email\": \"\",\n"
                        "  \"name\": \"\"\n}");

  cfg.UserEmail = "a@b.c";
  cfg.UserName = "Ann \"A\"";
  cfg.UserID = "u1";
  cfg.VantorixBinOverride = "/opt/v";
  ASSERT_FALSE(cfg.Save());
  EXPECT_EQ(readFile(), "{\n  \"api_url\": \"http://h:1\",\n  \"access_token\": \"T\",\n"
                        "  \"email\": \"a@b.c\",\n  \"name\": \"Ann \\\"A\\\"\",\n  \"user_id\": \"u1\",\n"
                        "  \"vantorix_bin\": \"/opt/v\"\n}");
  auto loaded = config::Load();
  ASSERT_FALSE(loaded.err);
  EXPECT_EQ(loaded.cfg->UserName, "Ann \"A\"");
  EXPECT_EQ(loaded.cfg->VantorixBinOverride, "/opt/v");
}

TEST_F(ConfigTest, SaveRestrictsPermissionsAndLeavesNoTemporaryFile) {
  writeFile(std::string(4096, 'x'));  // longer than what replaces it
  fs::permissions(file(), fs::perms(0644));
  fs::permissions(file().parent_path(), fs::perms(0755));
  config::Config cfg;
  cfg.APIURL = "http://h:1";
  ASSERT_FALSE(cfg.Save());
  EXPECT_EQ(modeOf(file()), 0600u);
  EXPECT_EQ(readFile().front(), '{');
  EXPECT_EQ(readFile().back(), '}');
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(file().parent_path())) names.push_back(entry.path().filename());
  EXPECT_THAT(names, testing::ElementsAre("tui.json"));
}

// A link to /dev/null is how an operator opts out of a saved login: Save must
// neither turn such a target into a file holding the token nor write into a
// folder someone else owns.
TEST_F(ConfigTest, SaveThroughALinkRefusesAnythingButARegularFile) {
  const fs::path theirs = home_ / "theirs";
  fs::create_directory(theirs);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  }
  struct Case {
    const char* name;
    fs::path target;
    std::function<void(const fs::path&)> make;
  } cases[] = {
      {"pipe", home_ / "opt-out", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }},
      {"folder", home_ / "folder", [](const fs::path& p) { fs::create_directory(p); }},
      {"new file in a missing folder", home_ / "nowhere/tui.json", [](const fs::path&) {}},
      // Without root we cannot hand a folder to someone else; the root folder is not ours.
      {"new file in a folder not ours", root ? theirs / "tui.json" : fs::path("/vx-config-test-tui.json"),
       [](const fs::path&) {}},
  };
  for (const auto& c : cases) {
    c.make(c.target);
    const auto kind = fs::symlink_status(c.target).type();
    std::error_code ec;
    fs::remove(file(), ec);
    fs::create_directories(file().parent_path());
    fs::create_symlink(c.target, file());
    config::Config cfg;
    cfg.AccessToken = "secret";
    EXPECT_TRUE(cfg.Save()) << c.name;
    EXPECT_EQ(fs::read_symlink(file(), ec), c.target) << c.name;
    EXPECT_EQ(fs::symlink_status(c.target).type(), kind) << c.name;
    EXPECT_EQ(std::distance(fs::directory_iterator(file().parent_path()), {}), 1) << c.name;
    if (fs::is_directory(c.target.parent_path(), ec) && c.target.parent_path() != "/") {
      for (const auto& entry : fs::directory_iterator(c.target.parent_path())) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << c.name;
      }
    }
  }
}

// A file kept elsewhere behind a link is rewritten, or made, where the link
// leads, and the link stays.
TEST_F(ConfigTest, SaveWritesThroughALinkToTheFileElsewhere) {
  for (const bool exists : {true, false}) {
    std::error_code ec;
    fs::remove_all(home_ / "dotfiles", ec);
    fs::remove(file(), ec);
    fs::create_directories(home_ / "dotfiles");
    if (exists) std::ofstream(home_ / "dotfiles/tui.json") << R"({"access_token":"old"})";
    fs::create_directories(file().parent_path());
    fs::create_symlink("../../dotfiles/tui.json", file());
    config::Config cfg;
    cfg.AccessToken = "new";
    ASSERT_FALSE(cfg.Save()) << "exists: " << exists;
    EXPECT_TRUE(fs::is_symlink(file())) << "exists: " << exists;
    EXPECT_EQ(modeOf(home_ / "dotfiles/tui.json"), 0600u) << "exists: " << exists;
    EXPECT_EQ(config::Load().cfg->AccessToken, "new") << "exists: " << exists;
    EXPECT_EQ(std::distance(fs::directory_iterator(home_ / "dotfiles"), {}), 1) << "exists: " << exists;
  }
}

TEST_F(ConfigTest, SaveCreatesFoldersOwnerOnly) {
  config::Config cfg;
  ASSERT_FALSE(cfg.Save());
  EXPECT_EQ(modeOf(home_ / ".config"), 0700u);
  EXPECT_EQ(modeOf(home_ / ".config/vantorix"), 0700u);
  EXPECT_EQ(modeOf(file()), 0600u);
}

TEST_F(ConfigTest, SaveFailureIsReturned) {
  touch(home_ / ".config", false);  // a file where the folder should be
  config::Config cfg;
  EXPECT_THAT(cfg.Save().value_or(""), testing::HasSubstr("not a directory"));
}

TEST_F(ConfigTest, IsLoggedInOnAnyToken) {
  config::Config cfg;
  EXPECT_FALSE(cfg.IsLoggedIn());
  cfg.AccessToken = "x";
  EXPECT_TRUE(cfg.IsLoggedIn());
}

}  // namespace

// An address with credentials, a query or a fragment would be repeated in every
// request and every line that names the server: refused, with what to remove.
TEST(AddressRefusal, SaysWhatToRemove) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"http://127.0.0.1:8080", std::nullopt},
      {"https://api.example.com/base/", std::nullopt},
      {"127.0.0.1:8080", std::nullopt},
      {"http://admin:hunter2@127.0.0.1:8080",
       "Server address refused: remove the user name and password (user:password@)"},
      {"http://admin@127.0.0.1:8080/", "Server address refused: remove the user name (user@)"},
      {"http://127.0.0.1:8080/?token=abc", "Server address refused: remove the query (?…)"},
      {"http://127.0.0.1:8080#frag", "Server address refused: remove the fragment (#…)"},
      {"http://u:p@h:1/x?token=abc#f",
       "Server address refused: remove the user name and password (user:password@), the query (?…) and the "
       "fragment (#…)"},
  };
  for (const auto& [url, want] : cases) EXPECT_EQ(config::AddressRefusal(url), want) << url;
}

TEST_F(ConfigTest, ARefusedAddressGivesWayToTheNextInLine) {
  struct Case {
    const char* name;
    const char* env;   // nullptr: unset
    const char* file;  // nullptr: no file
    const char* want;
  };
  const Case cases[] = {
      {"environment refused", "http://u:secret@10.0.0.1:1", nullptr, os::defaults::kAPIURL},
      {"file refused, environment taken", "http://10.0.0.2:2", R"({"api_url":"http://h:3/?token=abc"})",
       "http://10.0.0.2:2"},
      {"file refused, no environment", nullptr, R"({"api_url":"http://u:p@h:3"})", os::defaults::kAPIURL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.env) ::setenv("VANTORIX_API_URL", c.env, 1);
    else ::unsetenv("VANTORIX_API_URL");
    std::error_code ec;
    fs::remove(file(), ec);
    if (c.file) writeFile(c.file);
    const config::LoadResult r = config::Load();
    EXPECT_FALSE(r.err);
    EXPECT_EQ(r.cfg->APIURL, c.want);
    ASSERT_TRUE(r.refused);
    EXPECT_EQ(r.refused->find("secret"), std::string::npos);
    EXPECT_EQ(r.refused->rfind("Server address refused: remove ", 0), 0u) << *r.refused;
  }
}
