// Environment, folders and recording stand-ins for tests of code that runs
// programs: what runs is only ever a stand-in the test wrote.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace hosttest {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
    if (const char* old = ::getenv(name_.c_str())) old_ = old;
    ::setenv(name_.c_str(), value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
    else ::unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A fresh folder, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vx-test-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A folder of recording stand-ins that is the whole PATH while it lives, so a
// program the code under test runs is only ever one of them. Each records
// "NAME ARGS" as one line, then runs its shell body.
class StandIns {
 public:
  StandIns() : path_("PATH", (dir_.path() / "bin").string()) {}
  void add(const std::string& name, const std::string& body) const {
    std::filesystem::create_directories(dir_.path() / "bin");
    const auto p = dir_.path() / "bin" / name;
    std::ofstream(p) << "#!/bin/sh\necho \"" << name << " $*\" >> '" << log().string() << "'\n" << body << "\n";
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
  }
  std::string calls() const {
    std::ifstream in(log());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path bin() const { return dir_.path() / "bin"; }
  std::filesystem::path root() const { return dir_.path(); }

 private:
  std::filesystem::path log() const { return dir_.path() / "calls.log"; }
  TempDir dir_;  // before path_, which is built from it
  ScopedEnv path_;
};

}  // namespace hosttest
